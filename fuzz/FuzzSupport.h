// What every fuzzer shares: quiet logging and a scratch file for the parsers that take a path.
#pragma once

#include <android-base/file.h>
#include <android-base/logging.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

// A file of this process's own that each input is written to, for readers that take a path. It
// lies in the system's temporary folder (TMPDIR, or /data/local/tmp on a device) and is removed
// with the object.
class ScratchFile {
  public:
    const char* Write(const uint8_t* data, size_t size) {
        if (ftruncate(file_.fd, 0) != 0 || lseek(file_.fd, 0, SEEK_SET) != 0 ||
            !android::base::WriteFully(file_.fd, data, size)) {
            Fail("cannot write the scratch file");
        }
        return file_.path;
    }

  private:
    TemporaryFile file_;
};

// The process's scratch file, made on first use and removed when the fuzzer exits.
inline ScratchFile& Scratch() {
    static ScratchFile file;
    return file;
}

}  // namespace vesk_fuzz
