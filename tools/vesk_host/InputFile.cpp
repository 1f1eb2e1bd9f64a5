#include "InputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "RegularFileReader.h"

namespace vesk_host {
namespace {

using quelt_modem::dovrin::NotRegularFileKind;
using quelt_modem::dovrin::RegularFileFacts;
using quelt_modem::dovrin::SymbolicLinks;

// "PATH: a FIFO, not a regular file" and the like.
std::string NotRegular(const std::string& path, const char* kind) {
    return path + ": " + kind + ", not a regular file";
}

}  // namespace

bool ReadRegularFile(const std::string& path, size_t limit, std::string* text, std::string* error) {
    RegularFileFacts facts;
    if (quelt_modem::dovrin::ReadRegularFile(path.c_str(), limit, SymbolicLinks::kFollow, text,
                                             &facts)) {
        return true;
    }
    const int failure = errno;
    const bool refused = facts.step == RegularFileFacts::Step::kRefuse;
    const char* kind = refused ? NotRegularFileKind(facts.mode) : nullptr;
    if (failure == EFBIG) {  // as stat said, or grown while it was read
        *error = path + ": larger than " + std::to_string(limit) + " bytes";
    } else if (kind != nullptr) {
        *error = NotRegular(path, kind);
    } else {
        *error = path + ": " + strerror(failure);
    }
    return false;
}

bool CheckRegularFile(const std::string& path, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;
    const char* kind = NotRegularFileKind(st.st_mode);
    if (kind == nullptr) return true;
    *error = NotRegular(path, kind);
    return false;
}

}  // namespace vesk_host
