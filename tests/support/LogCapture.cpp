#include "LogCapture.h"

#include <android-base/logging.h>
#include <android/log.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <ostream>

#include "LiblogTap.h"

namespace vesk_test {
namespace {

std::mutex g_mutex;
std::vector<LogLine>* g_lines = nullptr;

void Record(int priority, const char* tag, const char* message) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_lines != nullptr) {
        g_lines->push_back({priority, tag != nullptr ? tag : "", message != nullptr ? message : ""});
    }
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

std::ostream& operator<<(std::ostream& os, const LogLine& line) {
    return os << "{" << line.priority << ", \"" << line.tag << "\", \"" << line.message << "\"}";
}

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_lines != nullptr) std::abort();  // one capture at a time
        g_lines = new std::vector<LogLine>();
    }
    SetLiblogTap(Record);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    android::base::SetLogger([](android::base::LogId, android::base::LogSeverity severity,
                                const char* tag, const char*, unsigned int, const char* message) {
        Record(PriorityOf(severity), tag, message);
    });
    android::base::SetMinimumLogSeverity(android::base::VERBOSE);
}

LogCapture::~LogCapture() {
    android::base::SetMinimumLogSeverity(android::base::INFO);
    android::base::SetLogger(android::base::StderrLogger);
    SetLiblogTap(nullptr);
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_lines;
    g_lines = nullptr;
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return *g_lines;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> result;
    for (const auto& line : lines()) result.push_back(line.message);
    return result;
}

std::vector<LogLine> LogCapture::linesWithTag(const std::string& tag) const {
    std::vector<LogLine> result;
    for (const auto& line : lines()) {
        if (line.tag == tag) result.push_back(line);
    }
    return result;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines->clear();
}

std::string DefaultLogTag() {
    return program_invocation_short_name;
}

}  // namespace vesk_test
