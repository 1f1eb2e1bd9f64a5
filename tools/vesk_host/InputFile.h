// The files vesk-host is given: a scenario, a manifest, the library. Each must be a regular file,
// so that a FIFO or a device named by mistake is refused at once instead of blocking the run or
// reading without end.
#pragma once

#include <cstddef>
#include <string>

namespace vesk_host {

// "a directory", "a FIFO", ... for a file type that is not a regular file; empty for one.
std::string NotRegularFileKind(unsigned mode);

// Reads the whole regular file at path, at most limit bytes. The file is opened without
// blocking and looked at before anything is read. False with "PATH: problem" in error.
bool ReadRegularFile(const std::string& path, size_t limit, std::string* text, std::string* error);

// True when path names a regular file, or, through symbolic links, one; also when it cannot be
// looked at, so that whoever opens it reports why. False with "PATH: problem" for anything else.
bool CheckRegularFile(const std::string& path, std::string* error);

}  // namespace vesk_host
