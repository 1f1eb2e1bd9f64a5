// The lines vesk-decode reads: a DM request as hex, optionally after its integer pair
// ("0,1: 7f12..."), or one JSON event of vesk-host --json. Text to request, no I/O.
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
};

// One line, without its line break (a CR before it is ignored). Hex may separate its bytes with
// blanks; '#' starts a comment line.
RequestLine ParseRequestLine(std::string_view line);

}  // namespace vesk_decode
