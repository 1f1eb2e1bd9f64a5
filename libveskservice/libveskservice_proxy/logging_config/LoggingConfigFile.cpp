#include "LoggingConfigFile.h"

namespace quelt_modem {
namespace dovrin {

bool ReadLoggingConfigFile(const std::string& path, std::string* text, RegularFileFacts* facts) {
    return ReadRegularFile(path.c_str(), kMaxLoggingConfigFileSize, SymbolicLinks::kRefuse, text,
                           facts);
}

}  // namespace dovrin
}  // namespace quelt_modem
