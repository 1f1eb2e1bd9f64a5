// The logging configuration: what one configuration text asks of the modem logging service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quelt_modem::dovrin {

struct LoggingConfig {
    bool enable_exmetric = false;
    bool enable_exmetric_internal = false;
    // 0..3 names one of the vendor default masks; any other value, -1 included, names none.
    int32_t logging_index = -1;
    int32_t log_count = 20;
    // The modem logging output directory, exactly as written; never validated.
    std::string log_path;

    // Parses a configuration text: one command line whose first two words are ignored and whose
    // remaining words are options. Reading stops at the first NUL. Returns nothing when the text
    // is rejected; the reasons go to the log. Keeps no state, so any thread may call it.
    __attribute__((visibility("default"))) static std::unique_ptr<LoggingConfig> Create(
            std::string_view text);
};

}  // namespace quelt_modem::dovrin
