#include "LoggingConfig.h"

#include <android-base/logging.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace quelt_modem::dovrin {
namespace {

constexpr int64_t kMinLoggingIndex = 0;
constexpr int64_t kMaxLoggingIndex = 3;

// The words up to the first NUL, as the parser reads them.
std::vector<std::string> SplitIntoArguments(std::string_view text) {
    std::vector<std::string> arguments;
    for (LoggingConfigWord& word : SplitLoggingConfigWords(text.substr(0, text.find('\0')))) {
        arguments.push_back(std::move(word.text));
    }
    return arguments;
}

bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Converts the whole of `value` into *out when it lies in [min, max]. On failure *out is left
// alone and errno holds the reason: strtoll's own, EINVAL for no digits or trailing characters,
// ERANGE for a value outside the field's range.
bool ConvertNumber(const std::string& value, int64_t min, int64_t max, int32_t* out) {
    const char* start = value.c_str();
    const char* const finish = value.c_str() + value.size();
    while (IsWhiteSpace(*start)) ++start;
    // A leading zero does not mean octal: people write "08" and mean eight.
    const int base = (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) ? 16 : 10;
    errno = 0;
    char* end = nullptr;
    const long long parsed = strtoll(start, &end, base);
    if (errno != 0) return false;
    if (end == start || end != finish) {
        errno = EINVAL;
        return false;
    }
    if (parsed < min || parsed > max) {
        errno = ERANGE;
        return false;
    }
    *out = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace

std::vector<LoggingConfigWord> SplitLoggingConfigWords(std::string_view text) {
    std::vector<LoggingConfigWord> words;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t space = std::min(text.find(' ', start), text.size());
        if (space > start) {
            LoggingConfigWord word;
            word.raw = text.substr(start, space - start);
            for (char c : word.raw) {
                if (c != '\r' && c != '\n') word.text += c;
            }
            words.push_back(std::move(word));
        }
        start = space + 1;
    }
    return words;
}

std::unique_ptr<LoggingConfig> LoggingConfig::Create(std::string_view text) {
    LOG(INFO) << "Creating new LoggingConfig instance.";
    LoggingConfig config;
    const std::vector<std::string> arguments = SplitIntoArguments(text);
    if (arguments.size() < 2) return nullptr;

    // The first two words name the program and its mode; they are never interpreted.
    for (size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.find("--") != std::string::npos) {
            if (argument == "--enable_exmetric") {
                config.enable_exmetric = true;
            } else if (argument == "--enable_exmetric_internal") {
                config.enable_exmetric_internal = true;
            } else {
                LOG(INFO) << "Did not recognize: " << argument;
            }
            continue;
        }
        if (argument.find('-') == std::string::npos) {
            LOG(ERROR) << "Failed to parse modem logging command. Argument is neither a short "
                          "option nor long option.";
            return nullptr;
        }
        // A short option always takes the next word as its value, whatever it holds.
        if (i + 1 >= arguments.size()) return nullptr;
        const std::string& value = arguments[++i];
        if (argument.size() > 2) {
            LOG(ERROR) << "Short argument size is too big: " << argument.size()
                       << ". Will ignore pair: <" << argument << ", " << value << ">.";
        } else if (argument == "-i") {
            if (!ConvertNumber(value, kMinLoggingIndex, kMaxLoggingIndex, &config.logging_index)) {
                const int error = errno;
                LOG(ERROR) << "Could not parse logging_index with error: " << strerror(error)
                           << ". Please choose an integer value in [" << kMinLoggingIndex << ", "
                           << kMaxLoggingIndex << "].";
                return nullptr;
            }
            LOG(INFO) << "Set default mask to: " << config.logging_index;
        } else if (argument == "-o") {
            config.log_path = value;
            LOG(INFO) << "Set modem logging output directory to: " << config.log_path;
        } else if (argument == "-n") {
            if (!ConvertNumber(value, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max(), &config.log_count)) {
                const int error = errno;
                LOG(ERROR) << "Could not parse log_count with error: " << strerror(error);
                return nullptr;
            }
            LOG(INFO) << "Set log count to: " << config.log_count;
        } else {
            LOG(ERROR) << "Short argument not recognized.";
        }
    }
    return std::make_unique<LoggingConfig>(std::move(config));
}

}  // namespace quelt_modem::dovrin
