// vesk-decode's reading of one input line on arbitrary text, then the modem's decoder on what
// it read, with the pair given or the one the modem expects; and the joining of a capture's
// request lines, every line of the text.
#include <ModemDecoder.h>
#include <RequestInput.h>
#include <RequestJoiner.h>
#include <ToolText.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"

using namespace vesk_decode;

namespace {

// Whole requests are exactly what their lines said; the rest say why.
void CheckJoined(const std::vector<CapturedRequest>& done) {
    for (const CapturedRequest& request : done) {
        const RequestLine& line = request.request;
        if (request.state != CapturedRequest::State::kWhole) {
            if (request.why.empty()) vesk_fuzz::Fail("a request not whole without a reason");
            continue;
        }
        if (line.logged && line.bytes.size() != line.log.size) {
            vesk_fuzz::Fail("a whole request of another size than its lines said");
        }
        if (request.first_line > request.line || request.lines == 0) {
            vesk_fuzz::Fail("a request's lines out of order");
        }
    }
}

void JoinLines(std::string_view text) {
    RequestJoiner joiner;
    std::vector<CapturedRequest> done;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const RequestLine line = ParseRequestLine(text.substr(0, end));
        ++number;
        if (line.type == RequestLine::Type::kRequest) joiner.Add(line, number, &done);
        CheckJoined(done);
        done.clear();
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    joiner.Finish(&done);
    if (done.size() > RequestJoiner::kMaxWaiting) vesk_fuzz::Fail("more waiting than the bound");
    CheckJoined(done);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JoinLines(std::string_view(reinterpret_cast<const char*>(data), size));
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
