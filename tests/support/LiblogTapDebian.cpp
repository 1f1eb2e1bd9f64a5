// Debian's liblog: its logger gets the line's data and its text as two arguments.
#include <android/log.h>

#include <atomic>

#include "LiblogTap.h"

namespace vesk_test {
namespace {

std::atomic<LiblogTap> g_tap{nullptr};

void Logger(const __android_logger_data* data, const char* message) {
    if (LiblogTap tap = g_tap.load()) tap(data->priority, data->tag, message);
}

}  // namespace

void SetLiblogTap(LiblogTap tap) {
    g_tap = tap;
    __android_log_set_logger(tap != nullptr ? Logger : __android_log_stderr_logger);
}

}  // namespace vesk_test
