// Reads two PGN files with chessops and checks that they hold the same games: the same
// tags with the same values and the same main-line moves from the same start.
//
//   node pgn_same_games.mjs A.pgn B.pgn     exit 0 when equal, else 1 with the reason
//
// chessops is found through NODE_PATH (the node_modules folder that holds it).
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const modules = process.env.NODE_PATH || path.join(process.cwd(), 'node_modules');
const load = (name) => import(pathToFileURL(path.join(modules, 'chessops', 'dist', 'esm', name + '.js')).href);
const { parsePgn, startingPosition } = await load('pgn');
const { parseSan } = await load('san');
const { makeUci } = await load('util');

function games(file) {
  return parsePgn(fs.readFileSync(file, 'utf8')).map((game) => {
    const tags = [...game.headers.entries()].sort();
    const moves = [];
    const pos = startingPosition(game.headers).unwrap();
    for (const node of game.moves.mainline()) {
      const move = parseSan(pos, node.san);
      if (!move) throw new Error(`${file}: illegal move ${node.san} after ${moves.join(' ')}`);
      moves.push(makeUci(move));
      pos.play(move);
    }
    return { tags, moves };
  });
}

const [a, b] = [games(process.argv[2]), games(process.argv[3])];
const fail = (why) => {
  console.log(why);
  process.exit(1);
};
if (a.length !== b.length) fail(`${a.length} games against ${b.length}`);
for (let i = 0; i < a.length; ++i) {
  if (JSON.stringify(a[i].tags) !== JSON.stringify(b[i].tags))
    fail(`game ${i + 1}: tags ${JSON.stringify(a[i].tags)} against ${JSON.stringify(b[i].tags)}`);
  if (a[i].moves.join(' ') !== b[i].moves.join(' '))
    fail(`game ${i + 1}: moves ${a[i].moves.join(' ')} against ${b[i].moves.join(' ')}`);
}
console.log(`${a.length} games equal`);
