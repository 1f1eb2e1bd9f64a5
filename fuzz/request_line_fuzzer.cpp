// vesk-decode's reading of one input line on arbitrary text, then the modem's decoder on what
// it read, with the pair given or the one the modem expects.
#include <ModemDecoder.h>
#include <RequestInput.h>
#include <ToolText.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"

using namespace vesk_decode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One line, as vesk-decode hands it over: without its line break.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\n'));
    const RequestLine line = ParseRequestLine(text);
    switch (line.type) {
        case RequestLine::Type::kNothing:
            return 0;
        case RequestLine::Type::kError:
            if (line.error.empty()) vesk_fuzz::Fail("an error without a reason");
            return 0;
        case RequestLine::Type::kRequest:
            break;
    }
    vesk_host::RequestPair pair{line.a, line.b};
    if (!line.has_pair) pair = vesk_host::ExpectedPair(line.bytes.data(), line.bytes.size());
    const vesk_host::DecodedRequest decoded = vesk_host::DecodeRequest(
            pair.a, pair.b, line.bytes.empty() ? nullptr : line.bytes.data(), line.bytes.size(), 12);
    if (decoded.meaning.empty()) vesk_fuzz::Fail("a request without meaning");
    if (!line.has_pair && decoded.meaning.find("the modem takes it with") != std::string::npos) {
        vesk_fuzz::Fail("the expected pair is not the one the modem takes");
    }
    // What was read, written back as a line, reads the same.
    const std::string again = std::to_string(line.a) + "," + std::to_string(line.b) + ": " +
                              vesk_tools::HexBytes(line.bytes);
    if (!line.bytes.empty()) {
        const RequestLine reread = ParseRequestLine(again);
        if (reread.type != RequestLine::Type::kRequest || reread.a != line.a ||
            reread.b != line.b || reread.bytes != line.bytes) {
            vesk_fuzz::Fail("a request written back reads differently");
        }
    }
    return 0;
}
