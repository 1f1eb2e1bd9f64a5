// The metric file: metric groups with their identifiers and the metrics they select, and the
// extended and internal extended metrics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DmSelectFrames.h"
#include "IdentifierSet.h"
#include "MaskListSyntax.h"
#include "MaskProblems.h"

namespace quelt_modem {
namespace dovrin {

constexpr uint32_t kMaxMetricGroupIdentifier = 0xFFFF;
constexpr uint32_t kMaxMetricIdentifier = kMetricIdentifierCount - 1;
constexpr uint32_t kMaxExMetricIdentifier = kExMetricIdentifierCount - 1;
// Each group costs one request; this bounds what one file can make the service send.
constexpr size_t kMaxMetricGroups = 1024;

// What a parse makes of the entries. The parser checks each line on its own; the builder checks
// what depends on the lines before it, reports it, and keeps the entries it wants. A builder may
// stop keeping entries once the file has a problem, but keeps checking for the count.
class MetricMaskBuilder {
  public:
    virtual ~MetricMaskBuilder() = default;
    // Before a group's metrics are read: reports a name or a group identifier listed before, or
    // a group past the limit of kMaxMetricGroups, and returns false; then the line's metrics are
    // not read.
    virtual bool CheckGroup(std::string_view name, uint16_t id, size_t line,
                            MaskProblems* problems) = 0;
    // After CheckGroup let a group in: its line failed later (its metrics), so it is not a group.
    virtual void AbandonGroup() {}
    // A group whose line was well formed, with the metrics it selects.
    virtual void AddGroup(std::string_view name, uint16_t id, const IdentifierSet& metrics,
                          size_t line) = 0;
    // At the end of the file: the extended and internal extended metrics, null when the file
    // lists none of them.
    virtual void SetExtended(const IdentifierSet* extended, const IdentifierSet* internal) = 0;
};

// Parses the text of a metric file into builder, reporting every problem. True when there was
// none.
// kMessages: whether the parse's own problems get their messages (see ProblemMessages).
template <ProblemMessages kMessages>
bool ParseMetricMaskText(std::string_view text, MetricMaskBuilder* builder, MaskProblems* problems);

struct MetricGroup {
    std::string name;
    uint16_t id;
    std::vector<uint16_t> metrics;  // in ascending order
    size_t line;
};

struct MetricMaskContent {
    std::vector<MetricGroup> groups;  // in file order
    std::vector<uint16_t> extended;   // in ascending order
    std::vector<uint16_t> internal;   // in ascending order
};

// Parses the text of a metric file, with a message for every problem (for the mask checker).
// The result is usable only when there was no problem.
bool ParseMetricMask(std::string_view text, MetricMaskContent* content, MaskProblems* problems);

// Reads the file (see ReadMaskFile) and parses it.
bool LoadMetricMask(const char* path, MetricMaskContent* content, MaskProblems* problems);

}  // namespace dovrin
}  // namespace quelt_modem
