#include "EventPrinter.h"

#include <ToolText.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "LogTap.h"

namespace vesk_host {
namespace {

using vesk_tools::HexBytes;

constexpr size_t kShortHexBytes = 32;

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length;
    uint32_t minimum;
    uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string Pair(int32_t a, int32_t b) {
    return "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

std::string Bytes(size_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// One event, one line: line breaks and other control characters in free text are shown as
// escapes.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\x%02x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            out.append(text, i, length);
            i += length;
            continue;
        }
        ++i;
    }
    return out + "\"";
}

void EventPrinter::Print(const HostEvent& event) {
    errno = 0;
    if (options_.json) {
        PrintJson(event);
    } else {
        PrintHuman(event);
    }
    if (fflush(out_) != 0 || ferror(out_)) {
        if (write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
    }
}

void EventPrinter::PrintHuman(const HostEvent& event) {
    std::string line;
    switch (event.type) {
        case HostEvent::Type::kStep:
            line = "line " + std::to_string(event.line) + ": " + OneLine(event.text);
            break;
        case HostEvent::Type::kRequest: {
            const size_t shown = options_.full ? event.bytes.size()
                                               : std::min(event.bytes.size(), kShortHexBytes);
            line = "  request       " + event.service + " " + Pair(event.a, event.b) + " " +
                   Bytes(event.bytes.size()) + "  " + event.decoded.meaning + "  " +
                   HexBytes(event.bytes.data(), shown) + (shown < event.bytes.size() ? "..." : "");
            break;
        }
        case HostEvent::Type::kNotification: {
            const size_t shown = options_.full ? event.bytes.size()
                                               : std::min(event.bytes.size(), kShortHexBytes);
            line = "  notification  " + event.service + " " + Pair(event.a, event.b) + " " +
                   Bytes(event.bytes.size()) + "  " + HexBytes(event.bytes.data(), shown) +
                   (shown < event.bytes.size() ? "..." : "");
            break;
        }
        case HostEvent::Type::kLog:
            if (!options_.verbose) return;
            line = std::string("  log           ") + PriorityName(event.priority) + " " +
                   OneLine(event.tag) + ": " + OneLine(event.text);
            break;
        case HostEvent::Type::kProperty:
            line = "  property      " + event.name + " = \"" + OneLine(event.value) + "\" (was \"" +
                   OneLine(event.previous) + "\")";
            break;
        case HostEvent::Type::kStatus:
            line = "  status        " + event.call + ": " + std::to_string(event.status) +
                   (event.text.empty() ? "" : " (" + OneLine(event.text) + ")");
            break;
    }
    fprintf(out_, "%s\n", line.c_str());
}

void EventPrinter::PrintJson(const HostEvent& event) {
    std::string line;
    switch (event.type) {
        case HostEvent::Type::kStep:
            line = "{\"event\":\"step\",\"line\":" + std::to_string(event.line) +
                   ",\"step\":" + JsonString(event.text) + "}";
            break;
        case HostEvent::Type::kRequest:
            line = "{\"event\":\"request\",\"service\":" + JsonString(event.service) +
                   ",\"a\":" + std::to_string(event.a) + ",\"b\":" + std::to_string(event.b) +
                   ",\"size\":" + std::to_string(event.bytes.size()) +
                   ",\"kind\":" + JsonString(RequestKindName(event.decoded.kind)) +
                   ",\"meaning\":" + JsonString(event.decoded.meaning) + ",\"hex\":\"" +
                   HexBytes(event.bytes.data(), event.bytes.size()) + "\"}";
            break;
        case HostEvent::Type::kNotification:
            line = "{\"event\":\"notification\",\"service\":" + JsonString(event.service) +
                   ",\"a\":" + std::to_string(event.a) + ",\"b\":" + std::to_string(event.b) +
                   ",\"size\":" + std::to_string(event.bytes.size()) + ",\"hex\":\"" +
                   HexBytes(event.bytes.data(), event.bytes.size()) + "\"}";
            break;
        case HostEvent::Type::kLog:
            line = std::string("{\"event\":\"log\",\"priority\":\"") +
                   PriorityName(event.priority) + "\",\"tag\":" + JsonString(event.tag) +
                   ",\"message\":" + JsonString(event.text) + "}";
            break;
        case HostEvent::Type::kProperty:
            line = "{\"event\":\"property\",\"name\":" + JsonString(event.name) +
                   ",\"value\":" + JsonString(event.value) +
                   ",\"previous\":" + JsonString(event.previous) + "}";
            break;
        case HostEvent::Type::kStatus:
            line = "{\"event\":\"status\",\"line\":" + std::to_string(event.line) +
                   ",\"call\":" + JsonString(event.call) +
                   ",\"status\":" + std::to_string(event.status) +
                   (event.text.empty() ? "" : ",\"note\":" + JsonString(event.text)) + "}";
            break;
    }
    fprintf(out_, "%s\n", line.c_str());
}

}  // namespace vesk_host
