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

}  // namespace vesk_host
