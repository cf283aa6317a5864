// Writes tests/data/san_reference.txt: SAN of every legal move of a set of positions,
// as npm's chessops writes it. Run once, by hand, where chessops is installed:
//
//   cd /tmp/somewhere && npm install chessops
//   NODE_PATH=/tmp/somewhere/node_modules node chess/tests/tools/make_san_fixture.mjs \
//       > chess/tests/data/san_reference.txt
//
// Each line: FEN, a tab, then "KEY SAN" pairs separated by tabs. KEY is the move's
// from and to squares (castling: the king's square and its rook's square) and a
// promotion letter. Positions are the seeds below and the positions of short
// random games from them (a fixed generator, so the file is reproducible).
const base = process.env.NODE_PATH + '/chessops/dist/esm/';
const { Chess } = await import(base + 'chess.js');
const { parseFen, makeFen } = await import(base + 'fen.js');
const { makeSan } = await import(base + 'san.js');
const { makeSquare } = await import(base + 'util.js');

const seeds = [
  'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
  'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
  '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
  'r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1',
  'rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8',
  'r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10',
  'rnbqkb1r/ppp1pppp/5n2/3p4/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 0 1',
  '4k3/8/8/3N4/8/8/8/3NK3 w - - 0 1',
  '8/7k/8/Q7/8/8/8/Q3Q2K w - - 0 1',
  '4k3/8/8/8/4r3/8/4N3/1N2K3 w - - 0 1',
  '4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1',
  '3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1',
  'rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2',
  '7k/8/8/8/8/8/1R6/B3K3 w - - 0 1',
  '8/8/8/K2pP2r/8/8/8/7k w - d6 0 1',
  'R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1',
  '1k6/8/8/8/8/8/8/R3K2R w KQ - 0 1',
  'n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1',
  'bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9',
  '2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9',
  'b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9',
  '1rqbkrbn/1ppppp1p/1n6/p1N3p1/8/2P4P/PP1PPPP1/1RQBKRBN w FBfb - 0 9',
  'rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1',
  'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1',
];

let state = 12345;
function random(n) {
  state = (state * 1103515245 + 12345) % 2147483648;
  return state % n;
}

function legalMoves(pos) {
  const moves = [];
  for (const [from, dests] of pos.allDests()) {
    for (const to of dests) {
      const piece = pos.board.get(from);
      const lastRank = (to >> 3) === 0 || (to >> 3) === 7;
      if (piece.role === 'pawn' && lastRank) {
        for (const promotion of ['queen', 'knight', 'bishop', 'rook']) moves.push({ from, to, promotion });
      } else {
        moves.push({ from, to });
      }
    }
  }
  return moves;
}

const letter = { queen: 'q', knight: 'n', bishop: 'b', rook: 'r' };
const seen = new Set();
function emit(pos) {
  const fen = makeFen(pos.toSetup());
  if (seen.has(fen)) return;
  seen.add(fen);
  const parts = [fen];
  for (const m of legalMoves(pos))
    parts.push(makeSquare(m.from) + makeSquare(m.to) + (m.promotion ? letter[m.promotion] : '') + ' ' + makeSan(pos, m));
  console.log(parts.join('\t'));
}

for (const fen of seeds) {
  const setup = parseFen(fen).unwrap();
  if (Chess.fromSetup(setup).isErr) { console.error('bad seed ' + fen); continue; }
  emit(Chess.fromSetup(setup).unwrap());
  for (let game = 0; game < 4; ++game) {
    const pos = Chess.fromSetup(setup).unwrap();
    for (let ply = 0; ply < 30 && !pos.isEnd(); ++ply) {
      const moves = legalMoves(pos);
      // Prefer captures and checks now and then, to reach promotions and mates.
      let m = moves[random(moves.length)];
      if (random(3) === 0) {
        const sharp = moves.filter(x => pos.board.get(x.to) || makeSan(pos, x).match(/[+#=]/));
        if (sharp.length) m = sharp[random(sharp.length)];
      }
      pos.play(m);
      emit(pos);
    }
  }
}
