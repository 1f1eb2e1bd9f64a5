// The platform's liblog: its logger gets one record that carries the text too.
#include <android/log.h>

#include <atomic>

#include "LiblogTap.h"

namespace vesk_test {
namespace {

std::atomic<LiblogTap> g_tap{nullptr};

void Logger(const __android_log_message* log_message) {
    if (LiblogTap tap = g_tap.load()) {
        tap(log_message->priority, log_message->tag, log_message->message);
    }
}

}  // namespace

void SetLiblogTap(LiblogTap tap) {
    g_tap = tap;
    __android_log_set_logger(tap != nullptr ? Logger : __android_log_logd_logger);
}

}  // namespace vesk_test
