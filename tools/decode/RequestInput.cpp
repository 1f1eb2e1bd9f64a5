#include "RequestInput.h"

#include <FlatJson.h>
#include <Scenario.h>
#include <ToolText.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <utility>

#include "LogLine.h"

namespace vesk_decode {
namespace {

using vesk_tools::TrimBlanks;

RequestLine Error(std::string problem) {
    RequestLine line;
    line.type = RequestLine::Type::kError;
    line.error = std::move(problem);
    return line;
}

// Hex in groups separated by blanks, each an even number of digits.
std::string ReadHex(std::string_view text, std::vector<uint8_t>* bytes) {
    for (std::string_view word : vesk_tools::SplitBlankWords(text)) {
        std::vector<uint8_t> group;
        const std::string problem = vesk_tools::ParseHex(word, &group);
        if (!problem.empty()) return problem;
        bytes->insert(bytes->end(), group.begin(), group.end());
    }
    return "";
}

RequestLine ParseJson(std::string_view text) {
    std::map<std::string, vesk_tools::JsonValue> object;
    const std::string problem = vesk_tools::ParseFlatJsonObject(text, &object);
    if (!problem.empty()) return Error("not a JSON event of vesk-host: " + problem);
    const auto event = object.find("event");
    if (event == object.end() || !event->second.is_string) {
        return Error("a JSON object without \"event\"");
    }
    if (event->second.text != "request") return RequestLine();  // another kind of event

    RequestLine line;
    line.type = RequestLine::Type::kRequest;
    line.has_pair = true;
    for (const auto& [key, target] : {std::pair<const char*, int32_t*>{"a", &line.a},
                                      std::pair<const char*, int32_t*>{"b", &line.b}}) {
        const auto member = object.find(key);
        if (member == object.end()) return Error(std::string("a request without \"") + key + "\"");
        if (member->second.is_string || !vesk_host::ParseInt32(member->second.text, target) ||
            member->second.text.rfind("0x", 0) == 0) {
            return Error(std::string("\"") + key + "\" is not a 32-bit integer");
        }
    }
    const auto hex = object.find("hex");
    if (hex == object.end() || !hex->second.is_string) {
        return Error("a request without \"hex\"");
    }
    const std::string hex_problem = vesk_tools::ParseHex(hex->second.text, &line.bytes);
    if (!hex_problem.empty()) return Error("\"hex\": " + hex_problem);
    const auto service = object.find("service");
    if (service != object.end()) {
        if (!service->second.is_string) return Error("\"service\" is not a string");
        line.service = service->second.text;
    }
    // A line cut short in copying shows as a size that the bytes do not have.
    const auto size = object.find("size");
    if (size != object.end() && size->second.text != std::to_string(line.bytes.size())) {
        return Error("\"size\" is " + size->second.text + " but \"hex\" has " +
                     std::to_string(line.bytes.size()) + " bytes");
    }
    return line;
}

// Reads text as a word of the request line grammar, or fails; text moves past it.
class MessageReader {
  public:
    explicit MessageReader(std::string_view text) : text_(text) {}

    std::string_view rest() const { return text_; }

    bool Literal(std::string_view word) {
        if (text_.substr(0, word.size()) != word) return false;
        text_.remove_prefix(word.size());
        return true;
    }
    // A decimal number without sign or leading blanks, up to max.
    bool Number(uint64_t max, uint64_t* value) {
        size_t i = 0;
        uint64_t result = 0;
        while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') {
            const uint64_t digit = static_cast<uint64_t>(text_[i] - '0');
            if (result > (max - digit) / 10) return false;
            result = result * 10 + digit;
            ++i;
        }
        if (i == 0) return false;
        text_.remove_prefix(i);
        *value = result;
        return true;
    }
    bool Number32(uint32_t* value) {
        uint64_t wide;
        if (!Number(UINT32_MAX, &wide)) return false;
        *value = static_cast<uint32_t>(wide);
        return true;
    }

  private:
    std::string_view text_;
};

// A daemon's request line, the message of a log line; kNothing when the message is another.
RequestLine ParseLoggedRequest(std::string_view process, std::string_view message) {
    MessageReader reader(message);
    RequestLine line;
    RequestLine::Logged& log = line.log;
    if (!(reader.Literal("request ") && reader.Number(UINT64_MAX, &log.number) &&
          reader.Literal(" (") && reader.Number32(&log.size) &&
          (reader.Literal(" bytes") || reader.Literal(" byte")))) {
        return RequestLine();
    }
    if (reader.Literal(", part ")) {
        if (!(reader.Number32(&log.part) && reader.Literal(" of ") && reader.Number32(&log.parts))) {
            return RequestLine();
        }
    } else if (reader.Literal(", cut to ")) {
        if (!reader.Number32(&log.kept)) return RequestLine();
        log.cut = true;
    }
    if (!reader.Literal(") ")) return RequestLine();
    const std::string_view rest = reader.rest();
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return RequestLine();
    const std::string_view pair = rest.substr(0, colon);
    const size_t comma = pair.find(',');
    if (comma == std::string_view::npos ||
        !vesk_host::ParseInt32(std::string(pair.substr(0, comma)), &line.a) ||
        !vesk_host::ParseInt32(std::string(pair.substr(comma + 1)), &line.b)) {
        return RequestLine();
    }

    // From here on the line is a request line: what is wrong with it is said.
    const std::string label = "request " + std::to_string(log.number) + ": ";
    if (log.part != 0 || log.parts != 0) {
        if (log.parts < 2 || log.part < 1 || log.part > log.parts) {
            return Error(label + "part " + std::to_string(log.part) + " of " +
                         std::to_string(log.parts) + " is no part of a split request");
        }
    }
    if (log.cut && log.kept >= log.size) {
        return Error(label + "cut to " + std::to_string(log.kept) + " of its " +
                     std::to_string(log.size) + " bytes, which is no cut");
    }
    std::string_view hex = TrimBlanks(rest.substr(colon + 1));
    for (char c : hex) {
        if (!isxdigit(static_cast<unsigned char>(c))) {
            return Error(label + vesk_tools::ParseHex(std::string(hex), &line.bytes));
        }
    }
    // A log cuts its entries at a byte of the text, which may be half a byte of the request.
    if (hex.size() % 2 != 0) {
        hex.remove_suffix(1);
        log.cut_short = true;
    }
    vesk_tools::ParseHex(hex, &line.bytes);
    const uint32_t expected = log.cut ? log.kept : log.size;
    if (log.part == 0 && line.bytes.size() > expected) {
        return Error(label + "holds " + std::to_string(line.bytes.size()) +
                     " bytes, more than the " + std::to_string(expected) + " it says");
    }
    if (log.part == 0 && line.bytes.size() < expected) log.cut_short = true;
    if (log.part != 0 && line.bytes.size() > log.size) {
        return Error(label + "part " + std::to_string(log.part) + " holds " +
                     std::to_string(line.bytes.size()) + " bytes, more than the request's " +
                     std::to_string(log.size));
    }
    line.type = RequestLine::Type::kRequest;
    line.has_pair = true;
    line.logged = true;
    log.process = std::string(process);
    return line;
}

}  // namespace

RequestLine ParseRequestLine(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    text = TrimBlanks(text);
    if (text.empty() || text.front() == '#') return RequestLine();
    if (text.front() == '{') return ParseJson(text);
    if (IsLogcatDivider(text)) return RequestLine();
    if (LogLine log; ReadLogLine(text, &log)) return ParseLoggedRequest(log.process, log.message);

    RequestLine line;
    std::string_view hex = text;
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view pair = TrimBlanks(text.substr(0, colon));
        const size_t comma = pair.find(',');
        const bool good =
                comma != std::string_view::npos &&
                vesk_host::ParseInt32(std::string(TrimBlanks(pair.substr(0, comma))), &line.a) &&
                vesk_host::ParseInt32(std::string(TrimBlanks(pair.substr(comma + 1))), &line.b);
        if (!good) {
            return Error("the pair \"" + std::string(pair) +
                         "\" is not A,B (two 32-bit integers, decimal or 0x hex)");
        }
        line.has_pair = true;
        hex = text.substr(colon + 1);
    }
    const std::string problem = ReadHex(hex, &line.bytes);
    if (!problem.empty()) return Error(problem);
    if (line.bytes.empty()) return Error("no bytes after the pair");
    line.type = RequestLine::Type::kRequest;
    return line;
}

}  // namespace vesk_decode
