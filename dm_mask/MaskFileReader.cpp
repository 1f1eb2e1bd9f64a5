#include "MaskFileReader.h"

#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quelt_modem {
namespace dovrin {
namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

// "WHAT: the system's text for errno".
void AddSystemError(MaskProblemKind kind, const char* what, MaskProblems* problems) {
    const int error = errno;
    problems->add(0, kind, [&] { return std::string(what) + strerror(error); });
}

// Checks what stat says about the file: a regular file of at most kMaxMaskFileSize bytes.
bool Acceptable(const struct stat& st, MaskProblems* problems) {
    if (S_ISLNK(st.st_mode)) {
        problems->add(0, MaskProblemKind::kSymbolicLink,
                      [] { return "is a symbolic link; mask files are not read through links"; });
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        problems->add(0, MaskProblemKind::kNotRegularFile, [&] {
            return std::string("is ") + KindOf(st.st_mode) + ", not a regular file";
        });
        return false;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kMaxMaskFileSize) {
        problems->add(0, MaskProblemKind::kTooLarge, [&] {
            return "is " + std::to_string(st.st_size) + " bytes, more than the limit of " +
                   std::to_string(kMaxMaskFileSize);
        });
        return false;
    }
    return true;
}

}  // namespace

bool ReadMaskFile(const char* path, std::string* text, MaskProblems* problems) {
    if (path == nullptr) {
        problems->add(0, MaskProblemKind::kNoPath, [] { return "no path given"; });
        return false;
    }
    // Look before opening: opening a FIFO or a device could block or have side effects.
    struct stat st;
    if (lstat(path, &st) != 0) {
        AddSystemError(MaskProblemKind::kCannotOpen, "cannot open: ", problems);
        return false;
    }
    if (!Acceptable(st, problems)) return false;

    // The file may have been swapped since; O_NOFOLLOW and the second look catch that.
    android::base::unique_fd fd(
            open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ELOOP) {
            problems->add(0, MaskProblemKind::kSymbolicLink, [] {
                return "is a symbolic link; mask files are not read through links";
            });
        } else {
            AddSystemError(MaskProblemKind::kCannotOpen, "cannot open: ", problems);
        }
        return false;
    }
    if (fstat(fd.get(), &st) != 0) {
        AddSystemError(MaskProblemKind::kCannotRead, "cannot read: ", problems);
        return false;
    }
    if (!Acceptable(st, problems)) return false;

    // Room for what fstat saw and one byte more, to notice a file that grew meanwhile; a file
    // that grows is read on, up to one byte past the limit.
    std::string content(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t total = 0;
    for (;;) {
        if (total == content.size()) {
            if (total > kMaxMaskFileSize) break;
            content.resize(std::min(content.size() * 2, kMaxMaskFileSize + 1));
        }
        const ssize_t n = read(fd.get(), &content[total], content.size() - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            AddSystemError(MaskProblemKind::kCannotRead, "cannot read: ", problems);
            return false;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    if (total > kMaxMaskFileSize) {
        problems->add(0, MaskProblemKind::kGrewWhileRead, [] {
            return "grew past the limit of " + std::to_string(kMaxMaskFileSize) +
                   " bytes while it was read";
        });
        return false;
    }
    content.resize(total);
    *text = std::move(content);
    return true;
}

}  // namespace dovrin
}  // namespace quelt_modem
