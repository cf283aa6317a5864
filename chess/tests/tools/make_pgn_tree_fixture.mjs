// Writes tests/data/pgn_tree_reference.txt: the move tree of every game of
// tests/data/pgn_tree.pgn as npm's chessops parses it. Run once, by hand, where
// chessops is installed:
//
//   cd /tmp/somewhere && npm install chessops
//   NODE_PATH=/tmp/somewhere/node_modules node chess/tests/tools/make_pgn_tree_fixture.mjs \
//       chess/tests/data/pgn_tree.pgn > chess/tests/data/pgn_tree_reference.txt
//
// One line per game. A node is written as its SAN (as chessops writes it), "$N" for
// each NAG, "{TEXT}" for each comment, then its children in brackets: the main
// continuation first, then the variations in text order.
import { readFileSync } from 'node:fs';

const base = process.env.NODE_PATH + '/chessops/dist/esm/';
const { parsePgn, startingPosition } = await import(base + 'pgn.js');
const { parseSan, makeSan } = await import(base + 'san.js');

function tree(pos, node) {
  return node.children
    .map(child => {
      const after = pos.clone();
      const move = parseSan(after, child.data.san);
      if (!move) throw new Error('illegal ' + child.data.san);
      let text = makeSan(after, move);
      after.play(move);
      for (const nag of child.data.nags || []) text += '$' + nag;
      for (const comment of child.data.comments || []) text += '{' + comment + '}';
      return text + '[' + tree(after, child) + ']';
    })
    .join(' ');
}

for (const game of parsePgn(readFileSync(process.argv[2], 'utf8'))) {
  const pos = startingPosition(game.headers).unwrap();
  console.log(tree(pos, game.moves));
}
