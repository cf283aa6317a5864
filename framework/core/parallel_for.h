// parallel_for: runs a body over the indexes 0..count-1 in chunks on the job system
// and returns when every chunk is done. The calling thread takes part: it runs the
// master job itself and then helps with the chunk jobs. Helpers are woken once, by the
// first chunk that runs on another worker, so a short loop stays on the caller.
#pragma once

#include "framework/core/job.h"

namespace tessel {

class job_system;

// The body: called with [first, end) and the index of the worker the chunk runs for
// (0 on threads outside the pool), so bodies can keep per-worker scratch data. Called
// concurrently for different ranges.
using parallel_for_body = delegate<void(int first, int end, int worker_index)>;

// Chunk size from the chunk parameter c: c > 0 is the size; otherwise the count is
// split into 2 x workers chunks, at least -c each (when c < 0) and at most count.
int parallel_for_chunk_size(int count, int chunk_parameter, int worker_count);

// Runs body over 0..count-1 on system (the process-wide job system when null; the
// calling thread alone when there is none).
void parallel_for(const parallel_for_body& body, int count, int chunk_parameter, job_system* system = nullptr);

// The master job; the shared state of one loop lives in it and outlives every chunk
// job (a parent stays referenced while children are pending).
class parallel_for_master_job : public job {
public:
    TESSEL_POOLED_CLASS("parallel_for_master_job_wrapper", 16);

    std::atomic<int> next{0};  // claim counter: each claim adds the chunk size
    int count = 0;
    int chunk = 1;
    int owner_worker = 0;
    parallel_for_body body;
    job_system* system = nullptr;
    std::atomic<int> active{0};     // chunk jobs inside their claim loop
    std::atomic<int> wake_flag{1};  // 1 until the first chunk on another worker woke helpers
};

}  // namespace tessel
