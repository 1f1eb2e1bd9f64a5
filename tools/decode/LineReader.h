// Reads a stream a line at a time with a bounded buffer: a line longer than the limit is found
// while it is read, so that input without line ends (a device, a binary file, a pipe of zeros)
// costs no more memory than the limit allows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vesk_decode {

class LineReader {
  public:
    enum class Result {
        kLine,     // *line holds the next line, without its line feed
        kTooLong,  // the next line is longer than the limit; nothing more is read
        kEnd,      // the stream ended
        kError,    // a read failed (error()); nothing more is read
    };

    // fd is read, never closed. A line may be at most max_line bytes, its line feed aside.
    LineReader(int fd, size_t max_line);

    Result Next(std::string* line);

    int error() const { return error_; }

  private:
    // Reads more into buffer_; false at the end of the stream or on an error.
    bool Fill();

    const int fd_;
    const size_t max_line_;
    std::vector<char> buffer_;
    size_t start_ = 0;  // the unread bytes are buffer_[start_, end_)
    size_t end_ = 0;
    bool done_ = false;
    int error_ = 0;
};

}  // namespace vesk_decode
