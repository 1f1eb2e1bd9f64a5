#include "MetricMaskParser.h"

#include <unordered_map>

#include "MaskFileReader.h"
#include "MaskText.h"

namespace quelt_modem {
namespace dovrin {

bool ParseMetricMask(std::string_view text, MetricMaskContent* content, MaskProblems* problems) {
    const size_t problems_before = problems->count();
    MetricMaskContent result;
    std::unordered_map<std::string, size_t> line_of_name;
    std::unordered_map<uint32_t, size_t> line_of_group_id;
    std::vector<bool> extended_seen(kExMetricIdentifierCount, false);
    std::vector<bool> internal_seen(kExMetricIdentifierCount, false);

    for (const MaskLine& line : SplitMaskText(text, problems)) {
        const std::vector<std::string_view>& tokens = line.tokens;
        if (tokens[0] == "extended" || tokens[0] == "internal") {
            const bool internal = tokens[0] == "internal";
            if (tokens.size() < 2) {
                problems->add(line.number,
                              std::string(tokens[0]) + " needs at least one metric identifier");
                continue;
            }
            ParseMaskIdentifierList(
                    tokens, 1, kMaxExMetricIdentifier,
                    internal ? "internal extended metric identifier" : "extended metric identifier",
                    line.number, internal ? &result.internal : &result.extended,
                    internal ? &internal_seen : &extended_seen, problems);
            continue;
        }
        if (tokens[0] != "group") {
            problems->add(line.number, "unknown entry " + QuoteToken(tokens[0]) +
                                               "; expected group, extended or internal");
            continue;
        }

        if (tokens.size() < 3) {
            problems->add(line.number,
                          "a group needs a name and an identifier: group NAME "
                          "IDENTIFIER METRIC...");
            continue;
        }
        std::string why;
        if (!IsValidMaskName(tokens[1], &why)) {
            problems->add(line.number, why);
            continue;
        }
        std::string name(tokens[1]);
        uint32_t id = 0;
        const IdentifierParse parsed =
                ParseMaskIdentifier(tokens[2], kMaxMetricGroupIdentifier, &id);
        if (parsed != IdentifierParse::kOk) {
            problems->add(line.number, DescribeBadIdentifier("group identifier", tokens[2], parsed,
                                                             kMaxMetricGroupIdentifier));
            continue;
        }
        const auto previous = line_of_name.find(name);
        if (previous != line_of_name.end()) {
            problems->add(line.number, "metric group " + name + " is listed twice (first on line " +
                                               std::to_string(previous->second) + ")");
            continue;
        }
        const auto previous_id = line_of_group_id.find(id);
        if (previous_id != line_of_group_id.end()) {
            problems->add(line.number, "group identifier " + std::to_string(id) + " of " + name +
                                               " is already used on line " +
                                               std::to_string(previous_id->second));
            continue;
        }
        if (result.groups.size() == kMaxMetricGroups) {
            problems->add(line.number,
                          "more than " + std::to_string(kMaxMetricGroups) + " metric groups");
            continue;
        }
        MetricGroup group{name, static_cast<uint16_t>(id), {}, line.number};
        std::vector<bool> seen(kMetricIdentifierCount, false);
        if (!ParseMaskIdentifierList(tokens, 3, kMaxMetricIdentifier, "metric identifier",
                                     line.number, &group.metrics, &seen, problems)) {
            continue;
        }
        line_of_name.emplace(std::move(name), line.number);
        line_of_group_id.emplace(id, line.number);
        result.groups.push_back(std::move(group));
    }

    if (problems->count() != problems_before) return false;
    *content = std::move(result);
    return true;
}

bool LoadMetricMask(const char* path, MetricMaskContent* content, MaskProblems* problems) {
    std::string text;
    return ReadMaskFile(path, &text, problems) && ParseMetricMask(text, content, problems);
}

}  // namespace dovrin
}  // namespace quelt_modem
