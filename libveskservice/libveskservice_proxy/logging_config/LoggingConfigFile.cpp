#include "LoggingConfigFile.h"

#include <android-base/macros.h>
#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quelt_modem {
namespace dovrin {
namespace {

// Checks what stat says about the file: a regular file of at most the limit. Sets errno when not.
bool Acceptable(const struct stat& st) {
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
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kMaxLoggingConfigFileSize) {
        errno = EFBIG;
        return false;
    }
    return true;
}

}  // namespace

bool ReadLoggingConfigFile(const std::string& path, std::string* text) {
    // Look before opening: opening a FIFO or a device could block or have side effects.
    struct stat before;
    if (lstat(path.c_str(), &before) != 0) return false;
    if (!Acceptable(before)) return false;

    // The path may have been swapped since: O_NOFOLLOW refuses a link put in its place, and the
    // open file must be the one that was looked at and still be a regular file.
    android::base::unique_fd fd(TEMP_FAILURE_RETRY(
            open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)));
    if (fd.get() < 0) return false;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return false;
    if (!Acceptable(st)) return false;
    if (st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
        errno = EAGAIN;
        return false;
    }

    // Room for what fstat saw and one byte more, to notice a file that grew meanwhile; a file
    // that grows is read on, up to one byte past the limit.
    std::string content(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t total = 0;
    for (;;) {
        if (total == content.size()) {
            if (total > kMaxLoggingConfigFileSize) break;
            content.resize(std::min(content.size() * 2, kMaxLoggingConfigFileSize + 1));
        }
        const ssize_t n =
                TEMP_FAILURE_RETRY(read(fd.get(), &content[total], content.size() - total));
        if (n < 0) return false;
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    if (total > kMaxLoggingConfigFileSize) {
        errno = EFBIG;
        return false;
    }
    content.resize(total);
    *text = std::move(content);
    return true;
}

}  // namespace dovrin
}  // namespace quelt_modem
