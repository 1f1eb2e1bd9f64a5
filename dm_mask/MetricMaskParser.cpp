/*
 * Turns the text of a metric file into groups and two extended metric sets, reporting problems as
 * it goes. A line starting with "g" is first tried in one fast pass; if that refuses it, the
 * general path reads it word by word and reports what is wrong. Both paths hand a group to the
 * builder through CheckGroup and then AddGroup, and the extended sets follow once at the end. One
 * metric set is reused from group to group, so it has to be emptied before each list and copied by
 * a builder that keeps it.
 */
#include "MetricMaskParser.h"

#include <optional>
#include <unordered_map>

#include "DmMaskNameHash.h"
#include "MaskFileReader.h"
#include "MaskLines.h"
#include "MaskMessages.h"

namespace quelt_modem {
namespace dovrin {
namespace {

constexpr IdentifierListKinds kMetricKinds = {
        "metric identifier", MaskProblemKind::kMetricIdentifierNotANumber,
        MaskProblemKind::kMetricIdentifierOutOfRange, MaskProblemKind::kMetricIdentifierTwice};
constexpr IdentifierListKinds kExtendedKinds = {
        "extended metric identifier", MaskProblemKind::kExtendedIdentifierNotANumber,
        MaskProblemKind::kExtendedIdentifierOutOfRange, MaskProblemKind::kExtendedIdentifierTwice};
constexpr IdentifierListKinds kInternalKinds = {
        "internal extended metric identifier", MaskProblemKind::kInternalIdentifierNotANumber,
        MaskProblemKind::kInternalIdentifierOutOfRange, MaskProblemKind::kInternalIdentifierTwice};

// The groups with the lines they came from, for the messages that name the first line.
class ContentBuilder : public MetricMaskBuilder {
  public:
    // The count is taken before the parse, so problems already in the list do not stop groups from
    // being kept.
    ContentBuilder(MetricMaskContent* content, const MaskProblems& problems)
        : content_(content), problems_(problems), problems_before_(problems.count()) {}

    // Only looks and reports, recording nothing: the general path calls it before the metrics are
    // read, and a line that fails there must leave its name and identifier free. The first failed
    // check returns, so a line gets at most one problem here.
    bool CheckGroup(std::string_view name, uint16_t id, size_t line,
                    MaskProblems* problems) override {
        const auto previous = line_of_name_.find(name);
        if (previous != line_of_name_.end()) {
            problems->add(line, MaskProblemKind::kMetricGroupTwice, [&] {
                return "metric group " + std::string(name) + " is listed twice (first on line " +
                       std::to_string(previous->second) + ")";
            });
            return false;
        }
        // Compares numbers, not spelling: after a group with identifier 16, one with 0x10 is
        // refused.
        const auto previous_id = line_of_group_id_.find(id);
        if (previous_id != line_of_group_id_.end()) {
            problems->add(line, MaskProblemKind::kGroupIdentifierTwice, [&] {
                return "group identifier " + std::to_string(id) + " of " + std::string(name) +
                       " is already used on line " + std::to_string(previous_id->second);
            });
            return false;
        }
        // Counts the groups added so far, including those no longer kept after a problem. With
        // 1024 recorded, a new name is refused here, while a repeated one was already reported as
        // listed twice.
        if (line_of_name_.size() == kMaxMetricGroups) {
            problems->add(line, MaskProblemKind::kTooManyGroups, [] {
                return "more than " + std::to_string(kMaxMetricGroups) + " metric groups";
            });
            return false;
        }
        return true;
    }

    // Relies on CheckGroup having passed for the same name and identifier: emplace leaves an
    // existing entry alone, so a duplicate would go unnoticed here.
    void AddGroup(std::string_view name, uint16_t id, const IdentifierSet& metrics,
                  size_t line) override {
        line_of_name_.emplace(name, line);
        line_of_group_id_.emplace(id, line);
        // Once the file has a problem its groups are of no use; only the checks go on.
        if (problems_.count() == problems_before_) {
            // Name and metrics are copied, because name is a view into the text and the caller
            // reuses the set for the next group.
            content_->groups.push_back({std::string(name), id, metrics.ToVector(), line});
        }
    }

    void SetExtended(const IdentifierSet* extended, const IdentifierSet* internal) override {
        if (extended != nullptr) content_->extended = extended->ToVector();
        if (internal != nullptr) content_->internal = internal->ToVector();
    }

  private:
    MetricMaskContent* content_;
    // A reference to the live list, so AddGroup also sees problems that the parser itself reported
    // since construction.
    const MaskProblems& problems_;
    const size_t problems_before_;
    // Views into the text, in a table of the keyed hash: the checker reads hostile files too.
    std::unordered_map<std::string_view, size_t, DmMaskNameHash> line_of_name_;
    std::unordered_map<uint32_t, size_t> line_of_group_id_;
};

// Reads a group line in its plainest form, in one pass: "group", a name, a decimal group
// identifier, and a plain identifier list (TakePlainIdentifierList) into *metrics, up to the line
// feed or the end of the text, with no comment, no carriage return and nothing else. False for
// any other line, with rest as it was and *metrics to be emptied: the general path then reads
// and judges the line, and every line taken here is one it would take as the same group.
bool TakePlainMetricGroup(std::string_view* rest, std::string_view* name, uint32_t* id,
                          IdentifierSet* metrics) {
    static constexpr std::string_view kGroup = "group";
    const char* const start = rest->data();
    const char* const end = start + rest->size();
    // The size must exceed the word's, so that the byte after "group" can be read below.
    if (rest->size() <= kGroup.size() || rest->substr(0, kGroup.size()) != kGroup) return false;
    const char* p = start + kGroup.size();
    if (*p != ' ' && *p != '\t') return false;
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    const auto& classes = kMaskNameClasses.of;
    const char* const name_start = p;
    // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed.
    if (p == end || !(classes[static_cast<unsigned char>(*p)] & kMaskNameStart)) return false;
    ++p;
    p += MaskNameCharsAt(p, end);
    const size_t name_size = static_cast<size_t>(p - name_start);
    if (name_size > kMaxMaskNameLength || p == end || (*p != ' ' && *p != '\t')) return false;
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    // A decimal identifier; "0x" starts a hexadecimal one, left to the general path.
    const char* const digits = p;
    uint32_t value = 0;
    // Five digits cannot overflow value (at most 99999). A sixth digit stops the loop and fails
    // the separator test below, so 000001 is left to the general path.
    while (p != end && static_cast<unsigned>(*p - '0') <= 9 && p - digits < 5) {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    // For example, 70000 is read whole but exceeds 65535, and 0x10 stops at the x after one digit;
    // both are refused here without a report.
    if (p == digits || value > kMaxMetricGroupIdentifier ||
        (p != end && *p != ' ' && *p != '\t' && *p != '\n')) {
        return false;
    }
    if (!TakePlainIdentifierList(&p, end, metrics)) return false;
    // The length leaves out the line feed, as the limit does: 4096 bytes pass, 4097 do not.
    if (static_cast<size_t>(p - start) > kMaxMaskLineLength) return false;
    *name = std::string_view(name_start, name_size);
    *id = value;
    // The only change to rest, so each earlier return leaves the line unread. The extra byte is
    // the line feed, absent on a last line without one.
    rest->remove_prefix(static_cast<size_t>(p - start) + (p != end ? 1 : 0));
    return true;
}

}  // namespace

template <ProblemMessages kMessages>
bool ParseMetricMaskText(std::string_view text, MetricMaskBuilder* builder, MaskProblems* problems) {
    const size_t problems_before = problems->count();
    // Made when the file first needs them: their size is the format's, not the file's.
    std::optional<IdentifierSet> group_metrics;
    // These two live for the whole parse, so several extended lines add to one set and a repeat
    // across lines is found. They are separate, so an identifier may be in both.
    std::optional<IdentifierSet> extended;
    std::optional<IdentifierSet> internal;

    const auto plain = [&](size_t number, std::string_view* rest) {
        if (rest->front() != 'g') return false;
        if (group_metrics) {
            group_metrics->clear();
        } else {
            group_metrics.emplace(kMetricIdentifierCount);
        }
        std::string_view name;
        uint32_t id = 0;
        if (!TakePlainMetricGroup(rest, &name, &id, &*group_metrics)) return false;
        // Here the metrics are already read when the group is checked, so there is nothing to
        // abandon.
        if (builder->CheckGroup(name, static_cast<uint16_t>(id), number, problems)) {
            builder->AddGroup(name, static_cast<uint16_t>(id), *group_metrics, number);
        }
        // True even when CheckGroup refused the group: the line has been reported and rest is
        // already past it.
        return true;
    };
    ForEachMaskEntry<kMessages>(text, problems, plain, [&](size_t number, MaskWords& words) {
        const std::string_view first = words.Next();
        if (first == "extended" || first == "internal") {
            if (words.empty()) {
                AddProblem<kMessages>(
                        problems, number, MaskProblemKind::kNoExtendedIdentifiers, [&] {
                            return std::string(first) + " needs at least one metric identifier";
                        });
                return;
            }
            const bool is_internal = first == "internal";
            std::optional<IdentifierSet>& set = is_internal ? internal : extended;
            if (!set) set.emplace(kExMetricIdentifierCount);
            // The result is not needed: the list reports its own problem, which makes the whole
            // parse return false.
            ParseMaskIdentifierList<kMessages>(words, is_internal ? kInternalKinds : kExtendedKinds,
                                               number, &*set, problems);
            return;
        }
        if (first != "group") {
            AddProblem<kMessages>(problems, number, MaskProblemKind::kUnknownEntry, [&] {
                return "unknown entry " + QuoteToken(first) +
                       "; expected group, extended or internal";
            });
            return;
        }

        const std::string_view name = words.Next();
        const std::string_view id_text = words.Next();
        // Testing the identifier covers a missing name too, since words are taken in order.
        if (id_text.empty()) {
            AddProblem<kMessages>(problems, number, MaskProblemKind::kBadMetricGroup, [] {
                return "a group needs a name and an identifier: group NAME IDENTIFIER METRIC...";
            });
            return;
        }
        if (!IsValidMaskName(name)) {
            AddProblem<kMessages>(problems, number, MaskProblemKind::kBadName,
                                  [&] { return DescribeBadName(name); });
            return;
        }
        uint32_t id = 0;
        const IdentifierParse parsed = ParseMaskIdentifier(id_text, kMaxMetricGroupIdentifier, &id);
        if (parsed != IdentifierParse::kOk) {
            AddProblem<kMessages>(problems, number,
                                  parsed == IdentifierParse::kOutOfRange
                                          ? MaskProblemKind::kGroupIdentifierOutOfRange
                                          : MaskProblemKind::kGroupIdentifierNotANumber,
                                  [&] {
                                      return DescribeBadIdentifier("group identifier", id_text,
                                                                   parsed,
                                                                   kMaxMetricGroupIdentifier);
                                  });
            return;
        }
        if (!builder->CheckGroup(name, static_cast<uint16_t>(id), number, problems)) return;
        // Emptied again because a refused plain attempt may have left identifiers behind. In
        // "group core 5 1 2 # x", a leftover 1 would be reported as listed twice.
        if (group_metrics) {
            group_metrics->clear();
        } else {
            group_metrics.emplace(kMetricIdentifierCount);
        }
        if (!ParseMaskIdentifierList<kMessages>(words, kMetricKinds, number, &*group_metrics,
                                                problems)) {
            // AddGroup is skipped, so ContentBuilder records neither name nor identifier and a
            // later line may use them.
            builder->AbandonGroup();
            return;
        }
        builder->AddGroup(name, static_cast<uint16_t>(id), *group_metrics, number);
    });

    // Called even after problems. The pointers are to locals of this call, so a builder must copy
    // what it keeps.
    builder->SetExtended(extended ? &*extended : nullptr, internal ? &*internal : nullptr);
    return problems->count() == problems_before;
}

// The template's body is in this source file, so other files can link only to the forms
// instantiated here.
template bool ParseMetricMaskText<ProblemMessages::kMade>(std::string_view, MetricMaskBuilder*,
                                                          MaskProblems*);
template bool ParseMetricMaskText<ProblemMessages::kNone>(std::string_view, MetricMaskBuilder*,
                                                          MaskProblems*);

bool ParseMetricMask(std::string_view text, MetricMaskContent* content, MaskProblems* problems) {
    MetricMaskContent result;
    ContentBuilder builder(&result, *problems);
    // On failure *content stays as it was, as the groups were built in a local result.
    if (!ParseMetricMaskText<ProblemMessages::kMade>(text, &builder, problems)) return false;
    *content = std::move(result);
    return true;
}

bool LoadMetricMask(const char* path, MetricMaskContent* content, MaskProblems* problems) {
    FileText text;
    // The text outlives the parse, as the builder's name views need; the finished content owns its
    // strings.
    return ReadMaskFile(path, &text, problems) && ParseMetricMask(text, content, problems);
}

}  // namespace dovrin
}  // namespace quelt_modem
