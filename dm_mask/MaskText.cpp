#include "MaskText.h"

#include <algorithm>
#include <cstdio>

namespace quelt_modem {
namespace dovrin {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::vector<std::string_view> Tokens(std::string_view content) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < content.size()) {
        while (i < content.size() && IsSpace(content[i])) ++i;
        const size_t start = i;
        while (i < content.size() && !IsSpace(content[i])) ++i;
        if (i > start) tokens.push_back(content.substr(start, i - start));
    }
    return tokens;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<MaskLine> SplitMaskText(std::string_view text, MaskProblems* problems) {
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<MaskLine> lines;
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (line.size() > kMaxMaskLineLength) {
            problems->add(number, "line is " + std::to_string(line.size()) +
                                          " bytes long, more than the limit of " +
                                          std::to_string(kMaxMaskLineLength));
            continue;
        }
        if (line.find('\0') != std::string_view::npos) {
            problems->add(number, "holds a NUL byte; mask files are plain text");
            continue;
        }
        const std::string_view content = line.substr(0, line.find('#'));
        const auto bad = std::find_if(content.begin(), content.end(), [](char c) {
            return c != '\t' &&
                   (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E);
        });
        if (bad != content.end()) {
            char hex[8];
            snprintf(hex, sizeof(hex), "0x%02X", static_cast<unsigned char>(*bad));
            problems->add(number, std::string("character ") + hex + " in column " +
                                          std::to_string(bad - content.begin() + 1) +
                                          " is not allowed outside a comment");
            continue;
        }
        std::vector<std::string_view> tokens = Tokens(content);
        if (!tokens.empty()) lines.push_back({number, std::move(tokens)});
    }
    return lines;
}

bool IsValidMaskName(std::string_view token, std::string* why) {
    if (token.size() > kMaxMaskNameLength) {
        *why = "name " + QuoteToken(token) + " is longer than " +
               std::to_string(kMaxMaskNameLength) + " characters";
        return false;
    }
    const char first = token.empty() ? '\0' : token.front();
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_')) {
        *why = "name " + QuoteToken(token) + " must start with a letter or '_'";
        return false;
    }
    for (char c : token) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok) {
            *why = "name " + QuoteToken(token) + " may hold only letters, digits, '_', '.' and '-'";
            return false;
        }
    }
    return true;
}

IdentifierParse ParseMaskIdentifier(std::string_view token, uint32_t max, uint32_t* value) {
    const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    const std::string_view digits = hex ? token.substr(2) : token;
    const uint32_t base = hex ? 16 : 10;
    if (digits.empty()) return IdentifierParse::kNotANumber;
    // Saturate above max instead of overflowing; every digit is still checked.
    uint64_t result = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0 || static_cast<uint32_t>(digit) >= base) return IdentifierParse::kNotANumber;
        result = std::min<uint64_t>(result * base + static_cast<uint64_t>(digit), uint64_t{max} + 1);
    }
    if (result > max) return IdentifierParse::kOutOfRange;
    *value = static_cast<uint32_t>(result);
    return IdentifierParse::kOk;
}

std::string DescribeBadIdentifier(const char* what, std::string_view token, IdentifierParse result,
                                  uint32_t max) {
    if (result == IdentifierParse::kOutOfRange) {
        return std::string(what) + " " + QuoteToken(token) + " is out of range (0 to " +
               std::to_string(max) + ")";
    }
    return std::string(what) + " " + QuoteToken(token) + " is not a number";
}

bool ParseMaskIdentifierList(const std::vector<std::string_view>& tokens, size_t first,
                             uint32_t max, const char* what, size_t line, std::vector<uint16_t>* ids,
                             std::vector<bool>* seen, MaskProblems* problems) {
    for (size_t i = first; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        const size_t dash = token.find('-');
        const std::string_view low_text = token.substr(0, dash);
        const std::string_view high_text =
                dash == std::string_view::npos ? token : token.substr(dash + 1);
        uint32_t low = 0;
        uint32_t high = 0;
        const IdentifierParse low_result = ParseMaskIdentifier(low_text, max, &low);
        const IdentifierParse high_result = ParseMaskIdentifier(high_text, max, &high);
        if (low_result == IdentifierParse::kNotANumber ||
            high_result == IdentifierParse::kNotANumber) {
            problems->add(line, std::string(what) + " " + QuoteToken(token) +
                                        " is neither a number nor a range FIRST-LAST");
            return false;
        }
        if (low_result != IdentifierParse::kOk) {
            problems->add(line, DescribeBadIdentifier(what, low_text, low_result, max));
            return false;
        }
        if (high_result != IdentifierParse::kOk) {
            problems->add(line, DescribeBadIdentifier(what, high_text, high_result, max));
            return false;
        }
        if (low > high) {
            problems->add(line, "range " + QuoteToken(token) + " runs backwards");
            return false;
        }
        for (uint32_t id = low; id <= high; ++id) {
            if ((*seen)[id]) {
                problems->add(line,
                              std::string(what) + " " + std::to_string(id) + " is listed twice");
                return false;
            }
            (*seen)[id] = true;
            ids->push_back(static_cast<uint16_t>(id));
        }
    }
    return true;
}

std::string QuoteToken(std::string_view token) {
    constexpr size_t kShown = 40;
    if (token.size() <= kShown) return "\"" + std::string(token) + "\"";
    return "\"" + std::string(token.substr(0, kShown)) + "...\"";
}

std::string DescribeIdentifiers(std::vector<uint16_t> ids) {
    std::sort(ids.begin(), ids.end());
    std::string text;
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(ids[i]);
        if (j > i) text += "-" + std::to_string(ids[j]);
        i = j + 1;
    }
    return text;
}

}  // namespace dovrin
}  // namespace quelt_modem
