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

// Parses the text of a trace mask file. Every problem is reported; the result is usable only
// when none was.
bool ParseTraceMask(std::string_view text, TraceMaskContent* content, MaskProblems* problems);

// Reads the file (see ReadMaskFile) and parses it.
bool LoadTraceMask(const char* path, TraceMaskContent* content, MaskProblems* problems);

}  // namespace dovrin
}  // namespace quelt_modem
