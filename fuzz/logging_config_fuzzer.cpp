// The logging configuration parser on arbitrary text.
#include <LoggingConfig.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"

using quelt_modem::dovrin::LoggingConfig;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk_fuzz::QuietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<LoggingConfig> config = LoggingConfig::Create(text);
    if (config == nullptr) return 0;
    // A kept record holds only values the parser admits.
    if (config->logging_index < -1 || config->logging_index > 3) {
        vesk_fuzz::Fail("logging_index outside -1..3");
    }
    // Reading stops at the first NUL: what follows it never matters.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        const std::unique_ptr<LoggingConfig> before = LoggingConfig::Create(text.substr(0, nul));
        if (before == nullptr || before->logging_index != config->logging_index ||
            before->log_count != config->log_count || before->log_path != config->log_path ||
            before->enable_exmetric != config->enable_exmetric ||
            before->enable_exmetric_internal != config->enable_exmetric_internal) {
            vesk_fuzz::Fail("text after a NUL changed the record");
        }
    }
    return 0;
}
