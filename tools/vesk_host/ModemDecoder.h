// The simulated modem's reading of a raw request: what the DMD mode command or the DM frame
// says, or why it is malformed. It reads only the bytes and the integer pair, so it checks the
// library rather than repeating it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace vesk_host {

enum class RequestKind {
    kMalformed,
    kDmdMode,                          // bare 4-byte mode word, pair (0, 0)
    kLoggingSetup,                     // command 0x00
    kDmStop,                           // command 0x02, pair (1, 0)
    kUpdatePeriod,                     // command 0x06
    kTraceSelection,                   // command 0x30
    kMetricSelection,                  // command 0x40
    kExtendedMetricSelection,          // command 0x60
    kInternalExtendedMetricSelection,  // command 0x61
    kTraceStart1,                      // command 0x50
    kTraceStart2,                      // command 0x70 or 0x72
    kExtendedMetricSymbols,            // command 0xF0
};

// Every kind, in the order above.
constexpr RequestKind kAllRequestKinds[] = {
        RequestKind::kMalformed,
        RequestKind::kDmdMode,
        RequestKind::kLoggingSetup,
        RequestKind::kDmStop,
        RequestKind::kUpdatePeriod,
        RequestKind::kTraceSelection,
        RequestKind::kMetricSelection,
        RequestKind::kExtendedMetricSelection,
        RequestKind::kInternalExtendedMetricSelection,
        RequestKind::kTraceStart1,
        RequestKind::kTraceStart2,
        RequestKind::kExtendedMetricSymbols,
};

// A short stable label: "dmd-mode", "logging-setup", ..., "malformed".
const char* RequestKindName(RequestKind kind);

struct DecodedRequest {
    RequestKind kind = RequestKind::kMalformed;
    // What the request asks of the modem, or "malformed: " and why.
    std::string meaning;

    bool malformed() const { return kind == RequestKind::kMalformed; }
};

// Decodes one request as the modem receives it. Any bytes are safe to pass. Selection requests
// list the identifiers they select as ranges, at most max_ranges of them (then "...").
DecodedRequest DecodeRequest(int32_t a, int32_t b, const uint8_t* data, size_t size,
                             size_t max_ranges = std::numeric_limits<size_t>::max());

// The integer pair the modem takes these bytes with, judged by their size and command byte:
// (0, 0) for a 4-byte DMD mode command, (1, 0) for the DM stop frame, (0, 1) for anything else.
// For requests captured without their pair.
struct RequestPair {
    int32_t a;
    int32_t b;
};
RequestPair ExpectedPair(const uint8_t* data, size_t size);

}  // namespace vesk_host
