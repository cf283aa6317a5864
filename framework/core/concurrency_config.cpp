/*
 * Writes a still-pending deferred save when the record is destroyed. release ignores null.
 */
#include "framework/core/concurrency_config.h"

namespace tessel {

concurrency_config::~concurrency_config()
{
    if (save_pending.exchange(0) != 0)
        write_file(*this);
}

void concurrency_config::release(concurrency_config* record)
{
    if (record)
        record->ref_counted::release();
}

}  // namespace tessel
