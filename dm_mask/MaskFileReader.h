// Reads a mask file whole, refusing anything that is not a small regular file.
#pragma once

#include <cstddef>
#include <string>

#include "MaskProblems.h"
#include "RegularFileReader.h"

namespace quelt_modem {
namespace dovrin {

// Largest mask or metric file accepted, in bytes.
constexpr size_t kMaxMaskFileSize = 1024 * 1024;

// Reads the file at path into *text. A missing or unreadable file, a symbolic link (as the last
// component of the path), anything but a regular file, and a file larger than
// kMaxMaskFileSize are refused with one problem, and nothing is read from them; so is a file
// that grows past the limit while it is read. A file renamed over the path while it is read is
// read, the new one. The library's own parses read into a FileText, whose memory starts on a
// cache line, which makes the kernel's copy of a large file several times faster on some
// processors; the checker reads into a string.
bool ReadMaskFile(const char* path, std::string* text, MaskProblems* problems);
bool ReadMaskFile(const char* path, FileText* text, MaskProblems* problems);

}  // namespace dovrin
}  // namespace quelt_modem
