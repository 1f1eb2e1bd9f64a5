#include "LineReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk_decode {
namespace {

constexpr size_t kReadSize = 64 << 10;

}  // namespace

LineReader::LineReader(int fd, size_t max_line) : fd_(fd), max_line_(max_line) {}

bool LineReader::Fill() {
    // Unread bytes move to the front; the buffer never holds more than a line and a read.
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (buffer_.size() < end_ + kReadSize) buffer_.resize(end_ + kReadSize);
    while (true) {
        const ssize_t n = read(fd_, buffer_.data() + end_, kReadSize);
        if (n > 0) {
            end_ += static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        done_ = true;
        return false;
    }
}

LineReader::Result LineReader::Next(std::string* line) {
    size_t scanned = 0;  // bytes of the line already looked at for a line feed
    while (true) {
        const char* begin = buffer_.data() + start_;
        const size_t available = end_ - start_;
        const void* feed = available > scanned
                                   ? std::memchr(begin + scanned, '\n', available - scanned)
                                   : nullptr;
        if (feed != nullptr) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(feed) - begin);
            if (length > max_line_) break;
            line->assign(begin, length);
            start_ += length + 1;
            return Result::kLine;
        }
        scanned = available;
        if (available > max_line_) break;
        if (done_ || !Fill()) {
            if (error_ != 0) return Result::kError;
            if (end_ == start_) return Result::kEnd;
            // The last line has no line feed.
            line->assign(buffer_.data() + start_, end_ - start_);
            start_ = end_;
            return Result::kLine;
        }
    }
    done_ = true;
    start_ = end_;
    return Result::kTooLong;
}

}  // namespace vesk_decode
