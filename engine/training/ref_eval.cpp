/*
 * Reads a FEN's placement and side to move into a 64-square board, then evaluates it with a
 * two-half network stored neuron-major. For each half, each hidden neuron's accumulator is its
 * bias plus the weights of the occupied squares' features as seen from that half's colour. The
 * accumulator is clamped to 0..HIDDEN_MAX and weighted into one 64-bit sum.
 * ref_output_to_centipawns then adds the scaled output bias, divides down to centipawns and
 * clamps. uint16 accumulators and wrap32 keep the two's-complement wraparound of int16 and int32
 * sums, so out-of-range files still give a defined result.
 */
#include "engine/training/ref_eval.h"

#include "engine/training/net_file.h"

static constexpr int32_t EVAL_LIMIT = 31568;
static constexpr int HIDDEN_MAX = 504;

bool ref_parse_fen(const std::string& fen, ref_position* pos, std::string* error) {
    // The board is cleared first, so squares the placement skips stay empty even when pos is
    // reused. black_to_move is only written once the placement is complete.
    for (uint8_t& p : pos->piece) p = 0;
    size_t at = 0;
    while (at < fen.size() && fen[at] == ' ') at++;
    // FEN lists rank 8 first, so parsing starts at rank index 7 (squares 56..63) and counts down.
    int rank = 7, file = 0;
    for (; at < fen.size() && fen[at] != ' '; at++) {
        const char c = fen[at];
        if (c == '/') {
            // A slash closes a rank only when it holds exactly 8 squares. A slash after rank index
            // 0 would start a ninth rank, so "nine ranks" fails here.
            if (file != 8 || rank == 0) {
                *error = "rank " + std::to_string(rank + 1) + " does not hold 8 squares";
                return false;
            }
            rank--;
            file = 0;
            continue;
        }
        // A digit skips empty squares. '0' and '9' fall through to the letter lookup and are
        // refused there as unexpected characters.
        if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) {
                *error = "rank " + std::to_string(rank + 1) + " holds more than 8 squares";
                return false;
            }
            continue;
        }
        static const char letters[] = "pnbrqk";
        // Setting bit 0x20 lower-cases an ASCII letter, so 'N' and 'n' both find type 2 in
        // letters.
        const char lower = (char)(c | 0x20);
        int type = 0;
        for (int t = 0; t < 6; t++)
            if (letters[t] == lower) type = t + 1;
        // file > 7 means the rank already holds 8 squares, so a ninth piece is refused here.
        if (!type || file > 7) {
            *error = std::string("unexpected '") + c + "' in the placement";
            return false;
        }
        // Lower-case letters are black. For example, 'n' gives code 8 + 2 = 10 and 'K' gives 6.
        const int colour = (c >= 'a') ? 1 : 0;
        pos->piece[rank * 8 + file] = (uint8_t)(colour * 8 + type);
        file++;
    }
    // This catches a placement that ends early: seven ranks stop at rank index 1, and a short last
    // rank stops at file 7. An empty string ends at rank 7, file 0 and fails here too.
    if (rank != 0 || file != 8) {
        *error = "the placement does not describe 8 ranks of 8 squares";
        return false;
    }
    while (at < fen.size() && fen[at] == ' ') at++;
    if (at < fen.size() && fen[at] == 'w') {
        pos->black_to_move = 0;
    } else if (at < fen.size() && fen[at] == 'b') {
        pos->black_to_move = 1;
    } else {
        *error = "no side to move";
        return false;
    }
    // The side to move must be a single character. "white" is refused, while a FEN that ends right
    // after "w" is accepted.
    if (at + 1 < fen.size() && fen[at + 1] != ' ') {
        *error = "no side to move";
        return false;
    }
    return true;
}

int ref_feature_index(int view, int colour, int type, int square) {
    // Black's view flips the rank with XOR 56, e.g. e2 = 12 becomes 52.
    const int seen_square = view == 0 ? square : square ^ 56;
    const int side_block = colour == view ? 0 : 384;
    // For a white pawn on e2 seen by black: 384 (opponent block) + 0 * 64 + 52 = 436.
    return side_block + (type - 1) * 64 + seen_square;
}

// Two's-complement wrap of a wider sum, as the engine's int32 arithmetic behaves.
static int32_t wrap32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

int32_t ref_output_to_centipawns(int32_t sum, int16_t output_bias) {
    // The output bias is scaled by 512 to match the sum before adding.
    const int32_t with_bias = wrap32((int64_t)output_bias * 512 + sum);
    const int32_t v = with_bias >> 9;  // arithmetic: floor division by 512
    // Adding 511 before the shift makes this the ceiling of v * 100 / 512. Example: sum 0, bias 6
    // gives 3072, v = 6, and (600 + 511) >> 9 = 2.
    int32_t out = wrap32((int64_t)v * 100 + 511) >> 9;
    if (out > EVAL_LIMIT) out = EVAL_LIMIT;
    if (out < -EVAL_LIMIT) out = -EVAL_LIMIT;
    return out;
}

int32_t ref_evaluate(const int16_t* net, const ref_position& pos) {
    const int16_t* output_weights = net + NET_OUTPUT_WEIGHTS_AT;
    const int16_t* biases = net + NET_BIASES_AT;
    int64_t sum = 0;
    for (int half = 0; half < 2; half++) {
        // half 0 is the side to move's view, half 1 the other side's.
        const int view = half == 0 ? pos.black_to_move : 1 - pos.black_to_move;
        for (int n = 0; n < NET_HIDDEN; n++) {
            // Both halves read the same row of NET_FEATURES weights for neuron n; only the feature
            // index changes with the view.
            const int16_t* row = net + (size_t)n * NET_FEATURES;
            // uint16 addition wraps without undefined behaviour. The cast to int16 below turns the
            // result into its two's-complement value, e.g. 32000 + 1000 becomes negative and
            // clamps to 0.
            uint16_t acc = (uint16_t)biases[n];
            for (int s = 0; s < 64; s++) {
                const int code = pos.piece[s];
                if (code) acc = (uint16_t)(acc + (uint16_t)row[ref_feature_index(view, code >> 3, code & 7, s)]);
            }
            int32_t h = (int16_t)acc;
            h = h < 0 ? 0 : (h > HIDDEN_MAX ? HIDDEN_MAX : h);
            // Output weights hold the side to move's NET_HIDDEN values first, then the other
            // side's.
            sum += (int64_t)h * output_weights[half * NET_HIDDEN + n];
        }
    }
    return ref_output_to_centipawns(wrap32(sum), net[NET_OUTPUT_BIAS_AT]);
}
