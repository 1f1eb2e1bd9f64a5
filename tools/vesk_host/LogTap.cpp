#include "LogTap.h"

#include <android/log.h>

#include <utility>

#include "HostEvents.h"

namespace vesk_host {
namespace {

void Record(int priority, const char* tag, const char* message) {
    HostEvent event(HostEvent::Type::kLog);
    event.priority = priority;
    event.tag = tag != nullptr ? tag : "";
    event.text = message != nullptr ? message : "";
    Recorder().Add(std::move(event));
}

}  // namespace

// One liblog logger catches every line. libbase's LOG() writes through liblog, with its severity
// already turned into liblog's priority, and takes its threshold from liblog's minimum priority;
// so the library's LOG() lines arrive here beside its __android_log_print() ones, each with its
// tag and priority.
void InstallLogTap() {
    __android_log_set_logger([](const __android_logger_data* data, const char* message) {
        Record(data->priority, data->tag, message);
    });
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

const char* PriorityName(int priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE:
            return "VERBOSE";
        case ANDROID_LOG_DEBUG:
            return "DEBUG";
        case ANDROID_LOG_INFO:
            return "INFO";
        case ANDROID_LOG_WARN:
            return "WARN";
        case ANDROID_LOG_ERROR:
            return "ERROR";
        case ANDROID_LOG_FATAL:
            return "FATAL";
        default:
            return "UNKNOWN";
    }
}

}  // namespace vesk_host
