// Reading a logging configuration file: the one way the control service and the tools that check
// configurations take a configuration text from a path.
#pragma once

#include <cstddef>
#include <string>

#include "RegularFileReader.h"

namespace quelt_modem {
namespace dovrin {

// The configuration is one command line; anything larger is not a configuration file.
constexpr size_t kMaxLoggingConfigFileSize = 64 * 1024;

// Reads the configuration file at `path` whole into `*text`. Only a regular file is read, and its
// kind is checked before it is opened, so that a FIFO or device never blocks the caller and a
// symbolic link is never followed. What is read is the file that was opened, so a configuration
// renamed over the path meanwhile is read whole, the new one. On failure `*text` is untouched,
// false is returned, `*facts` (when given) says what the reader saw, and errno says why:
//   ELOOP   the path names a symbolic link;
//   EISDIR  the path names a directory;
//   EINVAL  the path names a FIFO, device or socket, or holds a NUL byte (nothing is looked at);
//   EFBIG   the file is larger than kMaxLoggingConfigFileSize, or grew past it while it was read;
//   otherwise what lstat, open, fstat or read reported (ENOENT, EACCES, ...).
// Keeps no state, so any thread may call it.
bool ReadLoggingConfigFile(const std::string& path, std::string* text,
                           RegularFileFacts* facts = nullptr);

}  // namespace dovrin
}  // namespace quelt_modem
