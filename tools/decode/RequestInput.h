// The lines vesk-decode reads: a DM request as hex, optionally after its integer pair
// ("0,1: 7f12..."), one JSON event of vesk-host --json, or a line of captured log output whose
// message is a daemon's request line. Text to request, no I/O.
//
// A daemon logs each raw request it receives as one message, in one of three forms:
//   request N (SIZE bytes) A,B: HEX                    the whole request
//   request N (SIZE bytes, part K of PARTS) A,B: HEX   one of the lines a long request is split
//                                                      over, in order, each with its next bytes
//   request N (SIZE bytes, cut to KEPT) A,B: HEX       the first KEPT bytes of a request too long
//                                                      to log whole
// N counts the requests the daemon's process received, from 1; the parts of a request share
// it. HEX is lowercase or uppercase digits, two a byte, nothing between them ("1 byte" for one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_decode {

struct RequestLine {
    enum class Type {
        kNothing,  // blank, a comment, or a JSON event that is not a request
        kRequest,
        kError,
    };
    Type type = Type::kNothing;

    bool has_pair = false;  // the line gave the integer pair
    int32_t a = 0;
    int32_t b = 0;
    std::string service;  // JSON: the service the request reached
    std::vector<uint8_t> bytes;
    std::string error;  // kError: what is wrong with the line

    // A daemon's request line in a log.
    bool logged = false;
    struct Logged {
        std::string process;  // the process id, when the log format gives one
        uint64_t number = 0;  // N
        uint32_t size = 0;    // SIZE: the whole request's
        uint32_t part = 0;    // K of PARTS; both 0 for a line that is not a part
        uint32_t parts = 0;
        bool cut = false;  // the daemon logged only the first KEPT bytes
        uint32_t kept = 0;
        // The line holds fewer bytes than it says (bytes holds those), or ends in half a byte:
        // the log cut it short.
        bool cut_short = false;
    } log;
};

// One line, without its line break (a CR before it is ignored). Hex may separate its bytes with
// blanks; '#' starts a comment line. A log line whose message is no request line, and logcat's
// lines between buffers, are kNothing.
RequestLine ParseRequestLine(std::string_view line);

}  // namespace vesk_decode
