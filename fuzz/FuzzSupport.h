// What every fuzzer shares: quiet logging and a scratch file for the parsers that take a path.
#pragma once

#include <android-base/logging.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace vesk_fuzz {

// Every log line of the base library is still built, but goes nowhere: formatting is part of
// what runs, printing would only slow the fuzzer down. (The parsers log through it alone.)
inline void QuietLogging() {
    android::base::SetLogger([](android::base::LogId, android::base::LogSeverity, const char*,
                                const char*, unsigned int, const char*) {});
    android::base::SetMinimumLogSeverity(android::base::VERBOSE);
}

// Aborts with a message: the fuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char* what) {
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

// A file of this process's own that each input is written to, for readers that take a path.
class ScratchFile {
  public:
    ScratchFile() {
        char pattern[] = "/tmp/vesk-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) Fail("cannot make a scratch file");
        close(fd);
        path_ = pattern;
    }
    ~ScratchFile() { unlink(path_.c_str()); }

    const char* Write(const uint8_t* data, size_t size) {
        const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) Fail("cannot open the scratch file");
        size_t written = 0;
        while (written < size) {
            const ssize_t n = write(fd, data + written, size - written);
            if (n <= 0) Fail("cannot write the scratch file");
            written += static_cast<size_t>(n);
        }
        close(fd);
        return path_.c_str();
    }

  private:
    std::string path_;
};

}  // namespace vesk_fuzz
