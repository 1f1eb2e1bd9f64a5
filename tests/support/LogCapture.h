// Records every line written through liblog, libbase's LOG() included, while it is alive.
#pragma once

#include <string>
#include <vector>

namespace vesk_test {

struct LogLine {
    int priority;  // android_LogPriority: 2 VERBOSE, 3 DEBUG, 4 INFO, 5 WARN, 6 ERROR
    std::string tag;
    std::string message;

    bool operator==(const LogLine& other) const {
        return priority == other.priority && tag == other.tag && message == other.message;
    }
};

std::ostream& operator<<(std::ostream& os, const LogLine& line);

// One capture at a time: the logger it installs is process-wide. It lowers liblog's threshold,
// which libbase's follows, so that VERBOSE and DEBUG lines are seen, and when it goes it puts back
// the threshold it found and liblog's own logger.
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

  private:
    int previous_minimum_priority_;
};

// The tag libbase gives a line that names none: the program's name.
std::string DefaultLogTag();

}  // namespace vesk_test
