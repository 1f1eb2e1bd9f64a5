#include "LogCapture.h"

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

}  // namespace

std::ostream& operator<<(std::ostream& os, const LogLine& line) {
    return os << "{" << line.priority << ", \"" << line.tag << "\", \"" << line.message << "\"}";
}

// One liblog tap is the whole capture. libbase's LOG() writes its lines through liblog, its own
// severity already turned into liblog's priority, and libbase's logger is itself liblog's logger
// (its SetLogger replaces the tap), so the tap sees the lines of both libraries. libbase also
// reads its threshold from liblog's minimum priority, so lowering that one lets through the
// VERBOSE and DEBUG lines of both.
LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_lines != nullptr) std::abort();  // one capture at a time
        g_lines = new std::vector<LogLine>();
    }
    SetLiblogTap(Record);
    previous_minimum_priority_ = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

LogCapture::~LogCapture() {
    __android_log_set_minimum_priority(previous_minimum_priority_);
    SetLiblogTap(nullptr);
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
