#include "RegularFileReader.h"

#include <android-base/macros.h>
#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quelt_modem {
namespace dovrin {
namespace {

// Checks what stat says about the file: a regular file of at most limit bytes. Sets errno when
// not.
bool Acceptable(const struct stat& st, size_t limit) {
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (st.st_size < 0 || static_cast<uintmax_t>(st.st_size) > limit) {
        errno = EFBIG;
        return false;
    }
    return true;
}

void Note(RegularFileFacts* facts, RegularFileFacts::Step step, const struct stat* st) {
    if (facts == nullptr) return;
    facts->step = step;
    if (st != nullptr) {
        facts->mode = st->st_mode;
        facts->size = st->st_size;
    }
}

// A string's new bytes are zeros (it has no other way); a FileText's are left until read.
void SizeTo(std::string* text, size_t size) {
    text->resize(size);
}
void SizeTo(FileText* text, size_t size) {
    text->Resize(size);
}

template <typename Text>
bool ReadInto(int fd, size_t limit, Text* text, size_t expected_size) {
    // One byte past the limit is room enough to see that there is more.
    const size_t most = limit < SIZE_MAX ? limit + 1 : limit;
    // Room for what is expected and one byte more, so that the end is seen without another
    // allocation; what keeps coming is read on, the buffer doubling, up to the limit.
    Text content;
    SizeTo(&content, std::min(expected_size, limit) + 1);
    size_t total = 0;
    for (;;) {
        if (total == content.size()) {
            if (total >= most) break;
            // Past a small start (the kernel's own files say they are empty), grow in pages.
            SizeTo(&content, std::min(std::max(content.size() * 2, size_t{4096}), most));
        }
        const ssize_t n =
                TEMP_FAILURE_RETRY(read(fd, content.data() + total, content.size() - total));
        if (n < 0) return false;
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    if (total > limit) {
        errno = EFBIG;
        return false;
    }
    SizeTo(&content, total);
    *text = std::move(content);
    return true;
}

template <typename Text>
bool ReadFile(const char* path, size_t limit, SymbolicLinks links, Text* text,
              RegularFileFacts* facts) {
    using Step = RegularFileFacts::Step;
    if (facts != nullptr) *facts = RegularFileFacts();
    if (path == nullptr) {
        errno = EFAULT;
        return false;
    }
    const bool follow = links == SymbolicLinks::kFollow;

    // Look before opening: opening a FIFO or a device could block or have side effects.
    struct stat before;
    if ((follow ? stat(path, &before) : lstat(path, &before)) != 0) return false;
    if (!Acceptable(before, limit)) {
        Note(facts, Step::kRefuse, &before);
        return false;
    }

    // The path may name another file by now: a writer renames a new file over the old one to
    // update it. O_NOFOLLOW refuses a link put in its place and O_NONBLOCK keeps a FIFO from
    // blocking the open; what is read is the file that was opened, if it too is acceptable.
    Note(facts, Step::kOpen, &before);
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
    android::base::unique_fd fd(TEMP_FAILURE_RETRY(open(path, flags)));
    if (fd.get() < 0) return false;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        Note(facts, Step::kCheck, nullptr);
        return false;
    }
    if (!Acceptable(st, limit)) {
        Note(facts, Step::kRefuse, &st);
        return false;
    }

    Note(facts, Step::kRead, &st);
    if (!ReadInto(fd.get(), limit, text, static_cast<size_t>(st.st_size))) return false;
    Note(facts, Step::kDone, nullptr);
    return true;
}

}  // namespace

void FileText::Resize(size_t size) {
    if (size > capacity_) {
        std::unique_ptr<char, Free> grown(static_cast<char*>(::operator new(size, kAlignment)));
        if (size_ != 0) memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = size;
    }
    size_ = size;
}

bool ReadToLimit(int fd, size_t limit, std::string* text, size_t expected_size) {
    return ReadInto(fd, limit, text, expected_size);
}

bool ReadToLimit(int fd, size_t limit, FileText* text, size_t expected_size) {
    return ReadInto(fd, limit, text, expected_size);
}

bool ReadRegularFile(const char* path, size_t limit, SymbolicLinks links, std::string* text,
                     RegularFileFacts* facts) {
    return ReadFile(path, limit, links, text, facts);
}

bool ReadRegularFile(const char* path, size_t limit, SymbolicLinks links, FileText* text,
                     RegularFileFacts* facts) {
    return ReadFile(path, limit, links, text, facts);
}

const char* NotRegularFileKind(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return nullptr;
        case S_IFDIR:
            return "a directory";
        case S_IFIFO:
            return "a FIFO";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFSOCK:
            return "a socket";
        case S_IFLNK:
            return "a symbolic link";
        default:
            return "a file of an unknown kind";
    }
}

}  // namespace dovrin
}  // namespace quelt_modem
