/*
 * Reads, range-checks and writes the headerless int16 network file. Reading needs the exact byte
 * count. Writing first runs the same range check, then writes a temporary file and renames it over
 * the target.
 */
#include "engine/training/net_file.h"

#include <cstdio>

bool read_net_file(const std::string& path, std::vector<int16_t>* values, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path;
        return false;
    }
    // The buffer is one byte longer than a network, so an oversized file returns NET_FILE_BYTES +
    // 1 and fails the size test, as a short file does.
    std::vector<uint8_t> bytes(NET_FILE_BYTES + 1);
    const size_t got = fread(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    if (got != NET_FILE_BYTES) {
        *error = path + " is not a network file (" + std::to_string(NET_FILE_BYTES) + " bytes expected)";
        return false;
    }
    values->resize(NET_VALUES);
    for (int i = 0; i < NET_VALUES; i++)
        (*values)[i] = (int16_t)(uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return true;
}

// Bounds are inclusive. The message gives the value's index in the whole array.
static bool check_region(const std::vector<int16_t>& values, int first, int count, int lo, int hi,
                         const char* what, std::string* problem) {
    for (int i = first; i < first + count; i++) {
        if (values[i] < lo || values[i] > hi) {
            *problem = std::string(what) + " at value " + std::to_string(i) + " is " + std::to_string(values[i]) +
                       ", outside " + std::to_string(lo) + ".." + std::to_string(hi);
            return false;
        }
    }
    return true;
}

bool check_net_ranges(const std::vector<int16_t>& values, std::string* problem) {
    if (values.size() != (size_t)NET_VALUES) {
        *problem = "wrong number of values";
        return false;
    }
    // && stops at the first failing region, so problem names the earliest offender in file order.
    return check_region(values, 0, NET_OUTPUT_WEIGHTS_AT, -NET_WEIGHT_LIMIT, NET_WEIGHT_LIMIT, "feature weight",
                        problem) &&
           check_region(values, NET_OUTPUT_WEIGHTS_AT, NET_OUTPUT_WEIGHTS, -NET_WEIGHT_LIMIT, NET_WEIGHT_LIMIT,
                        "output weight", problem) &&
           check_region(values, NET_BIASES_AT, NET_HIDDEN, NET_BIAS_MIN, NET_BIAS_MAX, "accumulator bias", problem) &&
           check_region(values, NET_OUTPUT_BIAS_AT, 1, -NET_OUTPUT_BIAS_LIMIT, NET_OUTPUT_BIAS_LIMIT, "output bias",
                        problem);
}

bool write_net_file(const std::string& path, const std::vector<int16_t>& values, std::string* error) {
    if (!check_net_ranges(values, error)) return false;
    std::vector<uint8_t> bytes(NET_FILE_BYTES);
    for (int i = 0; i < NET_VALUES; i++) {
        // Low byte first, the inverse of read_net_file.
        const uint16_t v = (uint16_t)values[i];
        bytes[2 * i] = (uint8_t)v;
        bytes[2 * i + 1] = (uint8_t)(v >> 8);
    }
    const std::string temp = path + ".part";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + temp;
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = fclose(f) == 0;
    // The temporary file is removed on any failure, and the target changes only if rename
    // succeeds.
    if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
        remove(temp.c_str());
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
