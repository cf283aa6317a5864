// velkor-train: trains the engine's network on files of 28-byte records and
// exports the int16 network file. See usage() for the options.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/training/float_net.h"
#include "engine/training/net_file.h"
#include "engine/training/records.h"
#include "engine/training/trainer.h"

static void usage() {
    fprintf(stderr,
            "usage: velkor-train [options] DATA...\n"
            "  --threads N         worker threads (default: all cores)\n"
            "  --epochs N          passes over the training data (default 10)\n"
            "  --batch N           positions per step (default 16384)\n"
            "  --lr X              Adam learning rate (default 0.001)\n"
            "  --gamma X           learning rate factor per epoch (default 0.85)\n"
            "  --lambda X          target weight of the search score; the rest is the game result (default 0.5)\n"
            "  --scale K           centipawns per sigmoid unit (default 400)\n"
            "  --validation X      share of the records held out (default 0.02)\n"
            "  --mirror 0|1        also learn from positions mirrored left to right (default 0)\n"
            "  --max-positions N   use at most N records, read in the order of the files given\n"
            "  --max-steps N       stop after N steps in all (0: no limit)\n"
            "  --seed N            random seed of the split, the shuffles and a random start (default 1)\n"
            "  --from FILE         start from a network file (.net) or the parameters of a checkpoint\n"
            "  --resume FILE       continue a run from its checkpoint (parameters, optimiser, epoch)\n"
            "  --checkpoint FILE   write the float state here after every epoch\n"
            "  --export FILE       write the int16 network here after every epoch that lowers the\n"
            "                      validation loss (after every epoch when nothing is held out)\n"
            "  --best FILE         write the float state of that epoch here too\n"
            "Without --from or --resume the network starts from random values.\n");
}

// Takes a whole string that strtod reads as a number in lo..hi: "12x" and "" are refused, and NaN
// fails the range test. Fractions are accepted, so "--threads 2.5" becomes 2 through the integer
// cast at the call.
static bool number(const char* text, double lo, double hi, double* out) {
    char* end = nullptr;
    const double v = strtod(text, &end);
    if (!text[0] || *end || !(v >= lo && v <= hi)) return false;
    *out = v;
    return true;
}

struct settings {
    train_options train;
    int epochs = 10;
    size_t batch = 16384;
    double gamma = 0.85;
    double validation = 0.02;
    // For max_positions and max_steps, 0 means no limit.
    uint64_t max_positions = 0, max_steps = 0, seed = 1;
    std::string from, resume, checkpoint, exported, best;
    std::vector<std::string> data;
};

static bool parse(int argc, char** argv, settings* s) {
    // hardware_concurrency may return 0, so the default falls back to one thread.
    s->train.threads = (int)std::thread::hardware_concurrency();
    if (s->train.threads < 1) s->train.threads = 1;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // Any argument not starting with "--" is taken as a data file.
        if (a.rfind("--", 0) != 0) {
            s->data.push_back(a);
            continue;
        }
        // Every option takes a value, so an option as the last argument is refused.
        if (i + 1 >= argc) {
            fprintf(stderr, "%s needs a value\n", a.c_str());
            return false;
        }
        const char* v = argv[++i];
        double x = 0;
        bool ok = true;
        // The comma operator stores x even when number fails; parse then returns false before the
        // value is used.
        if (a == "--threads") ok = number(v, 1, 1024, &x), s->train.threads = (int)x;
        else if (a == "--epochs") ok = number(v, 0, 1e6, &x), s->epochs = (int)x;
        else if (a == "--batch") ok = number(v, 1, 1 << 24, &x), s->batch = (size_t)x;
        else if (a == "--lr") ok = number(v, 0, 1, &x), s->train.learning_rate = (float)x;
        else if (a == "--gamma") ok = number(v, 0, 1, &x), s->gamma = x;
        else if (a == "--lambda") ok = number(v, 0, 1, &x), s->train.lambda = (float)x;
        else if (a == "--scale") ok = number(v, 1, 1e5, &x), s->train.scale = (float)x;
        else if (a == "--mirror") ok = number(v, 0, 1, &x), s->train.mirror = x != 0;
        else if (a == "--validation") ok = number(v, 0, 0.5, &x), s->validation = x;
        else if (a == "--max-positions") ok = number(v, 0, 1e15, &x), s->max_positions = (uint64_t)x;
        else if (a == "--max-steps") ok = number(v, 0, 1e15, &x), s->max_steps = (uint64_t)x;
        else if (a == "--seed") ok = number(v, 0, 1e15, &x), s->seed = (uint64_t)x;
        else if (a == "--from") s->from = v;
        else if (a == "--resume") s->resume = v;
        else if (a == "--checkpoint") s->checkpoint = v;
        else if (a == "--export") s->exported = v;
        else if (a == "--best") s->best = v;
        else {
            fprintf(stderr, "unknown option %s\n", a.c_str());
            return false;
        }
        if (!ok) {
            fprintf(stderr, "bad value for %s: %s\n", a.c_str(), v);
            return false;
        }
    }
    if (s->data.empty()) {
        fprintf(stderr, "no data files given\n");
        return false;
    }
    // --from and --resume cannot both be given.
    if (!s->from.empty() && !s->resume.empty()) {
        fprintf(stderr, "--from and --resume exclude each other\n");
        return false;
    }
    return true;
}

// The starting parameters: a network file by its exact size, else a checkpoint.
static bool start_params(const settings& s, std::vector<float>* params) {
    std::string error;
    // A --resume run also gets random start values here; load_checkpoint replaces them in main.
    if (s.from.empty()) {
        net_random_init(params, s.seed);
        return true;
    }
    std::vector<int16_t> values;
    // The network file is tried first. Only when that fails is the file read as a checkpoint, and
    // then only the checkpoint's error is printed.
    if (read_net_file(s.from, &values, &error)) {
        net_from_int16(values, params);
        return true;
    }
    if (trainer::read_checkpoint_params(s.from, params, &error)) return true;
    fprintf(stderr, "%s\n", error.c_str());
    return false;
}

static bool export_net(const trainer& t, const std::string& path) {
    std::vector<int16_t> values;
    std::string problem;
    // The problem from whichever step failed, conversion or writing, is printed; main then exits
    // with 1.
    if (!net_to_int16(t.params(), &values, &problem) || !write_net_file(path, values, &problem)) {
        fprintf(stderr, "network not exported: %s\n", problem.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    settings s;
    if (!parse(argc, argv, &s)) {
        usage();
        return 2;
    }
    std::vector<uint8_t> records;
    record_load_stats stats;
    // Records are numbered with 32 bits.
    const uint64_t limit = s.max_positions && s.max_positions < UINT32_MAX ? s.max_positions : UINT32_MAX;
    for (const std::string& path : s.data) {
        if (!load_records(path, &records, &stats, limit)) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
    }
    const size_t total = records.size() / RECORD_BYTES;
    printf("records: %llu read, %llu rejected, %llu trailing bytes ignored, %zu used\n",
           (unsigned long long)stats.read, (unsigned long long)stats.rejected, (unsigned long long)stats.trailing,
           total);
    // Fewer than 2 records is an error. With 2, there is one block, and the cap below leaves
    // nothing held out.
    if (total < 2) {
        fprintf(stderr, "not enough records to train on\n");
        return 1;
    }

    std::vector<float> params;
    if (!start_params(s, &params)) return 1;
    trainer t(s.train, std::move(params));
    checkpoint_info info;
    if (!s.resume.empty()) {
        std::string error;
        if (!t.load_checkpoint(s.resume, &info, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        printf("resumed after epoch %u, step %llu\n", info.epoch, (unsigned long long)t.steps());
    }
    // A resumed run numbers its epochs on from the checkpoint's epoch.
    uint32_t epoch = info.epoch;

    // Records of one game lie together in the files and resemble each other, so the
    // validation set is made of whole blocks of consecutive records: held-out games
    // stay mostly unseen. The split depends only on the seed and the data, so a
    // resumed run holds out the same records.
    constexpr size_t SPLIT_BLOCK = 1024;
    // Example: 2500 records make 3 blocks, the last covering 2048..2499. With the default 0.02,
    // llround(0.06) = 0, which is raised to 1 held-out block.
    const size_t blocks = (total + SPLIT_BLOCK - 1) / SPLIT_BLOCK;
    std::vector<uint32_t> block_order(blocks);
    for (size_t b = 0; b < blocks; b++) block_order[b] = (uint32_t)b;
    std::mt19937_64 split_rng(s.seed);
    std::shuffle(block_order.begin(), block_order.end(), split_rng);
    size_t held_blocks = (size_t)std::llround((double)blocks * s.validation);
    if (s.validation > 0 && held_blocks == 0) held_blocks = 1;
    // At least one block always stays in training.
    if (held_blocks >= blocks) held_blocks = blocks - 1;
    std::vector<uint32_t> validation, training;
    training.reserve(total);
    for (size_t k = 0; k < blocks; k++) {
        const size_t first = (size_t)block_order[k] * SPLIT_BLOCK, last = std::min(total, first + SPLIT_BLOCK);
        // The first held_blocks entries of the shuffled block order are held out; the rest are
        // trained on.
        std::vector<uint32_t>& into = k < held_blocks ? validation : training;
        for (size_t i = first; i < last; i++) into.push_back((uint32_t)i);
    }
    const size_t held = validation.size();
    printf("training on %zu positions, %zu held out, %d threads\n", training.size(), held, s.train.threads);

    // The starting validation loss is printed only when some records are held out.
    if (held) printf("start: validation loss %.6f\n", t.mean_loss(records.data(), validation.data(), held));
    fflush(stdout);
    const uint32_t last_epoch = epoch + (uint32_t)s.epochs;
    for (; epoch < last_epoch; epoch++) {
        // max_steps counts all steps taken, including those before a resume, and is checked before
        // each epoch and each batch.
        if (s.max_steps && t.steps() >= s.max_steps) break;
        // The rate decays by the absolute epoch number, so a resumed run continues the decay. For
        // example, epoch 2 with the defaults runs at 0.001 * 0.85^2 = 0.0007225.
        t.set_learning_rate((float)(s.train.learning_rate * std::pow(s.gamma, (double)epoch)));
        // Each epoch uses its own seed, and the shuffle is applied to the order left by the
        // previous epoch.
        std::mt19937_64 rng(s.seed * 1000003 + epoch);
        std::shuffle(training.begin(), training.end(), rng);
        const auto started = std::chrono::steady_clock::now();
        double loss_sum = 0;
        size_t batches = 0, seen = 0;
        for (size_t at = 0; at < training.size(); at += s.batch) {
            if (s.max_steps && t.steps() >= s.max_steps) break;
            // The last batch may be shorter. Weighting each batch loss by n makes loss_sum / seen
            // a per-position average.
            const size_t n = std::min(s.batch, training.size() - at);
            loss_sum += t.train_batch(records.data(), training.data() + at, n) * (double)n;
            seen += n;
            batches++;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double val = held ? t.mean_loss(records.data(), validation.data(), held) : 0.0;
        // Small data sets are soon learnt by heart: keep the network that generalised best.
        const bool best = !held || info.best_validation == 0.0 || val < info.best_validation;
        if (held && best) info.best_validation = val;
        // info.epoch counts finished epochs; it is saved in checkpoints and picked up on resume.
        info.epoch = epoch + 1;
        printf("epoch %u: train loss %.6f, validation loss %.6f%s, lr %.3g, %zu steps, %.0f positions/s\n", epoch + 1,
               seen ? loss_sum / (double)seen : 0.0, val, best && held ? " (best)" : "",
               s.train.learning_rate * std::pow(s.gamma, (double)epoch), batches,
               seconds > 0 ? (double)seen / seconds : 0.0);
        fflush(stdout);
        std::string error;
        // The export and the --best state are written only on best epochs, while the --checkpoint
        // file is written after every epoch. A failed write stops the run with exit code 1.
        if (best && !s.exported.empty() && !export_net(t, s.exported)) return 1;
        if (best && !s.best.empty() && !t.save_checkpoint(s.best, info, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (!s.checkpoint.empty() && !t.save_checkpoint(s.checkpoint, info, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    // The run also ends with 0 when max_steps cuts it short.
    return 0;
}
