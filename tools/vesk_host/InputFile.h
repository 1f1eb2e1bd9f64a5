// The files vesk-host is given: a scenario, a manifest, the library. Each must be a regular file,
// so that a FIFO or a device named by mistake is refused at once instead of blocking the run or
// reading without end. The user names these files, so symbolic links are followed.
#pragma once

#include <cstddef>
#include <string>

namespace vesk_host {

// Reads the whole regular file at path, at most limit bytes, with the tree's file reader: the
// file is looked at before it is opened, and opened without blocking. False with "PATH: problem"
// in error.
bool ReadRegularFile(const std::string& path, size_t limit, std::string* text, std::string* error);

// True when path names a regular file, or, through symbolic links, one; also when it cannot be
// looked at, so that whoever opens it reports why. False with "PATH: problem" for anything else.
bool CheckRegularFile(const std::string& path, std::string* error);

}  // namespace vesk_host
