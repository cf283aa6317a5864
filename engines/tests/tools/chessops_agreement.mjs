// Checks the game record's ends against chessops, an independent implementation of
// the rules, and times chessops doing the game record's per-ply work.
//
//   node chessops_agreement.mjs ORVANE_CHECK [GAMES]   random games played to their
//       end by chessops (checkmate, stalemate, insufficient material, fifty moves) or
//       by an independent count of repeated positions; each game's moves go through
//       "orvane-check adjudicate --each-line", whose result must name the same end.
//   node chessops_agreement.mjs --bench [GAMES]        chessops playing random games
//       and counting the legal moves after every ply; prints nanoseconds per ply.
//
// chessops is found through NODE_PATH (npm install chessops in any folder and point
// NODE_PATH at its node_modules).
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const modules = process.env.NODE_PATH || path.join(process.cwd(), 'node_modules');
const load = (name) => import(pathToFileURL(path.join(modules, 'chessops', 'dist', 'esm', name + '.js')).href);
const { Chess } = await load('chess');
const { makeFen } = await load('fen');
const { makeUci, parseUci } = await load('util');

let seed = 0x2545f491n;
function random(n) {
  seed ^= (seed << 13n) & 0xffffffffffffffffn;
  seed ^= seed >> 7n;
  seed ^= (seed << 17n) & 0xffffffffffffffffn;
  return Number(seed % BigInt(n));
}

function legalMoves(pos) {
  const moves = [];
  for (const [from, dests] of pos.allDests()) {
    for (const to of dests) {
      const piece = pos.board.get(from);
      const rank = to >> 3;
      if (piece.role === 'pawn' && (rank === 0 || rank === 7)) {
        for (const promotion of ['queen', 'knight', 'bishop', 'rook']) moves.push({ from, to, promotion });
      } else moves.push({ from, to });
    }
  }
  return moves;
}

// A position key as the repetition rule counts it: pieces, side, castling rights and
// an en passant square only when a capture there is legal.
function positionKey(pos) {
  const fen = makeFen(pos.toSetup()).split(' ');
  let ep = '-';
  if (pos.epSquare !== undefined) {
    for (const [from, dests] of pos.allDests())
      if (dests.has(pos.epSquare) && pos.board.get(from).role === 'pawn') ep = fen[3];
  }
  return fen.slice(0, 3).join(' ') + ' ' + ep;
}

function playGame(maxPlies) {
  const pos = Chess.default();
  const moves = [];
  const seen = new Map([[positionKey(pos), 1]]);
  for (;;) {
    const legal = legalMoves(pos);
    if (legal.length === 0) return { moves, end: pos.isCheck() ? (pos.turn === 'white' ? 10 : 9) : 15 };
    if (pos.isInsufficientMaterial()) return { moves, end: 16 };
    if (pos.halfmoves >= 100) return { moves, end: 18 };
    if (moves.length >= maxPlies) return { moves, end: 0 };
    const move = legal[random(legal.length)];
    moves.push(makeUci(move));
    pos.play(move);
    const key = positionKey(pos);
    const count = (seen.get(key) || 0) + 1;
    seen.set(key, count);
    if (count >= 3 && legalMoves(pos).length > 0 && !pos.isInsufficientMaterial() && pos.halfmoves < 100)
      return { moves, end: 17 };
  }
}

const args = process.argv.slice(2);
if (args[0] === '--bench') {
  const games = Number(args[1] || 1000);
  const lists = [];
  for (let g = 0; g < games; ++g) lists.push(playGame(300).moves);
  let plies = 0;
  const start = process.hrtime.bigint();
  for (const list of lists) {
    const pos = Chess.default();
    for (const uci of list) {
      pos.play(parseUci(uci));
      let count = 0;
      for (const [, dests] of pos.allDests()) count += dests.size;
      if (count === 0 || pos.isInsufficientMaterial()) break;
      ++plies;
    }
  }
  const ns = Number(process.hrtime.bigint() - start) / plies;
  console.log(`chessops: ${ns.toFixed(0)} ns per ply over ${plies} plies`);
} else {
  const check = args[0];
  const games = Number(args[1] || 300);
  let disagreements = 0;
  const ends = {};
  const played = [];
  for (let g = 0; g < games; ++g) played.push(playGame(1200));
  // One program start for all the games: a game a line in, an answer a line out.
  const input = played.map(({ moves }) => moves.join(' ') + '\n').join('');
  const answers = execFileSync(check, ['adjudicate', '--each-line'], { input, encoding: 'utf8', maxBuffer: 1 << 26 }).split('\n');
  if (answers.length !== games + 1) {
    console.log(`${answers.length - 1} answers for ${games} games`);
    process.exit(1);
  }
  for (let g = 0; g < games; ++g) {
    const { moves, end } = played[g];
    ends[end] = (ends[end] || 0) + 1;
    const out = (answers[g] || '').trim();
    const got = out.startsWith('result ') ? Number(out.split(' ')[2]) : 0;
    const ply = out.startsWith('result ') ? Number(out.split(' ')[3]) : 0;
    if (got !== end || (end !== 0 && ply !== moves.length)) {
      ++disagreements;
      console.log(`game ${g}: chessops ${end} at ${moves.length}, orvane "${out}": ${moves.join(' ')}`);
    }
  }
  console.log(`${games} games, ends ${JSON.stringify(ends)}, ${disagreements} disagreements`);
  process.exit(disagreements ? 1 : 0);
}
