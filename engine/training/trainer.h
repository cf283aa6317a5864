// Mini-batch training of the float network on many threads: each thread runs the
// forward and backward pass of its share of the batch into its own gradient
// buffer (touching only the feature rows of its positions), then the threads
// reduce the buffers and apply Adam to disjoint slices of the parameters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct train_options {
    int threads = 1;
    float learning_rate = 1e-3f;
    float lambda = 0.5f;    // weight of the search score in the target; the rest is the game result
    float scale = 400.0f;   // centipawns per unit of the sigmoid's argument
    float beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f;
    // Learn from half of the positions mirrored left to right (files a..h swapped),
    // which leaves an evaluation nearly unchanged and doubles the variety of small
    // data sets. Records keep no castling rights, so nothing else changes.
    bool mirror = false;
};

// What a checkpoint keeps besides the float state: the epochs done and the lowest
// validation loss seen (0 when none was measured).
struct checkpoint_info {
    uint32_t epoch = 0;
    double best_validation = 0.0;
};

class trainer {
public:
    trainer(const train_options& options, std::vector<float> params);
    ~trainer();
    trainer(const trainer&) = delete;
    trainer& operator=(const trainer&) = delete;

    // One Adam step on the records named by indices (raw 28-byte records); returns
    // the batch's mean loss. Records that fail to decode are skipped.
    double train_batch(const uint8_t* records, const uint32_t* indices, size_t count);
    // Mean loss over the records named by indices, without learning.
    double mean_loss(const uint8_t* records, const uint32_t* indices, size_t count);
    // The mean loss and its gradient for every parameter, without learning.
    double loss_gradient(const uint8_t* records, const uint32_t* indices, size_t count, std::vector<float>* gradient);

    const std::vector<float>& params() const { return params_; }
    void set_learning_rate(float rate) { options_.learning_rate = rate; }
    uint64_t steps() const { return step_; }

    // The float state (parameters, Adam moments, step count and the caller's info)
    // for resuming; written beside the target and renamed over it.
    bool save_checkpoint(const std::string& path, const checkpoint_info& info, std::string* error) const;
    // Loads a checkpoint written by save_checkpoint; the trainer is unchanged on failure.
    bool load_checkpoint(const std::string& path, checkpoint_info* info, std::string* error);
    // Only the parameters of a checkpoint, for starting a new run from it.
    static bool read_checkpoint_params(const std::string& path, std::vector<float>* params, std::string* error);

private:
    struct worker_buffers;
    // learn: run the backward pass too; then the mean gradient goes to gradient_out
    // when given, else into an Adam step.
    double run_pass(const uint8_t* records, const uint32_t* indices, size_t count, bool learn,
                    std::vector<float>* gradient_out);
    void apply_adam(int first_row, int last_row);

    train_options options_;
    std::vector<float> params_, first_moment_, second_moment_;
    uint64_t step_ = 0;
    std::vector<worker_buffers*> workers_;
};
