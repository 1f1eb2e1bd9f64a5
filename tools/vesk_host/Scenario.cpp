/*
 * Turns scenario text into a list of steps, or into one error that names the file and line.
 * Parser::Run cuts the text into lines, ParseLine splits a line into its step word and arguments
 * by the table kSteps, and Fill converts the arguments for that kind of step. The parser also
 * follows which names are registered from line to line, so a release or notify that comes too
 * early is refused before anything runs. The first error drops the steps already read.
 */
#include "Scenario.h"

#include <ToolText.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace vesk_host {
namespace {

using vesk_tools::IsBlank;
using vesk_tools::ParseHex;
using vesk_tools::SplitBlankWords;

// arguments is the exact number of words Fill may index, and it also shapes the error message, so
// it must change together with usage and Fill.
struct StepSyntax {
    const char* word;
    StepKind kind;
    size_t arguments;
    const char* usage;
};

// dump takes the rest of the line, so its count is not checked.
constexpr StepSyntax kSteps[] = {
        {"register", StepKind::kRegister, 1, "NAME"},
        {"release", StepKind::kRelease, 1, "NAME"},
        {"callback", StepKind::kCallback, 1, "NAME"},
        {"notify", StepKind::kNotify, 4, "NAME A B HEX"},
        {"apply", StepKind::kApply, 3, "MASK METRIC CONFIG"},
        {"start", StepKind::kStart, 0, ""},
        {"stop", StepKind::kStop, 0, ""},
        {"dump", StepKind::kDump, 0, "TEXT"},
};

// Every byte outside comments must be printable ASCII, a tab, or part of UTF-8 text.
bool IsControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

std::string Quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Good for one run: the two name sets are filled as the lines go by and are not reset. The file
// name is held by reference and must outlive the parser.
class Parser {
  public:
    explicit Parser(const std::string& file_name) : file_name_(file_name) {}

    ScenarioParse Run(std::string_view text) {
        ScenarioParse result;
        size_t line_number = 0;
        size_t begin = 0;
        // Text that ends in a newline gives no extra empty line, and a last line without one is
        // still read: end is then the text's size, and begin moves past it.
        while (begin < text.size()) {
            ++line_number;
            size_t end = text.find('\n', begin);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(begin, end - begin);
            // Without this, a dump line from a file with CRLF line ends would be refused for its
            // carriage return.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            begin = end + 1;

            std::string error;
            Step step;
            if (!ParseLine(line, line_number, &step, &error)) {
                if (error.empty()) continue;  // blank or comment
                result.error = file_name_ + ":" + std::to_string(line_number) + ": " + error;
                result.steps.clear();  // a scenario runs whole or not at all
                return result;
            }
            result.steps.push_back(std::move(step));
        }
        return result;
    }

  private:
    // True with a step; false with an error, or with none for a line without a step.
    bool ParseLine(std::string_view line, size_t line_number, Step* step, std::string* error) {
        // This comes before the comment test, so a NUL is refused even inside a comment, where
        // other control characters pass.
        if (line.find('\0') != std::string_view::npos) {
            *error = "a NUL byte; a scenario is text";
            return false;
        }
        size_t pos = 0;
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        line.remove_prefix(pos);
        if (line.empty() || line[0] == '#') return false;

        // The step word, then its words up to a word that starts a comment; dump keeps the
        // rest of the line as its text, '#' included.
        size_t word_end = 0;
        while (word_end < line.size() && !IsBlank(line[word_end])) ++word_end;
        const std::string word(line.substr(0, word_end));
        const StepSyntax* syntax = nullptr;
        for (const StepSyntax& candidate : kSteps) {
            if (word == candidate.word) syntax = &candidate;
        }
        std::string_view rest = line.substr(word_end);
        while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);

        std::string_view content = line;  // what the step's text shows
        if (syntax == nullptr || syntax->kind != StepKind::kDump) {
            const size_t comment = FindComment(line);
            content = line.substr(0, comment);
            while (!content.empty() && IsBlank(content.back())) content.remove_suffix(1);
        }
        // Checked before the unknown-step message below quotes the word, so that message cannot
        // repeat a raw control character; its code is printed here instead.
        for (unsigned char c : content) {
            if (IsControl(c)) {
                char code[8];
                snprintf(code, sizeof(code), "0x%02x", c);
                *error = std::string("a control character (") + code + ") outside a comment";
                return false;
            }
        }
        if (syntax == nullptr) {
            *error = "unknown step " + Quote(word) +
                     " (steps: register, release, callback, notify, apply, start, stop, dump)";
            return false;
        }

        step->kind = syntax->kind;
        step->line = line_number;
        step->text = std::string(content);
        if (syntax->kind == StepKind::kDump) {
            step->dump_text = std::string(rest);
            return true;
        }

        std::vector<std::string> args;
        // content is never shorter than the word: a comment starts only at the line's beginning,
        // which was ruled out above, or after a blank. For "start #x" content is "start" and no
        // arguments are left.
        for (std::string_view arg : SplitBlankWords(content.substr(word_end))) {
            args.emplace_back(arg);
        }
        if (args.size() != syntax->arguments) {
            *error = Quote(syntax->word) +
                     (syntax->arguments == 0
                              ? std::string(" takes no words after it")
                              : " takes " + std::string(syntax->usage) + " (" +
                                        std::to_string(syntax->arguments) +
                                        (syntax->arguments == 1 ? " word)" : " words)")) +
                     ", found " + std::to_string(args.size());
            return false;
        }
        return Fill(*syntax, args, step, error);
    }

    // Where a comment starts: at a word that begins with '#'.
    static size_t FindComment(std::string_view line) {
        // A '#' inside a word is ordinary text: "register a#b" registers a#b, while "register a
        // #b" registers a. Without a comment the result is the line's length, so the caller's
        // substr keeps it all.
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) return i;
        }
        return line.size();
    }

    // size() counts bytes, so a letter outside ASCII takes more than one of the 128. The message
    // shows just the first 16 bytes of a name that is too long.
    bool CheckName(const std::string& name, std::string* error) {
        if (name.size() > kMaxServiceNameLength) {
            *error = "service name " + Quote(name.substr(0, 16)) + "... is " +
                     std::to_string(name.size()) + " characters long; at most " +
                     std::to_string(kMaxServiceNameLength) + " count";
            return false;
        }
        return true;
    }

    bool CheckRegistered(const char* word, const std::string& name, std::string* error) {
        if (registered_.count(name) != 0) return true;
        *error = std::string(word) + " " + Quote(name) +
                 ": no service of that name is registered at this point of the scenario";
        return false;
    }

    // Expects as many args as the table row demands. They are checked from left to right, so the
    // leftmost bad word is the one reported.
    bool Fill(const StepSyntax& syntax, const std::vector<std::string>& args, Step* step,
              std::string* error) {
        switch (syntax.kind) {
            case StepKind::kRegister:
                step->name = args[0];
                if (!CheckName(step->name, error)) return false;
                // Both are sets, so registering a name twice counts once. A release takes the name
                // out of registered_ but not out of names_, so registering it again uses up no
                // further place.
                registered_.insert(step->name);
                names_.insert(step->name);
                // The name is already in the set here: the 32nd distinct name passes and the 33rd
                // is refused.
                if (names_.size() > kMaxServices) {
                    *error = "more than " + std::to_string(kMaxServices) +
                             " service names registered in one scenario";
                    return false;
                }
                return true;
            case StepKind::kRelease:
                step->name = args[0];
                if (!CheckName(step->name, error)) return false;
                if (!CheckRegistered("release", step->name, error)) return false;
                registered_.erase(step->name);
                return true;
            case StepKind::kCallback:
                step->name = args[0];
                // There is no check that the name is registered: a callback on an absent service
                // is a step that may run, and the runner reports its failure.
                return CheckName(step->name, error);
            case StepKind::kNotify: {
                step->name = args[0];
                if (!CheckName(step->name, error)) return false;
                if (!CheckRegistered("notify", step->name, error)) return false;
                if (!ParseInt32(args[1], &step->a)) {
                    *error = "notify: A " + Quote(args[1]) + " is not a 32-bit integer";
                    return false;
                }
                if (!ParseInt32(args[2], &step->b)) {
                    *error = "notify: B " + Quote(args[2]) + " is not a 32-bit integer";
                    return false;
                }
                const std::string hex_error = ParseHex(args[3], &step->payload);
                if (!hex_error.empty()) {
                    *error = "notify: " + hex_error;
                    return false;
                }
                return true;
            }
            case StepKind::kApply:
                step->mask_path = args[0];
                step->metric_path = args[1];
                step->config_path = args[2];
                return true;
            case StepKind::kStart:
            case StepKind::kStop:
            case StepKind::kDump:
                return true;
        }
        return true;
    }

    const std::string& file_name_;
    std::set<std::string> registered_;  // names registered at the current line
    std::set<std::string> names_;       // every name ever registered
};

}  // namespace

// The digits are checked by hand because strtoll would skip leading blanks and stop quietly at the
// first wrong character. 0xffffffff gives -1, while decimal 4294967295 is refused as too large. A
// sign goes with decimal alone, so -0x1 fails at the x.
bool ParseInt32(const std::string& word, int32_t* out) {
    if (word.empty()) return false;
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    size_t start = hex ? 2 : (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (start == word.size()) return false;
    for (size_t i = start; i < word.size(); ++i) {
        const char c = word[i];
        const bool digit = (c >= '0' && c <= '9') ||
                           (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return false;
    }
    // strtoull and strtoll set errno on overflow but do not clear it, so an old value would look
    // like a failure here.
    errno = 0;
    if (hex) {
        const unsigned long long value = strtoull(word.c_str() + 2, nullptr, 16);
        if (errno != 0 || value > UINT32_MAX) return false;
        *out = static_cast<int32_t>(static_cast<uint32_t>(value));
        return true;
    }
    const long long value = strtoll(word.c_str(), nullptr, 10);
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

const char* StepWord(StepKind kind) {
    for (const StepSyntax& syntax : kSteps) {
        if (syntax.kind == kind) return syntax.word;
    }
    return "?";
}

ScenarioParse ParseScenario(std::string_view text, const std::string& file_name) {
    return Parser(file_name).Run(text);
}

}  // namespace vesk_host
