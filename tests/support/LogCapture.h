// Records every line written through liblog and libbase while it is alive.
#pragma once

#include <string>
#include <vector>

namespace vesk_test {

struct LogLine {
    int priority;  // android_LogPriority: 3 DEBUG, 4 INFO, 5 WARN, 6 ERROR
    std::string tag;
    std::string message;

    bool operator==(const LogLine& other) const {
        return priority == other.priority && tag == other.tag && message == other.message;
    }
};

std::ostream& operator<<(std::ostream& os, const LogLine& line);

// One capture at a time: the loggers it installs are process-wide. It lowers both libraries'
// thresholds so that DEBUG lines are seen, and restores them when it goes.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    std::vector<std::string> messages() const;
    // Lines with this tag only.
    std::vector<LogLine> linesWithTag(const std::string& tag) const;
    void clear();
};

// The tag libbase gives a line that names none: the program's name.
std::string DefaultLogTag();

}  // namespace vesk_test
