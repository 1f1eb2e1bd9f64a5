#include "LoggingConfigFile.h"

#include <cerrno>

namespace quelt_modem {
namespace dovrin {

bool ReadLoggingConfigFile(const std::string& path, std::string* text, RegularFileFacts* facts) {
    // Cut at its NUL, the path would name another file.
    if (path.find('\0') != std::string::npos) {
        if (facts != nullptr) *facts = RegularFileFacts();
        errno = EINVAL;
        return false;
    }
    return ReadRegularFile(path.c_str(), kMaxLoggingConfigFileSize, SymbolicLinks::kRefuse, text,
                           facts);
}

}  // namespace dovrin
}  // namespace quelt_modem
