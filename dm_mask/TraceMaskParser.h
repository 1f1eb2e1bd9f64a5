// The trace mask file: trace groups with their identifiers and states, and the trace start mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DmSelectFrames.h"
#include "MaskProblems.h"

namespace quelt_modem {
namespace dovrin {

constexpr uint32_t kMaxTraceIdentifier = kTraceIdentifierCount - 1;

// A trace group line whose own line is well formed, as the parse hands it to AddGroups.
struct TraceGroupLine {
    std::string_view name;
    uint16_t id;
    bool enabled;
    size_t line;
};

// What a parse makes of the entries. The parser checks each line on its own; the builder checks
// what depends on the lines before it (a name or an identifier listed twice), reports it, and
// keeps the entries it wants. A builder may stop keeping entries once problems is not empty (the
// file will be refused), but keeps checking for the count of problems.
class TraceMaskBuilder {
  public:
    virtual ~TraceMaskBuilder() = default;
    // "trace_start immediate" (true) or "trace_start deferred" (false), once at most.
    virtual void SetTraceStart(bool immediate) = 0;
    // The trace group of line `line`, whose own line is well formed.
    virtual void AddGroup(std::string_view name, uint16_t id, bool enabled, size_t line,
                          MaskProblems* problems) = 0;
    // The groups of count consecutive lines of the file, at most kMaxBatch: what AddGroup does
    // with each in turn, up to the one
    // whose problem fills problems, as the parse reads no line past that. A builder may take
    // them together, to start each group's work before the one before it is done.
    static constexpr size_t kMaxBatch = 16;
    virtual void AddGroups(const TraceGroupLine* groups, size_t count, MaskProblems* problems) {
        for (size_t i = 0; i < count && !problems->full(); ++i) {
            AddGroup(groups[i].name, groups[i].id, groups[i].enabled, groups[i].line, problems);
        }
    }
};

// Parses the text of a trace mask file into builder, reporting every problem. True when there
// was none.
// kMessages: whether the parse's own problems get their messages (see ProblemMessages).
template <ProblemMessages kMessages>
bool ParseTraceMaskText(std::string_view text, TraceMaskBuilder* builder, MaskProblems* problems);

struct TraceGroup {
    std::string name;
    uint16_t id;
    bool enabled;
    size_t line;
};

struct TraceMaskContent {
    // "trace_start immediate": true; "trace_start deferred" or no such line: false.
    bool trace_start_flag = false;
    std::vector<TraceGroup> groups;  // in file order
};

// Parses the text of a trace mask file, with a message for every problem (for the mask
// checker). The result is usable only when there was no problem.
bool ParseTraceMask(std::string_view text, TraceMaskContent* content, MaskProblems* problems);

// Reads the file (see ReadMaskFile) and parses it.
bool LoadTraceMask(const char* path, TraceMaskContent* content, MaskProblems* problems);

}  // namespace dovrin
}  // namespace quelt_modem
