#include "TraceMaskParser.h"

#include <unordered_map>

#include "MaskFileReader.h"
#include "MaskText.h"

namespace quelt_modem {
namespace dovrin {
namespace {

constexpr std::string_view kTraceStart = "trace_start";

}  // namespace

bool ParseTraceMask(std::string_view text, TraceMaskContent* content, MaskProblems* problems) {
    const size_t problems_before = problems->count();
    TraceMaskContent result;
    size_t trace_start_line = 0;
    std::unordered_map<std::string, size_t> line_of_name;
    std::vector<size_t> line_of_id(kTraceIdentifierCount, 0);

    for (const MaskLine& line : SplitMaskText(text, problems)) {
        const std::vector<std::string_view>& tokens = line.tokens;
        if (tokens[0] == kTraceStart) {
            if (trace_start_line != 0) {
                problems->add(line.number, "trace_start is set twice (first on line " +
                                                   std::to_string(trace_start_line) + ")");
                continue;
            }
            if (tokens.size() != 2 || (tokens[1] != "immediate" && tokens[1] != "deferred")) {
                problems->add(line.number, "trace_start takes one word: immediate or deferred");
                continue;
            }
            trace_start_line = line.number;
            result.trace_start_flag = tokens[1] == "immediate";
            continue;
        }

        if (tokens.size() != 3) {
            problems->add(line.number, "expected a trace group as NAME IDENTIFIER on|off, found " +
                                               std::to_string(tokens.size()) +
                                               (tokens.size() == 1 ? " word" : " words"));
            continue;
        }
        std::string why;
        if (!IsValidMaskName(tokens[0], &why)) {
            problems->add(line.number, why);
            continue;
        }
        std::string name(tokens[0]);
        uint32_t id = 0;
        const IdentifierParse parsed = ParseMaskIdentifier(tokens[1], kMaxTraceIdentifier, &id);
        if (parsed != IdentifierParse::kOk) {
            problems->add(line.number, DescribeBadIdentifier("trace identifier", tokens[1], parsed,
                                                             kMaxTraceIdentifier));
            continue;
        }
        if (tokens[2] != "on" && tokens[2] != "off") {
            problems->add(line.number,
                          "state " + QuoteToken(tokens[2]) + " of " + name + " is not on or off");
            continue;
        }
        const auto previous = line_of_name.find(name);
        if (previous != line_of_name.end()) {
            problems->add(line.number, "trace group " + name + " is listed twice (first on line " +
                                               std::to_string(previous->second) + ")");
            continue;
        }
        if (line_of_id[id] != 0) {
            problems->add(line.number, "trace identifier " + std::to_string(id) + " of " + name +
                                               " is already used on line " +
                                               std::to_string(line_of_id[id]));
            continue;
        }
        line_of_name.emplace(name, line.number);
        line_of_id[id] = line.number;
        result.groups.push_back(
                {std::move(name), static_cast<uint16_t>(id), tokens[2] == "on", line.number});
    }

    if (problems->count() != problems_before) return false;
    *content = std::move(result);
    return true;
}

bool LoadTraceMask(const char* path, TraceMaskContent* content, MaskProblems* problems) {
    std::string text;
    return ReadMaskFile(path, &text, problems) && ParseTraceMask(text, content, problems);
}

}  // namespace dovrin
}  // namespace quelt_modem
