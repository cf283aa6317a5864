/*
 * Registers itself on the process-wide logger for its lifetime and appends each message plus a
 * newline to a mutex-guarded string; the core is initialised before registering and shut down only
 * after unregistering.
 */
#include "framework/graphics/tests/log_capture.h"

#include "framework/core/core_init.h"
#include "framework/core/logger.h"

namespace {

tessel::log_callback callback_of(log_capture* c)
{
    tessel::log_callback callback;
    callback.bind_method<&log_capture::receive>(c);
    return callback;
}

}  // namespace

log_capture::log_capture()
{
    tessel::core_init();
    tessel::logger::instance()->add_callback(callback_of(this));
}

log_capture::~log_capture()
{
    // The callback is removed before the core shutdown, the reverse of the constructor's order.
    tessel::logger::instance()->remove_callback(callback_of(this));
    tessel::core_shutdown();
}

std::string log_capture::text()
{
    std::lock_guard<std::mutex> hold(lock_);
    return text_;
}

void log_capture::receive(int, tessel::text_ref message)
{
    std::lock_guard<std::mutex> hold(lock_);
    text_.append(message.text, size_t(message.length));
    text_ += '\n';
}
