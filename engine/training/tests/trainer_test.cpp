// The float network, its conversion to the engine's file, and the trainer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/run_program.h"
#include "engine/training/float_net.h"
#include "engine/training/net_file.h"
#include "engine/training/records.h"
#include "engine/training/ref_eval.h"
#include "engine/training/tests/synthetic_data.h"
#include "engine/training/trainer.h"

// A network file of random values spread over the whole permitted ranges.
static std::vector<int16_t> random_net_values(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<int16_t> v(NET_VALUES);
    // Draws from lo..hi inclusive by taking the 64-bit random value modulo the width hi - lo + 1.
    auto in = [&](int lo, int hi) { return (int16_t)(lo + (int)(rng() % (uint64_t)(hi - lo + 1))); };
    // Every value below NET_BIASES_AT gets the weight range; the biases up to NET_OUTPUT_BIAS_AT
    // get the bias range.
    for (int i = 0; i < NET_BIASES_AT; i++) v[i] = in(-NET_WEIGHT_LIMIT, NET_WEIGHT_LIMIT);
    for (int i = NET_BIASES_AT; i < NET_OUTPUT_BIAS_AT; i++) v[i] = in(NET_BIAS_MIN, NET_BIAS_MAX);
    // Forcing both bias bounds into the file makes the round trip and the float check cover the
    // range ends.
    v[NET_BIASES_AT] = NET_BIAS_MIN;
    v[NET_BIASES_AT + 1] = NET_BIAS_MAX;
    v[NET_OUTPUT_BIAS_AT] = -37;
    return v;
}

static ref_position to_ref(const training_position& pos) {
    // Zero-initialising leaves every square not listed in pos empty; to_ref then places each
    // listed piece on its square.
    ref_position r = {};
    for (int i = 0; i < pos.count; i++) r.piece[pos.square[i]] = pos.code[i];
    r.black_to_move = pos.black_to_move;
    return r;
}

TEST(float_net, file_values_survive_the_round_trip) {
    const std::vector<int16_t> values = random_net_values(5);
    std::vector<float> params;
    // Every file value must survive int16 to float to int16 unchanged. Writing and reading the
    // file must then preserve it as well.
    net_from_int16(values, &params);
    std::vector<int16_t> back;
    std::string problem;
    ASSERT_TRUE(net_to_int16(params, &back, &problem)) << problem;
    EXPECT_EQ(back, values);

    const std::string path = testing::TempDir() + "round_trip.net";
    ASSERT_TRUE(write_net_file(path, back, &problem)) << problem;
    std::vector<int16_t> read;
    ASSERT_TRUE(read_net_file(path, &read, &problem)) << problem;
    EXPECT_EQ(read, values);
    remove(path.c_str());
}

// The float forward pass is the training-time model of the engine's integer
// formula: on a file's exact values the two differ only by the integer rounding.
TEST(float_net, float_evaluation_matches_the_integer_one) {
    std::vector<int16_t> embedded;
    std::string error;
    ASSERT_TRUE(read_net_file(VELKOR_NET_FILE, &embedded, &error)) << error;
    // Both the embedded network and a random one with extreme biases are compared.
    for (const std::vector<int16_t>& values : {embedded, random_net_values(9)}) {
        std::vector<float> params;
        net_from_int16(values, &params);
        // The generator is reseeded for each network, so both are tested on the same 200
        // positions.
        std::mt19937_64 rng(11);
        for (int i = 0; i < 200; i++) {
            int material = 0;
            const training_position pos = random_position(rng, &material);
            const int32_t exact = ref_evaluate(values.data(), to_ref(pos));
            const float approx = net_forward_cp(params.data(), pos);
            // Positions whose float value reaches near the ±31568 output clamp are not compared.
            if (std::fabs(approx) < 31000) {
                // A tolerance of 1.5 centipawns leaves room for the two integer shifts of the
                // output arithmetic.
                ASSERT_NEAR(approx, exact, 1.5) << i;
            }
        }
    }
}

TEST(float_net, export_refuses_values_outside_the_file_ranges) {
    std::vector<float> base;
    net_random_init(&base, 1);
    struct {
        const char* what;
        int index;
        float value;
    } cases[] = {
        {"not a number", FN_W1 + 77, NAN},
        {"infinite output weight", FN_W2 + 3, INFINITY},
        {"feature weight 505", FN_W1 + 5, 505.0f / 504.0f},
        {"output weight -505", FN_W2 + 1000, -505.0f / 504.0f},
        {"bias 466", FN_B1 + 2, 466.0f / 504.0f},
        {"bias -504", FN_B1 + 2, -504.0f / 504.0f},
        {"output bias 505", FN_B2, 505.0f / OUTPUT_BIAS_SCALE},
    };
    // Each case starts from the same random parameters and spoils one of them. net_to_int16 must
    // then refuse the set and leave its output empty.
    for (const auto& c : cases) {
        std::vector<float> params = base;
        params[c.index] = c.value;
        std::vector<int16_t> values;
        std::string problem;
        EXPECT_FALSE(net_to_int16(params, &values, &problem)) << c.what;
        EXPECT_TRUE(values.empty()) << c.what;
    }
    // write_net_file checks the ranges itself: a bias of 470 in an otherwise zero file is refused
    // and no file is created.
    std::vector<int16_t> values(NET_VALUES, 0);
    values[NET_BIASES_AT + 9] = 470;
    std::string problem;
    const std::string path = testing::TempDir() + "refused.net";
    EXPECT_FALSE(write_net_file(path, values, &problem));
    EXPECT_FALSE(std::ifstream(path).good());
}

static train_options small_options(int threads) {
    train_options o;
    o.threads = threads;
    o.lambda = 1.0f;  // the made-up results carry no more than the score
    o.learning_rate = 2e-3f;
    return o;
}

static std::vector<uint32_t> range(uint32_t first, uint32_t count) {
    // Returns the record indices first .. first + count - 1, used as training, held-out or batch
    // index lists.
    std::vector<uint32_t> v(count);
    for (uint32_t i = 0; i < count; i++) v[i] = first + i;
    return v;
}

TEST(trainer, learns_material_from_a_random_start) {
    const std::vector<uint8_t> data = material_records(6000, 21);
    // Records 0..4999 are trained on and 5000..5999 only measured.
    const std::vector<uint32_t> train = range(0, 5000), held = range(5000, 1000);
    std::vector<float> params;
    net_random_init(&params, 4);
    trainer t(small_options(3), params);
    const double before = t.mean_loss(data.data(), held.data(), held.size());
    std::mt19937_64 rng(2);
    std::vector<uint32_t> order = train;
    for (int step = 0; step < 300; step++) {
        // 19 batches of 256 (4864 indices) fit into the 5000 training records. The order is
        // reshuffled before each 19-step pass, and the last 136 of each order go unused.
        if (step % 19 == 0) std::shuffle(order.begin(), order.end(), rng);
        t.train_batch(data.data(), order.data() + (step % 19) * 256, 256);
    }
    const double after = t.mean_loss(data.data(), held.data(), held.size());
    // Training must cut the held-out loss to under 30% of its value at the random start.
    EXPECT_LT(after, before * 0.3) << before << " -> " << after;

    // What was learnt survives export: the engine's integer arithmetic on the
    // exported file sees a queen up as clearly winning.
    std::vector<int16_t> values;
    std::string problem;
    ASSERT_TRUE(net_to_int16(t.params(), &values, &problem)) << problem;
    ref_position pos;
    // White has an extra queen. Flipping only the side to move must flip the sign, because the
    // evaluation is from the side to move's view.
    ASSERT_TRUE(ref_parse_fen("4k3/8/8/8/8/8/8/3QK3 w - - 0 1", &pos, &problem));
    EXPECT_GT(ref_evaluate(values.data(), pos), 300);
    pos.black_to_move = 1;
    EXPECT_LT(ref_evaluate(values.data(), pos), -300);
}

// The backward pass against central differences of the loss, for the parameters
// with the largest gradients in each region.
TEST(trainer, gradient_matches_finite_differences) {
    const std::vector<uint8_t> data = material_records(64, 41);
    const std::vector<uint32_t> batch = range(0, 64);
    std::vector<float> params;
    net_random_init(&params, 8);
    // FN_B2 is always among the checked parameters (see checked below).
    params[FN_B2] = 0.2f;
    trainer t(small_options(2), params);
    std::vector<float> gradient;
    t.loss_gradient(data.data(), batch.data(), batch.size(), &gradient);

    std::vector<int> checked = {FN_B2};
    // Each region is a consecutive parameter range. Its six largest gradients by magnitude are
    // checked, so 19 parameters are tested in all.
    const int regions[3][2] = {{FN_W1, FN_W2}, {FN_W2, FN_B1}, {FN_B1, FN_B2}};
    for (const auto& region : regions) {
        std::vector<int> order;
        for (int i = region[0]; i < region[1]; i++) order.push_back(i);
        std::partial_sort(order.begin(), order.begin() + 6, order.end(),
                          [&](int x, int y) { return std::fabs(gradient[x]) > std::fabs(gradient[y]); });
        checked.insert(checked.end(), order.begin(), order.begin() + 6);
    }
    const float step = 1e-3f;
    for (int i : checked) {
        std::vector<float> up = params, down = params;
        up[i] += step;
        down[i] -= step;
        // Fresh trainers on the shifted parameters give the loss at params ± step; their
        // difference over 2 * step approximates the derivative.
        trainer tu(small_options(1), up), td(small_options(1), down);
        const double numeric = (tu.mean_loss(data.data(), batch.data(), batch.size()) -
                                td.mean_loss(data.data(), batch.data(), batch.size())) / (2.0 * step);
        // The allowed error is 5% of the numeric value, plus 1e-6 for gradients near zero.
        EXPECT_NEAR(gradient[i], numeric, 0.05 * std::fabs(numeric) + 1e-6) << "parameter " << i;
    }
}

// Splitting a batch over threads changes only the order of float sums.
TEST(trainer, thread_count_does_not_change_the_step) {
    const std::vector<uint8_t> data = material_records(900, 8);
    const std::vector<uint32_t> batch = range(0, 900);
    std::vector<float> start;
    net_random_init(&start, 6);
    // Both trainers start from the same parameters and take three full-batch steps each. The
    // losses must match within 1e-6 and the parameters within 1e-5.
    trainer one(small_options(1), start), four(small_options(4), start);
    for (int step = 0; step < 3; step++) {
        const double a = one.train_batch(data.data(), batch.data(), batch.size());
        const double b = four.train_batch(data.data(), batch.data(), batch.size());
        EXPECT_NEAR(a, b, 1e-6);
    }
    double worst = 0;
    for (int i = 0; i < FN_VALUES; i++) worst = std::max(worst, (double)std::fabs(one.params()[i] - four.params()[i]));
    EXPECT_LT(worst, 1e-5);
    // Some feature rows were not used by this data (no pawns on the first rank):
    // their Adam step was zero.
    EXPECT_EQ(one.params()[FN_W1 + 3 * 512 + 7], start[FN_W1 + 3 * 512 + 7]);
}

// Mirrored positions feed the learning steps only; losses are measured on the records as they are.
TEST(trainer, mirroring_changes_learning_not_measuring) {
    const std::vector<uint8_t> data = material_records(500, 31);
    const std::vector<uint32_t> batch = range(0, 500);
    std::vector<float> start;
    net_random_init(&start, 3);
    train_options mirrored = small_options(2);
    mirrored.mirror = true;
    trainer plain(small_options(2), start), flipped(mirrored, start);
    // Exact equality: with mirroring on, mean_loss must still score each record only as stored.
    EXPECT_EQ(plain.mean_loss(data.data(), batch.data(), batch.size()),
              flipped.mean_loss(data.data(), batch.data(), batch.size()));
    plain.train_batch(data.data(), batch.data(), batch.size());
    flipped.train_batch(data.data(), batch.data(), batch.size());
    // One training step is enough for mirroring to change the parameters.
    EXPECT_NE(plain.params(), flipped.params());
}

TEST(trainer, checkpoint_resumes_the_same_run) {
    const std::vector<uint8_t> data = material_records(600, 13);
    const std::vector<uint32_t> batch = range(0, 600);
    std::vector<float> start;
    net_random_init(&start, 2);
    trainer first(small_options(2), start);
    // Four steps build optimiser state as well as changed parameters, so the checkpoint has more
    // to restore than the start values.
    for (int step = 0; step < 4; step++) first.train_batch(data.data(), batch.data(), batch.size());
    const std::string path = testing::TempDir() + "trainer_test.ckpt";
    std::string error;
    ASSERT_TRUE(first.save_checkpoint(path, {7, 0.25}, &error)) << error;

    std::vector<float> other;
    net_random_init(&other, 99);
    // The second trainer starts from different parameters, so matching first after loading means
    // the checkpoint replaced all of its state.
    trainer second(small_options(2), other);
    checkpoint_info info;
    ASSERT_TRUE(second.load_checkpoint(path, &info, &error)) << error;
    EXPECT_EQ(info.epoch, 7u);
    EXPECT_EQ(info.best_validation, 0.25);
    EXPECT_EQ(second.steps(), 4u);
    first.train_batch(data.data(), batch.data(), batch.size());
    second.train_batch(data.data(), batch.data(), batch.size());
    // Identical parameters after one more step on each show that the loaded trainer takes the same
    // step as the original.
    EXPECT_EQ(first.params(), second.params());

    std::vector<float> params;
    ASSERT_TRUE(trainer::read_checkpoint_params(path, &params, &error));

    // A cut file is refused and leaves the trainer as it was.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cuts the last 4 bytes off the checkpoint file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 4);
    const std::vector<float> kept = second.params();
    EXPECT_FALSE(second.load_checkpoint(path, &info, &error));
    EXPECT_FALSE(trainer::read_checkpoint_params(path, &params, &error));
    // A failed load must leave the trainer's parameters exactly as before.
    EXPECT_EQ(second.params(), kept);
    remove(path.c_str());
}

static int run(const std::string& command, std::string* output) {
    const std::string out_path = testing::TempDir() + "trainer_test_run.txt";
    // Both output streams go to a temporary file, which is read back into output and then deleted.
    const int status = std::system((command + " > " + out_path + " 2>&1").c_str());
    std::ifstream in(out_path);
    std::stringstream text;
    text << in.rdbuf();
    *output = text.str();
    remove(out_path.c_str());
    // Returns the exit code, or -1 when the command did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The programs end to end: train from a network file, export, evaluate the export.
TEST(trainer, programs_train_export_and_evaluate) {
    const std::string dir = testing::TempDir();
    const std::string data = dir + "trainer_cli.bin", net = dir + "trainer_cli.net", ckpt = dir + "trainer_cli.ckpt";
    {
        std::vector<uint8_t> records = material_records(3000, 17);
        records.push_back(0);  // a partial record is ignored
        std::ofstream(data, std::ios::binary).write((const char*)records.data(), (std::streamsize)records.size());
    }
    const std::string train = own_folder() + "velkor-train", evaluate = own_folder() + "velkor-eval-ref";
    std::string out;
    // Two epochs starting from the embedded network, with a checkpoint and an export after each
    // epoch. The data file carries one stray byte after its 3000 records.
    ASSERT_EQ(run(train + " --threads 2 --epochs 2 --batch 512 --from " VELKOR_NET_FILE " --checkpoint " + ckpt +
                      " --export " + net + " " + data,
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("3000 read, 0 rejected, 1 trailing bytes ignored"), std::string::npos) << out;
    EXPECT_NE(out.find("epoch 2: train loss"), std::string::npos) << out;
    std::ifstream exported(net, std::ios::binary | std::ios::ate);
    // The exported file must have exactly NET_FILE_BYTES bytes.
    EXPECT_EQ((size_t)exported.tellg(), NET_FILE_BYTES);

    ASSERT_EQ(run(evaluate + " " + net + " '4k3/8/8/8/8/8/8/3QK3 w - - 0 1' '4k3/8/8/8/8/8/8/3QK3 b - - 0 1'", &out), 0)
        << out;
    // The evaluator's output must begin with a score line.
    EXPECT_EQ(out.rfind("SCORE : ", 0), 0u) << out;

    // Resuming for one epoch continues the epoch count from the checkpoint, so the run's only
    // epoch is reported as epoch 3.
    ASSERT_EQ(run(train + " --threads 2 --epochs 1 --batch 512 --resume " + ckpt + " " + data, &out), 0) << out;
    EXPECT_NE(out.find("resumed after epoch 2"), std::string::npos) << out;
    EXPECT_NE(out.find("epoch 3: train loss"), std::string::npos) << out;

    // The test expects exit code 2 for bad command lines and 1 for inputs that cannot be used.
    EXPECT_EQ(run(train + " --lr fast " + data, &out), 2);
    EXPECT_EQ(run(train + " --from " + data + " " + data, &out), 1);  // neither a network nor a checkpoint
    EXPECT_EQ(run(evaluate + " " + data + " '8/8/8/8/8/8/8/K6k w - - 0 1'", &out), 2);
    EXPECT_EQ(run(evaluate + " " + net + " 'not a fen'", &out), 1);
    for (const std::string& f : {data, net, ckpt}) remove(f.c_str());
}
