// Reading a file someone named, whole: only a small regular file is read, and a FIFO or a device
// is refused from what the path says, before it is opened, so that it can never block the caller
// or act on being opened. The mask library, the configuration reader and the tools all read the
// files they are given through this one reader.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace quelt_modem {
namespace dovrin {

// The text of a file, in memory that starts on a cache line and is not cleared before a read
// fills it: what the readers of large files read into. On some processors the kernel's copy of
// a file into memory runs several times slower when the destination lies 16 bytes off a 32-byte
// boundary, as the heap's blocks may (docs/performance.md); and clearing the memory first, as a
// string must, writes the whole file's size once more for nothing.
class FileText {
  public:
    FileText() = default;
    FileText(FileText&& other) noexcept { *this = std::move(other); }
    FileText& operator=(FileText&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    const char* data() const { return data_ != nullptr ? data_.get() : ""; }
    char* data() { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    operator std::string_view() const { return std::string_view(data(), size_); }

    // Makes the text size bytes long: the bytes it had stay (up to size), the others are
    // unspecified until written.
    void Resize(size_t size);

  private:
    static constexpr std::align_val_t kAlignment{64};
    struct Free {
        void operator()(char* p) const { ::operator delete(p, kAlignment); }
    };
    std::unique_ptr<char, Free> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Reads fd from where it stands to its end into *text, retrying reads that a signal interrupted.
// More than limit bytes fail with EFBIG. expected_size, when known (what fstat said), sizes the
// buffer at once: a file of that size is read with one allocation; a larger one is read on.
// On failure *text is untouched, false is returned and errno says why.
bool ReadToLimit(int fd, size_t limit, std::string* text, size_t expected_size = 0);
bool ReadToLimit(int fd, size_t limit, FileText* text, size_t expected_size = 0);

// Whether the path's last component may be a symbolic link. Files that a client names with the
// daemon's rights are read only as themselves; a file that a person names on a command line is
// read through links, as any tool would.
enum class SymbolicLinks { kRefuse, kFollow };

// What ReadRegularFile saw of the file, so that a caller can say why it was refused without
// looking at the path a second time (the path may name something else by then).
struct RegularFileFacts {
    // The step where the reader stopped.
    enum class Step {
        kLook,    // lstat (stat when following links) failed; mode and size are 0
        kRefuse,  // what a look said was refused (see ReadRegularFile), at the path or of the
                  // open file; mode and size are what that look said
        kOpen,    // open failed; mode and size are what the first look said
        kCheck,   // fstat of the open file failed; mode and size are what the first look said
        kRead,    // a read failed, or there was more than the limit (EFBIG: the file grew);
                  // mode and size are what fstat said of the open file
        kDone,    // the file was read; mode and size are what fstat said of the open file
    };
    Step step = Step::kLook;
    mode_t mode = 0;  // file type and permissions, as st_mode
    off_t size = 0;   // bytes, as st_size; 0 for the kernel's own files whatever they hold
};

// Reads the file at path whole into *text, at most limit bytes. The path is looked at first, and
// anything but a regular file of at most limit bytes is refused without being opened. It is then
// opened without blocking (and, with SymbolicLinks::kRefuse, without following a link), and the
// open file is read if it too is a regular file within the limit: a file renamed over the path
// between the look and the open is read, the new one, as the writer who renamed it meant. On
// failure *text is untouched, false is returned, errno says why and *facts (when given) what was
// seen:
//   ELOOP   the path names a symbolic link (SymbolicLinks::kRefuse);
//   EISDIR  the path names a directory;
//   EINVAL  the path names a FIFO, device or socket;
//   EFBIG   the file is larger than limit, or grew past it while it was read;
//   EFAULT  path is null;
//   otherwise what lstat (stat), open, fstat or read reported (ENOENT, EACCES, ...).
// Keeps no state, so any thread may call it.
bool ReadRegularFile(const char* path, size_t limit, SymbolicLinks links, std::string* text,
                     RegularFileFacts* facts = nullptr);
bool ReadRegularFile(const char* path, size_t limit, SymbolicLinks links, FileText* text,
                     RegularFileFacts* facts = nullptr);

// The kind of a file that is not a regular file, as a phrase: "a directory", "a FIFO",
// "a character device", "a block device", "a socket", "a symbolic link" ("a file of an unknown
// kind" for a type Linux does not have); null for a regular file. The one copy of these names,
// so that every message says them alike.
const char* NotRegularFileKind(mode_t mode);

}  // namespace dovrin
}  // namespace quelt_modem
