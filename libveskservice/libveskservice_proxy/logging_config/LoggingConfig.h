// The logging configuration: what one configuration text asks of the modem logging service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// One word of a configuration text: a piece between single spaces that is not empty.
struct LoggingConfigWord {
    std::string_view raw;  // as it stands in the text, line breaks included
    std::string text;      // what the parser reads: the piece without its CR and LF bytes
};

// The words of a configuration text, split as the parser splits it: at every space, empty pieces
// dropped, then line breaks removed, so that a piece made only of line breaks (a final line break
// after a trailing space) stays, as an empty word. Tabs and other white space are parts of words.
// The text is taken whole; the views point into it.
std::vector<LoggingConfigWord> SplitLoggingConfigWords(std::string_view text);

}  // namespace quelt_modem::dovrin
