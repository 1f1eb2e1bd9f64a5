// Explains a logging configuration text: why the parser rejects it, naming the word at fault and
// what was expected, and what it accepts but ignores or reads in a way the writer may not mean.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "LoggingConfig.h"

namespace quelt_modem {
namespace dovrin {

struct ConfigFinding {
    size_t word = 0;  // 1-based number of the word concerned; 0 for the text as a whole
    std::string message;
};

struct ConfigDiagnosis {
    // The parser's verdict, reached by the same walk over the same words.
    bool accepted = false;
    // The record the parser builds; meaningful only when accepted.
    LoggingConfig config;
    // Why the text is rejected; meaningful only when not accepted.
    ConfigFinding problem;
    // What is accepted but skipped, overridden or taken as a value, in the order of the text.
    std::vector<ConfigFinding> warnings;
};

// Walks the text as LoggingConfig::Create does (words split at spaces, line breaks removed,
// reading stopped at a NUL) and says what it finds. Writes no log line.
ConfigDiagnosis DiagnoseLoggingConfig(std::string_view text);

// A word between double quotes, with tab, CR, LF, quote, backslash and other control bytes
// written as escapes, so that what does not show on a terminal shows in a message.
std::string QuoteConfigWord(std::string_view word);

}  // namespace dovrin
}  // namespace quelt_modem
