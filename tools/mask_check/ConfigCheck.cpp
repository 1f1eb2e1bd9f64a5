#include "ConfigCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

namespace quelt_modem {
namespace dovrin {
namespace {

constexpr std::string_view kExMetric = "--enable_exmetric";
constexpr std::string_view kExMetricInternal = "--enable_exmetric_internal";
constexpr std::string_view kFlags[] = {kExMetric, kExMetricInternal};
constexpr std::string_view kValueOptions[] = {"-i", "-n", "-o"};

using Word = quelt_modem::dovrin::LoggingConfigWord;

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// The 1-based number of the first word that follows a line break on a later line, or 0 when the
// text is one line (line breaks only at its end).
size_t SecondLineWord(const std::vector<Word>& words) {
    bool after_break = false;
    for (size_t i = 0; i < words.size(); ++i) {
        for (char c : words[i].raw) {
            if (IsLineBreak(c)) {
                after_break = true;
            } else if (after_break) {
                return i + 1;
            }
        }
    }
    return 0;
}

// A line break between two parts of the word: two lines were joined into it.
bool JoinsLines(std::string_view raw) {
    const size_t first = raw.find_first_not_of("\r\n");
    if (first == std::string_view::npos) return false;
    const size_t brk = raw.find_first_of("\r\n", first);
    return brk != std::string_view::npos &&
           raw.find_first_not_of("\r\n", brk) != std::string_view::npos;
}

bool IsLineBreaksOnly(std::string_view raw) {
    return !raw.empty() && raw.find_first_not_of("\r\n") == std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

bool IsKnownOption(std::string_view word) {
    return std::find(std::begin(kFlags), std::end(kFlags), word) != std::end(kFlags) ||
           std::find(std::begin(kValueOptions), std::end(kValueOptions), word) !=
                   std::end(kValueOptions);
}

size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min(
                    {row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string Quote(std::string_view word) {
    return QuoteConfigWord(word);
}

// "\"-n10\" (word 3)"
std::string Named(const std::vector<Word>& words, size_t index) {
    return Quote(words[index].text) + " (word " + std::to_string(index + 1) + ")";
}

// What white space other than the space character does in a word, or nothing.
std::string WhiteSpaceNote(std::string_view word) {
    if (Contains(word, "\t")) return "a tab does not separate words, only a space does";
    if (Contains(word, "\v") || Contains(word, "\f")) {
        return "only the space character separates words";
    }
    return "";
}

void Append(std::string* message, const std::string& note) {
    if (!note.empty()) *message += "; " + note;
}

// The number conversion of "-i" and "-n", with the reason of a failure.
enum class NumberResult { kOk, kNoNumber, kTrailing, kOutOfRange };

struct Number {
    NumberResult result = NumberResult::kNoNumber;
    long long value = 0;    // what was converted (kOk, kOutOfRange unless it overflowed)
    bool overflow = false;  // beyond 64 bits
    size_t stop = 0;        // where the conversion stopped, as an index into the value
    bool hex = false;
};

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

Number ConvertNumber(const std::string& value, int64_t min, int64_t max) {
    Number number;
    const char* const begin = value.c_str();
    const char* start = begin;
    while (IsSpace(*start)) ++start;
    number.hex = start[0] == '0' && (start[1] == 'x' || start[1] == 'X');
    const int saved = errno;
    errno = 0;
    char* end = nullptr;
    number.value = strtoll(start, &end, number.hex ? 16 : 10);
    const int error = errno;
    errno = saved;
    number.stop = static_cast<size_t>(end - begin);
    if (error != 0) {
        number.result = NumberResult::kOutOfRange;
        number.overflow = true;
    } else if (end == start) {
        number.result = NumberResult::kNoNumber;
    } else if (number.stop != value.size()) {
        number.result = NumberResult::kTrailing;
    } else if (number.value < min || number.value > max) {
        number.result = NumberResult::kOutOfRange;
    } else {
        number.result = NumberResult::kOk;
    }
    return number;
}

// Why a value of "-i" or "-n" does not convert, with what was expected.
std::string DescribeBadNumber(const std::vector<Word>& words, size_t value_index,
                              const std::string& option, const Number& number, int64_t min,
                              int64_t max) {
    const Word& value = words[value_index];
    const std::string expected =
            "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    std::string message = Named(words, value_index) + ", the value of " + option + ", ";
    switch (number.result) {
        case NumberResult::kNoNumber: {
            if (value.text.empty()) {
                message += "is empty: " + expected;
                if (IsLineBreaksOnly(value.raw)) {
                    Append(&message, "a space before the line end leaves an empty word");
                }
                return message;
            }
            message += "is not a number: " + expected;
            break;
        }
        case NumberResult::kTrailing: {
            const std::string rest = value.text.substr(number.stop);
            const size_t digits = value.text.find_first_not_of(" \t\n\v\f\r");
            const std::string_view lead = std::string_view(value.text).substr(digits);
            if (number.hex && number.stop == digits + 1) {
                message += "has no hexadecimal digit after its 0x: " + expected;
            } else if ((lead.substr(0, 3) == "-0x" || lead.substr(0, 3) == "-0X" ||
                        lead.substr(0, 3) == "+0x" || lead.substr(0, 3) == "+0X")) {
                message += "is not a number: a sign cannot stand before 0x; " + expected;
            } else {
                message += "has " + Quote(rest) + " after its number: " + expected +
                           " and nothing after it";
            }
            if (rest.find_first_not_of(" \t\n\v\f\r") == std::string::npos) {
                Append(&message, WhiteSpaceNote(rest));
            }
            break;
        }
        case NumberResult::kOutOfRange: {
            message += "is out of range: " + expected;
            const size_t digits = value.text.find_first_not_of(" \t\n\v\f\r+-");
            if (!number.hex && !number.overflow && digits != std::string::npos &&
                value.text[digits] == '0' && number.stop > digits + 1) {
                Append(&message, "a leading zero does not make a number octal: " +
                                         Quote(value.text) + " is " + std::to_string(number.value));
            } else if (number.hex && !number.overflow) {
                Append(&message, Quote(value.text) + " is " + std::to_string(number.value));
            }
            break;
        }
        case NumberResult::kOk:
            break;
    }
    if (JoinsLines(value.raw)) {
        Append(&message,
               "it holds a line break, so two lines were joined into this word: the "
               "configuration is one line");
    }
    if (IsKnownOption(value.text)) {
        Append(&message, option + " takes the next word as its value, even an option");
    }
    return message;
}

// For an option word longer than two characters: how it was probably meant.
std::string GuessLongShortOption(std::string_view word) {
    for (std::string_view flag : kFlags) {
        if (word.size() + 1 == flag.size() && flag.substr(1) == word) {
            return "did you mean " + Quote(flag) +
                   "? A word with one hyphen is read as an "
                   "option with a value";
        }
    }
    for (std::string_view option : kValueOptions) {
        if (word.substr(0, 2) != option) continue;
        std::string_view rest = word.substr(2);
        while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        if (option != "-o") {
            const Number number =
                    ConvertNumber(std::string(rest), std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<int64_t>::max());
            if (number.result != NumberResult::kOk) break;
        }
        std::string note = "write " + Quote(std::string(option) + " " + std::string(rest)) +
                           ", with a space between the option and its value";
        Append(&note, WhiteSpaceNote(word));
        return note;
    }
    return WhiteSpaceNote(word);
}

// For an unknown long option: the known flag it is closest to, or the list of flags.
std::string GuessFlag(const Word& word) {
    for (std::string_view flag : kFlags) {
        if (word.text.size() > flag.size() && word.text.compare(0, flag.size(), flag) == 0 &&
            word.text[flag.size()] == '=') {
            return "a flag takes no value: write " + Quote(flag) + " alone";
        }
    }
    if (JoinsLines(word.raw)) {
        return "it holds a line break, so two lines were joined into this word: put the options "
               "on one line, separated by spaces";
    }
    std::string_view best;
    size_t best_distance = std::numeric_limits<size_t>::max();
    for (std::string_view flag : kFlags) {
        const size_t distance = EditDistance(word.text, flag);
        if (distance < best_distance) {
            best = flag;
            best_distance = distance;
        }
    }
    std::string note;
    if (best_distance <= std::max<size_t>(3, best.size() / 3)) {
        note = "did you mean " + Quote(best) + "?";
    } else {
        note = "the known flags are " + Quote(kExMetric) + " and " + Quote(kExMetricInternal);
    }
    Append(&note, WhiteSpaceNote(word.text));
    return note;
}

// For a two-character short option that is not known (or a lone hyphen).
std::string GuessShortOption(std::string_view word) {
    for (std::string_view option : kValueOptions) {
        if (word.size() == 2 && word[0] == '-' && (word[1] | 0x20) == option[1]) {
            return "did you mean " + Quote(option) + "?";
        }
        if (word.size() == 2 && word[1] == '-' && word[0] == option[1]) {
            return "did you mean " + Quote(option) + "?";
        }
    }
    return "the options with a value are -i, -n and -o";
}

// Why a value was swallowed: note what it would have been.
std::string SwallowNote(const Word& value) {
    if (IsKnownOption(value.text) || Contains(value.text, "--")) {
        return "so " + Quote(value.text) + " is not read as an option";
    }
    return "";
}

class Walk {
  public:
    explicit Walk(std::string_view text) : text_(text) {}

    ConfigDiagnosis Run() {
        const size_t nul = text_.find('\0');
        if (nul != std::string_view::npos) {
            const size_t ignored = text_.size() - nul - 1;
            Warn(0, "a NUL byte at byte " + std::to_string(nul + 1) + " ends the configuration" +
                            (ignored == 0 ? std::string()
                                          : "; the " + std::to_string(ignored) +
                                                    (ignored == 1 ? " byte" : " bytes") +
                                                    " after it are ignored"));
            text_ = text_.substr(0, nul);
        }
        words_ = quelt_modem::dovrin::SplitLoggingConfigWords(text_);
        second_line_ = SecondLineWord(words_);
        if (words_.size() < 2) return TooFewWords();
        NoteIgnoredOptionLikeWords();

        size_t first_index = 0, first_count = 0, first_path = 0, first_flag[2] = {0, 0};
        for (size_t i = 2; i < words_.size(); ++i) {
            const Word& word = words_[i];
            if (Contains(word.text, "--")) {
                const int flag = word.text == kExMetric           ? 0
                                 : word.text == kExMetricInternal ? 1
                                                                  : -1;
                if (flag < 0) {
                    Warn(i + 1, Named(words_, i) +
                                        " is not a known option and is ignored: " + GuessFlag(word));
                } else {
                    if (first_flag[flag] != 0) {
                        Warn(i + 1, Named(words_, i) + " is given again (first as word " +
                                            std::to_string(first_flag[flag]) +
                                            "); it changes nothing");
                    } else {
                        first_flag[flag] = i + 1;
                    }
                    (flag == 0 ? diagnosis_.config.enable_exmetric
                               : diagnosis_.config.enable_exmetric_internal) = true;
                }
                previous_ = Previous::kFlag;
                continue;
            }
            if (!Contains(word.text, "-")) return Neither(i);
            if (i + 1 >= words_.size()) return LastWord(i);
            const Word& value = words_[i + 1];
            if (word.text.size() > 2) {
                std::string message = Named(words_, i) +
                                      " is not an option (an option word is two characters), "
                                      "so it and the word after it, " +
                                      Named(words_, i + 1) + ", are ignored";
                Append(&message, GuessLongShortOption(word.text));
                Append(&message, SwallowNote(value));
                Warn(i + 1, message);
                previous_ = Previous::kSkippedPair;
            } else if (word.text == "-i") {
                const Number number = ConvertNumber(value.text, 0, 3);
                if (number.result != NumberResult::kOk) {
                    return Reject(i + 2, DescribeBadNumber(words_, i + 1, "-i", number, 0, 3));
                }
                Again("-i", i, &first_index, std::to_string(number.value));
                diagnosis_.config.logging_index = static_cast<int32_t>(number.value);
                NoteOddNumber("-i", i + 1);
                previous_ = Previous::kNumber;
            } else if (word.text == "-n") {
                constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
                constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
                const Number number = ConvertNumber(value.text, kMin, kMax);
                if (number.result != NumberResult::kOk) {
                    return Reject(i + 2, DescribeBadNumber(words_, i + 1, "-n", number, kMin, kMax));
                }
                Again("-n", i, &first_count, std::to_string(number.value));
                diagnosis_.config.log_count = static_cast<int32_t>(number.value);
                NoteOddNumber("-n", i + 1);
                previous_ = Previous::kNumber;
            } else if (word.text == "-o") {
                Again("-o", i, &first_path, Quote(value.text));
                diagnosis_.config.log_path = value.text;
                NotePath(i);
                previous_ = Previous::kPath;
            } else {
                std::string message = Named(words_, i) +
                                      " is not a known option, so it and the word after it, " +
                                      Named(words_, i + 1) + ", are ignored";
                Append(&message, GuessShortOption(word.text));
                Append(&message, SwallowNote(value));
                Warn(i + 1, message);
                previous_ = Previous::kSkippedPair;
            }
            ++i;
        }
        const bool joined = std::any_of(
                diagnosis_.warnings.begin(), diagnosis_.warnings.end(),
                [](const ConfigFinding& w) { return Contains(w.message, "lines were joined"); });
        if (second_line_ != 0 && !joined) {
            Warn(second_line_, "the configuration holds a second line, from word " +
                                       std::to_string(second_line_) +
                                       " on; it is read as one line with its line breaks removed");
        }
        diagnosis_.accepted = true;
        return std::move(diagnosis_);
    }

  private:
    // What the word before the current one was, to explain a word left without an option.
    enum class Previous { kNone, kFlag, kSkippedPair, kNumber, kPath };

    void Warn(size_t word, std::string message) {
        diagnosis_.warnings.push_back({word, std::move(message)});
    }

    ConfigDiagnosis Reject(size_t word, std::string message) {
        if (second_line_ != 0 && word >= second_line_ && !Contains(message, "lines were joined")) {
            Append(&message, "the configuration holds a second line, from word " +
                                     std::to_string(second_line_) +
                                     " on, and is read as one line with its line breaks removed");
        }
        diagnosis_.accepted = false;
        diagnosis_.problem = {word, std::move(message)};
        diagnosis_.config = LoggingConfig();
        return std::move(diagnosis_);
    }

    ConfigDiagnosis TooFewWords() {
        const std::string need =
                "the configuration is one line of at least two words, which are not read "
                "(for example \"vesk_logging start\"), then the options";
        if (text_.empty()) return Reject(0, "is empty: " + need);
        if (words_.empty()) return Reject(0, "holds no word: " + need);
        std::string message = "holds only one word, " + Named(words_, 0) + ": " + need;
        Append(&message, WhiteSpaceNote(words_[0].text));
        return Reject(1, message);
    }

    // The first two words are never read; a known option there is lost.
    void NoteIgnoredOptionLikeWords() {
        for (size_t i = 0; i < 2; ++i) {
            if (IsKnownOption(words_[i].text)) {
                Warn(i + 1, Named(words_, i) +
                                    " is not read: the first two words are never read as "
                                    "options; put two words such as \"vesk_logging start\" "
                                    "before the options");
            }
        }
    }

    ConfigDiagnosis Neither(size_t i) {
        const Word& word = words_[i];
        std::string message;
        if (word.text.empty()) {
            message = "word " + std::to_string(i + 1) +
                      " is empty, which is neither an option nor a value: a space before a "
                      "line break leaves an empty word; remove the space before the line end";
            return Reject(i + 1, message);
        }
        message = Named(words_, i) + " is neither an option nor the value of one";
        if (i == 2 && (Contains(words_[0].text, "-") || Contains(words_[1].text, "-"))) {
            Append(&message, "the first two words are never read as options, so " +
                                     Named(words_, Contains(words_[1].text, "-") ? 1 : 0) +
                                     " is not an option here; put two words such as "
                                     "\"vesk_logging start\" before the options");
        } else if (previous_ == Previous::kFlag) {
            Append(&message, Named(words_, i - 1) + " is a flag and takes no value");
        } else if (previous_ == Previous::kSkippedPair) {
            Append(&message, Named(words_, i - 2) + " is not an option, so it took " +
                                     Named(words_, i - 1) + " as its value");
        } else if (previous_ == Previous::kPath) {
            Append(&message, "-o takes one word as its value (" + Named(words_, i - 1) +
                                     "): a path cannot hold a space");
        } else if (previous_ == Previous::kNumber) {
            Append(&message, words_[i - 2].text + " takes one word as its value (" +
                                     Named(words_, i - 1) + ")");
        }
        Append(&message, WhiteSpaceNote(word.text));
        if (JoinsLines(word.raw)) {
            Append(&message, "it holds a line break, so two lines were joined into this word");
        }
        return Reject(i + 1, message);
    }

    ConfigDiagnosis LastWord(size_t i) {
        std::string message =
                Named(words_, i) + " is the last word, but an option needs a value after it";
        if (words_[i].text.size() > 2) Append(&message, GuessLongShortOption(words_[i].text));
        return Reject(i + 1, message);
    }

    // An option given again: the last value wins.
    void Again(const char* option, size_t i, size_t* first, const std::string& value) {
        if (*first != 0) {
            Warn(i + 1, std::string(option) + " (word " + std::to_string(i + 1) +
                                ") is given again (first as word " + std::to_string(*first) +
                                "); the last one wins: " + value);
        } else {
            *first = i + 1;
        }
    }

    void NoteOddNumber(const char* option, size_t value_index) {
        const Word& value = words_[value_index];
        if (value.text.find_first_of("\t\v\f") != std::string::npos) {
            Warn(value_index + 1,
                 Named(words_, value_index) + ", the value of " + option +
                         ", holds white space that is skipped: " + WhiteSpaceNote(value.text));
        }
    }

    void NotePath(size_t i) {
        const Word& value = words_[i + 1];
        if (value.text.empty()) {
            Warn(i + 2, "-o (word " + std::to_string(i + 1) + ") takes an empty word " + "(word " +
                                std::to_string(i + 2) +
                                ") as its value, so the output directory is empty" +
                                (IsLineBreaksOnly(value.raw)
                                         ? ": a space before the line end leaves an empty word"
                                         : ""));
            return;
        }
        if (value.text[0] == '-') {
            std::string message = "-o (word " + std::to_string(i + 1) + ") takes the next word, " +
                                  Named(words_, i + 1) + ", as the output directory";
            Append(&message, SwallowNote(value));
            Warn(i + 2, message);
        }
        const bool control = std::any_of(value.text.begin(), value.text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        });
        if (control) {
            std::string message =
                    "the output directory " + Named(words_, i + 1) + " holds a control character";
            Append(&message, WhiteSpaceNote(value.text));
            Warn(i + 2, message);
        }
    }

    std::string_view text_;
    std::vector<Word> words_;
    size_t second_line_ = 0;
    Previous previous_ = Previous::kNone;
    ConfigDiagnosis diagnosis_;
};

}  // namespace

std::string QuoteConfigWord(std::string_view word) {
    std::string quoted = "\"";
    for (char c : word) {
        switch (c) {
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char hex[8];
                    snprintf(hex, sizeof(hex), "\\x%02x", static_cast<unsigned char>(c));
                    quoted += hex;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

ConfigDiagnosis DiagnoseLoggingConfig(std::string_view text) {
    return Walk(text).Run();
}

}  // namespace dovrin
}  // namespace quelt_modem
