#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk_host {

std::string NotRegularFileKind(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "";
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
        default:
            return "not a file";
    }
}

bool ReadRegularFile(const std::string& path, size_t limit, std::string* text, std::string* error) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    const std::string kind = NotRegularFileKind(st.st_mode);
    if (!kind.empty()) {
        *error = path + ": " + kind + ", not a regular file";
        close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        *error = path + ": larger than " + std::to_string(limit) + " bytes";
        close(fd);
        return false;
    }
    text->clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = path + ": " + strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
        if (text->size() > limit) {  // it grew while being read
            *error = path + ": larger than " + std::to_string(limit) + " bytes";
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

bool CheckRegularFile(const std::string& path, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;
    const std::string kind = NotRegularFileKind(st.st_mode);
    if (kind.empty()) return true;
    *error = path + ": " + kind + ", not a regular file";
    return false;
}

}  // namespace vesk_host
