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

std::string Pair(int32_t a, int32_t b) {
    return "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

std::string Bytes(size_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// One event, one line: line breaks, other control characters and bytes that are not UTF-8 in free
// text (a scenario's words, the library's log lines) are shown as escapes.
std::string OneLine(const std::string& text) {
    return vesk_tools::EscapeText(text);
}

}  // namespace

std::string JsonString(const std::string& text) {
    return vesk_tools::JsonString(text, vesk_tools::NotUtf8::kReplace);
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
            if (event.waits_for_modem) {
                line += "\n  waiting         5 s for the modem to settle (stopModemLogging)";
            }
            break;
        case HostEvent::Type::kRequest: {
            const size_t shown = options_.full ? event.bytes.size()
                                               : std::min(event.bytes.size(), kShortHexBytes);
            line = "  request       " + OneLine(event.service) + " " + Pair(event.a, event.b) +
                   " " + Bytes(event.bytes.size()) + "  " + event.decoded.meaning + "  " +
                   HexBytes(event.bytes.data(), shown) + (shown < event.bytes.size() ? "..." : "");
            break;
        }
        case HostEvent::Type::kNotification: {
            const size_t shown = options_.full ? event.bytes.size()
                                               : std::min(event.bytes.size(), kShortHexBytes);
            line = "  notification  " + OneLine(event.service) + " " + Pair(event.a, event.b) +
                   " " + Bytes(event.bytes.size()) + "  " + HexBytes(event.bytes.data(), shown) +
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
