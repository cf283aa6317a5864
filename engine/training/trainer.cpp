/*
 * Trains the float network's parameters with mini-batch gradients and Adam, and saves or restores
 * that state as checkpoints. run_pass splits a batch across worker threads. Each thread decodes
 * its records, may mirror them, and runs position_pass, adding loss and gradient into its own
 * buffer and marking the feature rows it wrote. A second threaded phase splits the parameter rows
 * among the threads. Each thread sums the workers' gradients for its rows into worker 0's buffer
 * as a mean, then copies them out or runs apply_adam on them, then zeroes the buffers for the next
 * pass.
 */
#include "engine/training/trainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include <immintrin.h>

#include "engine/training/float_net.h"
#include "engine/training/net_file.h"
#include "engine/training/records.h"

static constexpr int HIDDEN = NET_HIDDEN;
static constexpr int FEATURES = NET_FEATURES;
// The parameters after the feature rows (output weights, biases, output bias) are
// handled as one extra "row" that every batch touches.
static constexpr int TAIL_ROW = FEATURES;
// The reduction divides ROWS units among threads: each feature row is HIDDEN floats at FN_W1 + row
// * HIDDEN, and the tail row spans FN_W2 up to FN_VALUES.
static constexpr int ROWS = FEATURES + 1;

// Per-thread state: a gradient over every parameter, flags for the feature rows written in this
// pass (so the reduction and clearing can skip the others), and the loss sum and count of decoded
// positions.
struct trainer::worker_buffers {
    std::vector<float> gradient = std::vector<float>(FN_VALUES, 0.0f);
    uint8_t touched[FEATURES] = {};
    double loss = 0.0;
    size_t used = 0;
};

trainer::trainer(const train_options& options, std::vector<float> params)
    : options_(options), params_(std::move(params)), first_moment_(FN_VALUES, 0.0f), second_moment_(FN_VALUES, 0.0f) {
    // Forces at least one worker, since run_pass divides by the worker count.
    if (options_.threads < 1) options_.threads = 1;
    for (int t = 0; t < options_.threads; t++) workers_.push_back(new worker_buffers);
}

trainer::~trainer() {
    for (worker_buffers* w : workers_) delete w;
}

static inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Whole-row helpers in explicit 256-bit vectors (the library is built with AVX2):
// the compiler does not vectorise these loops reliably once they are inlined.
static inline void add_row(float* dst, const float* src) {
    // Eight floats per step with no remainder loop, so HIDDEN must be a multiple of 8.
    for (int n = 0; n < HIDDEN; n += 8)
        _mm256_storeu_ps(dst + n, _mm256_add_ps(_mm256_loadu_ps(dst + n), _mm256_loadu_ps(src + n)));
}

// Clamps a to 0..1 into h and returns the dot product of h and w.
static inline float clamped_dot(const float* a, const float* w, float* h) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    __m256 sum0 = zero, sum1 = zero;
    // Two independent accumulators over 16 floats per step, so HIDDEN must be a multiple of 16.
    for (int n = 0; n < HIDDEN; n += 16) {
        const __m256 x0 = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(a + n), zero), one);
        const __m256 x1 = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(a + n + 8), zero), one);
        _mm256_storeu_ps(h + n, x0);
        _mm256_storeu_ps(h + n + 8, x1);
        sum0 = _mm256_fmadd_ps(x0, _mm256_loadu_ps(w + n), sum0);
        sum1 = _mm256_fmadd_ps(x1, _mm256_loadu_ps(w + n + 8), sum1);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, _mm256_add_ps(sum0, sum1));
    // Pairwise horizontal sum of the eight lanes of both accumulators.
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// Output weight gradient (gw += g * h) and the accumulator gradient: g * w where
// the clamp was not saturated, else 0.
static inline void hidden_gradient(float g, const float* a, const float* h, const float* w, float* gw, float* ga) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), gv = _mm256_set1_ps(g);
    for (int n = 0; n < HIDDEN; n += 8) {
        _mm256_storeu_ps(gw + n, _mm256_fmadd_ps(gv, _mm256_loadu_ps(h + n), _mm256_loadu_ps(gw + n)));
        const __m256 x = _mm256_loadu_ps(a + n);
        // Ordered compares give an all-ones lane only for 0 < x < 1; at exactly 0 or 1, or for
        // NaN, the accumulator gradient is 0.
        const __m256 live = _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GT_OQ), _mm256_cmp_ps(x, one, _CMP_LT_OQ));
        _mm256_storeu_ps(ga + n, _mm256_and_ps(live, _mm256_mul_ps(gv, _mm256_loadu_ps(w + n))));
    }
}

// Forward and (when gradient is set) backward pass of one position; returns its loss.
static float position_pass(const float* params, const train_options& o, const training_position& pos,
                           float* gradient, uint8_t* touched) {
    int features[2][32];
    alignas(32) float acc[2][HIDDEN];
    alignas(32) float hidden[2][HIDDEN];
    float sum = 0.0f;
    for (int half = 0; half < 2; half++) {
        // half 0: the side to move's view, which meets output weights 0..511.
        const int view = half == 0 ? pos.black_to_move : 1 - pos.black_to_move;
        position_features(pos, view, features[half]);
        float* a = acc[half];
        memcpy(a, params + FN_B1, sizeof(float) * HIDDEN);
        // Accumulator is the bias plus the W1 row of each active feature; features holds 32
        // entries, so pos.count must not exceed 32.
        for (int i = 0; i < pos.count; i++) add_row(a, params + FN_W1 + features[half][i] * HIDDEN);
        sum += clamped_dot(a, params + FN_W2 + half * HIDDEN, hidden[half]);
    }
    // Example: with scale 400 and cp 400, predicted is sigmoid(1), about 0.731.
    const float cp = OUTPUT_CP * (sum + params[FN_B2]);
    const float predicted = sigmoid(cp / o.scale);
    // Example: lambda 0.5, score 0 and result 1 give target 0.5 * 0.5 + 0.5 * 1 = 0.75.
    const float target = o.lambda * sigmoid(pos.score / o.scale) + (1.0f - o.lambda) * pos.result;
    const float error = predicted - target;
    // The loss-only path; touched is left unchanged.
    if (!gradient) return error * error;

    // d loss / d (sum + b2)
    const float g = 2.0f * error * predicted * (1.0f - predicted) / o.scale * OUTPUT_CP;
    gradient[FN_B2] += g;
    for (int half = 0; half < 2; half++) {
        const float* a = acc[half];
        const float* h = hidden[half];
        const float* w = params + FN_W2 + half * HIDDEN;
        float* gw = gradient + FN_W2 + half * HIDDEN;
        alignas(32) float ga[HIDDEN];
        hidden_gradient(g, a, h, w, gw, ga);
        // ga reaches the bias once per half and every active feature row of that half.
        add_row(gradient + FN_B1, ga);
        for (int i = 0; i < pos.count; i++) {
            const int f = features[half][i];
            // Marks the row so the reduction sums and clears it.
            touched[f] = 1;
            add_row(gradient + FN_W1 + f * HIDDEN, ga);
        }
    }
    return error * error;
}

double trainer::run_pass(const uint8_t* records, const uint32_t* indices, size_t count, bool learn,
                         std::vector<float>* gradient_out) {
    const int threads = (int)workers_.size();
    auto work = [&](int t) {
        worker_buffers& w = *workers_[t];
        w.loss = 0.0;
        w.used = 0;
        // Contiguous shares; for example, count 10 over 3 threads gives [0,3), [3,6) and [6,10).
        const size_t begin = count * t / threads, end = count * (t + 1) / threads;
        training_position pos;
        // The scale of the mean is set after the pass (the count of decodable
        // records is not known before); gradients are summed here.
        for (size_t k = begin; k < end; k++) {
            if (!decode_record(records + (size_t)indices[k] * RECORD_BYTES, &pos)) continue;
            // Which positions are mirrored changes from step to step.
            if (learn && options_.mirror && (((uint64_t)indices[k] + step_) * 0x9E3779B97F4A7C15ull) >> 63) {
                // XOR 7 flips the low three bits of each square, the file swap the header
                // describes.
                for (int i = 0; i < pos.count; i++) pos.square[i] ^= 7;
            }
            w.loss += position_pass(params_.data(), options_, pos, learn ? w.gradient.data() : nullptr, w.touched);
            w.used++;
        }
    };
    std::vector<std::thread> pool;
    // Share 0 runs on the calling thread while the others run in the pool.
    for (int t = 1; t < threads; t++) pool.emplace_back(work, t);
    work(0);
    for (std::thread& th : pool) th.join();

    double loss = 0.0;
    size_t used = 0;
    for (worker_buffers* w : workers_) {
        loss += w->loss;
        used += w->used;
    }
    // With no decodable record, nothing is learned, step_ stays unchanged, and gradient_out is
    // left untouched.
    if (!used) return 0.0;
    if (learn) {
        // loss_gradient takes a zeroed full-size vector and no step. train_batch advances step_
        // before apply_adam, so its first step sees step_ 1 and a nonzero bias correction.
        if (gradient_out) gradient_out->assign(FN_VALUES, 0.0f);
        else step_++;
        const float mean = 1.0f / (float)used;
        auto update = [&](int t) {
            // Each thread owns a disjoint range of rows, so no locking is needed during the
            // reduction.
            const int first = ROWS * t / threads, last = ROWS * (t + 1) / threads;
            // Sum the threads' gradients into worker 0's buffer, scaled to the mean.
            for (int row = first; row < last; row++) {
                const int at = row == TAIL_ROW ? FN_W2 : FN_W1 + row * HIDDEN;
                const int len = row == TAIL_ROW ? FN_VALUES - FN_W2 : HIDDEN;
                float* total = workers_[0]->gradient.data() + at;
                const bool first_touched = row == TAIL_ROW || workers_[0]->touched[row];
                // A row worker 0 did not write is zeroed before the other workers' rows are added
                // into it.
                if (!first_touched) memset(total, 0, sizeof(float) * len);
                for (int o = 1; o < threads; o++) {
                    // Another worker's feature row is added only if that worker wrote it; the tail
                    // row is always summed.
                    if (row != TAIL_ROW && !workers_[o]->touched[row]) continue;
                    const float* g = workers_[o]->gradient.data() + at;
                    for (int i = 0; i < len; i++) total[i] += g[i];
                }
                // The mean is taken over all decoded positions of all workers; for example, 1000
                // positions scale each sum by 0.001.
                for (int i = 0; i < len; i++) total[i] *= mean;
            }
            if (gradient_out) {
                for (int row = first; row < last; row++) {
                    const int at = row == TAIL_ROW ? FN_W2 : FN_W1 + row * HIDDEN;
                    const int len = row == TAIL_ROW ? FN_VALUES - FN_W2 : HIDDEN;
                    memcpy(gradient_out->data() + at, workers_[0]->gradient.data() + at, sizeof(float) * len);
                }
            } else {
                apply_adam(first, last);
            }
            // Clear what this pass wrote, so the buffers start the next one at zero.
            for (int row = first; row < last; row++) {
                const int at = row == TAIL_ROW ? FN_W2 : FN_W1 + row * HIDDEN;
                const int len = row == TAIL_ROW ? FN_VALUES - FN_W2 : HIDDEN;
                for (int o = 0; o < threads; o++) {
                    // Worker 0's rows are all cleared, because its buffer holds the mean; other
                    // workers clear only rows they wrote, plus the tail.
                    if (row != TAIL_ROW && !workers_[o]->touched[row] && o != 0) continue;
                    memset(workers_[o]->gradient.data() + at, 0, sizeof(float) * len);
                }
            }
        };
        pool.clear();
        for (int t = 1; t < threads; t++) pool.emplace_back(update, t);
        update(0);
        for (std::thread& th : pool) th.join();
        // Flags are cleared only after the join, since each update thread reads every worker's
        // flags for its rows.
        for (worker_buffers* w : workers_) memset(w->touched, 0, sizeof(w->touched));
    }
    return loss / (double)used;
}

// Adam on the rows first..last-1; worker 0's buffer holds the mean gradient.
void trainer::apply_adam(int first_row, int last_row) {
    const float b1 = options_.beta1, b2 = options_.beta2;
    // Adam bias corrections need step_ of at least 1. Example: step_ 1 with b1 0.9 and b2 0.999
    // gives corrections 0.1 and 0.001, so rate is about 0.316 times the learning rate.
    const float correction1 = 1.0f - (float)std::pow((double)b1, (double)step_);
    const float correction2 = 1.0f - (float)std::pow((double)b2, (double)step_);
    const float rate = options_.learning_rate * std::sqrt(correction2) / correction1;
    const float* g = workers_[0]->gradient.data();
    for (int row = first_row; row < last_row; row++) {
        const int at = row == TAIL_ROW ? FN_W2 : FN_W1 + row * HIDDEN;
        const int len = row == TAIL_ROW ? FN_VALUES - FN_W2 : HIDDEN;
        float lo, hi;
        // A feature row takes its bounds once from its first index; the tail row asks again for
        // each parameter.
        param_bounds(at, &lo, &hi);
        for (int i = at; i < at + len; i++) {
            if (row == TAIL_ROW) param_bounds(i, &lo, &hi);
            first_moment_[i] = b1 * first_moment_[i] + (1.0f - b1) * g[i];
            second_moment_[i] = b2 * second_moment_[i] + (1.0f - b2) * g[i] * g[i];
            float p = params_[i] - rate * first_moment_[i] / (std::sqrt(second_moment_[i]) + options_.epsilon);
            params_[i] = std::min(std::max(p, lo), hi);
        }
    }
}

double trainer::train_batch(const uint8_t* records, const uint32_t* indices, size_t count) {
    return run_pass(records, indices, count, true, nullptr);
}

double trainer::mean_loss(const uint8_t* records, const uint32_t* indices, size_t count) {
    return run_pass(records, indices, count, false, nullptr);
}

double trainer::loss_gradient(const uint8_t* records, const uint32_t* indices, size_t count,
                              std::vector<float>* gradient) {
    return run_pass(records, indices, count, true, gradient);
}

static const char CHECKPOINT_MAGIC[8] = {'V', 'K', 'T', 'R', 'A', 'I', 'N', '1'};

bool trainer::save_checkpoint(const std::string& path, const checkpoint_info& info, std::string* error) const {
    // Writes beside the target, and only a complete file is renamed to path; on failure the part
    // file is removed.
    const std::string temp = path + ".part";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + temp;
        return false;
    }
    // Layout in native byte order: magic 8 bytes, epoch 4, step 8, best validation 8, then
    // parameters, first moments and second moments, FN_VALUES floats each.
    bool ok = fwrite(CHECKPOINT_MAGIC, 1, 8, f) == 8 && fwrite(&info.epoch, 4, 1, f) == 1 &&
              fwrite(&step_, 8, 1, f) == 1 && fwrite(&info.best_validation, 8, 1, f) == 1;
    for (const std::vector<float>* v : {&params_, &first_moment_, &second_moment_})
        ok = ok && fwrite(v->data(), sizeof(float), FN_VALUES, f) == (size_t)FN_VALUES;
    // fclose runs even when a write failed, and its own failure also fails the save.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        remove(temp.c_str());
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Must match the layout save_checkpoint writes; the exact-size check rejects truncated files and
// files of another parameter count.
static constexpr long CHECKPOINT_BYTES = 8 + 4 + 8 + 8 + 3L * FN_VALUES * (long)sizeof(float);

// Opens a checkpoint and checks its magic and exact size; leaves the file after the header.
static FILE* open_checkpoint(const std::string& path, checkpoint_info* info, uint64_t* step, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path;
        return nullptr;
    }
    char magic[8];
    long size = -1;
    // If seeking or ftell fails, size stays -1 and fails the size check.
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    fseek(f, 0, SEEK_SET);
    if (size != CHECKPOINT_BYTES || fread(magic, 1, 8, f) != 8 || memcmp(magic, CHECKPOINT_MAGIC, 8) != 0 ||
        fread(&info->epoch, 4, 1, f) != 1 || fread(step, 8, 1, f) != 1 || fread(&info->best_validation, 8, 1, f) != 1 ||
        !std::isfinite(info->best_validation)) {
        fclose(f);
        *error = path + " is not a training checkpoint";
        return nullptr;
    }
    return f;
}

static bool all_finite(const std::vector<float>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

bool trainer::load_checkpoint(const std::string& path, checkpoint_info* info, std::string* error) {
    uint64_t step = 0;
    checkpoint_info read;
    // Reads into locals so the trainer changes only after every check passes.
    FILE* f = open_checkpoint(path, &read, &step, error);
    if (!f) return false;
    std::vector<float> p(FN_VALUES), m(FN_VALUES), v(FN_VALUES);
    bool ok = true;
    for (std::vector<float>* x : {&p, &m, &v}) ok = ok && fread(x->data(), sizeof(float), FN_VALUES, f) == (size_t)FN_VALUES;
    fclose(f);
    // Any NaN or infinity in any of the three arrays rejects the file.
    if (!ok || !all_finite(p) || !all_finite(m) || !all_finite(v)) {
        *error = path + " is damaged";
        return false;
    }
    *info = read;
    params_ = std::move(p);
    first_moment_ = std::move(m);
    second_moment_ = std::move(v);
    step_ = step;
    return true;
}

bool trainer::read_checkpoint_params(const std::string& path, std::vector<float>* params, std::string* error) {
    checkpoint_info info;
    uint64_t step = 0;
    FILE* f = open_checkpoint(path, &info, &step, error);
    if (!f) return false;
    std::vector<float> p(FN_VALUES);
    // Reads only the first block, the parameters; the moments are skipped, though the full file
    // size was still checked.
    const bool ok = fread(p.data(), sizeof(float), FN_VALUES, f) == (size_t)FN_VALUES;
    fclose(f);
    if (!ok || !all_finite(p)) {
        *error = path + " is damaged";
        return false;
    }
    *params = std::move(p);
    return true;
}
