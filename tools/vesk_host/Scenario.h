// The scenario language of vesk-host: one step a line, parsed whole before anything runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_host {

enum class StepKind {
    kRegister,  // register NAME
    kRelease,   // release NAME
    kCallback,  // callback NAME
    kNotify,    // notify NAME A B HEX
    kApply,     // apply MASK METRIC CONFIG
    kStart,     // start
    kStop,      // stop
    kDump,      // dump TEXT
};

// A signed decimal 32-bit integer, or 0x hexadecimal up to 0xffffffff taken as its 32-bit
// pattern.
bool ParseInt32(const std::string& word, int32_t* out);

// The step word as written in a scenario ("register", "apply", ...).
const char* StepWord(StepKind kind);

struct Step {
    StepKind kind;
    size_t line;                   // 1-based line of the scenario
    std::string text;              // the step as written, comments and line end removed
    std::string name;              // register, release, callback, notify
    int32_t a = 0;                 // notify
    int32_t b = 0;                 // notify
    std::vector<uint8_t> payload;  // notify
    // apply, exactly as written; the runner resolves relative paths.
    std::string mask_path;
    std::string metric_path;
    std::string config_path;
    std::string dump_text;  // dump: the rest of the line, possibly empty
};

struct ScenarioParse {
    std::vector<Step> steps;
    std::string error;  // "FILE:LINE: message" when the scenario is unusable, else empty

    bool ok() const { return error.empty(); }
};

// The longest service name a scenario may use: the library tells names apart by this many
// characters, so longer ones could name one service twice.
constexpr size_t kMaxServiceNameLength = 128;

// The most distinct service names one scenario may register: the simulated modem tells the
// services apart by giving each its own request handler, and has this many.
constexpr size_t kMaxServices = 32;

// Parses a whole scenario. file_name only labels the error. The first problem ends the parse,
// and then no step is returned. Also rejected: release or notify of a name that is not
// registered at that point of the scenario (a daemon can only release or notify through a
// handle it holds), and more than kMaxServices distinct registered names.
ScenarioParse ParseScenario(std::string_view text, const std::string& file_name);

}  // namespace vesk_host
