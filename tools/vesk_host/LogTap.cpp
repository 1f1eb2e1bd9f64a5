#include "LogTap.h"

#include <android-base/logging.h>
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

int PriorityOf(android::base::LogSeverity severity) {
    switch (severity) {
        case android::base::VERBOSE:
            return ANDROID_LOG_VERBOSE;
        case android::base::DEBUG:
            return ANDROID_LOG_DEBUG;
        case android::base::INFO:
            return ANDROID_LOG_INFO;
        case android::base::WARNING:
            return ANDROID_LOG_WARN;
        case android::base::ERROR:
            return ANDROID_LOG_ERROR;
        default:
            return ANDROID_LOG_FATAL;
    }
}

}  // namespace

void InstallLogTap() {
    __android_log_set_logger([](const __android_logger_data* data, const char* message) {
        Record(data->priority, data->tag, message);
    });
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    android::base::SetLogger([](android::base::LogId, android::base::LogSeverity severity,
                                const char* tag, const char*, unsigned int, const char* message) {
        Record(PriorityOf(severity), tag, message);
    });
    android::base::SetMinimumLogSeverity(android::base::VERBOSE);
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
