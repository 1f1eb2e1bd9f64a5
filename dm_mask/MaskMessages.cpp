/*
 * Puts the reasons for a refused name, number, list word or line into English, one returned string
 * for each call and no state kept between calls. Words taken from the file pass through
 * QuoteToken, which caps how much of them is shown, and a refused byte is written as hex.
 * DescribeBadName looks at the word again to find the reason, so it must get a word that
 * IsValidMaskName refused: for a valid one it would still name a fault.
 */
#include "MaskMessages.h"

#include <algorithm>
#include <cstdio>

namespace quelt_modem {
namespace dovrin {

std::string DescribeBadName(std::string_view word) {
    if (word.size() > kMaxMaskNameLength) {
        return "name " + QuoteToken(word) + " is longer than " +
               std::to_string(kMaxMaskNameLength) + " characters";
    }
    // The empty test comes first because front() needs at least one character. An empty word
    // therefore gets the message about its start.
    if (word.empty() ||
        !(kMaskNameClasses.of[static_cast<unsigned char>(word.front())] & kMaskNameStart)) {
        return "name " + QuoteToken(word) + " must start with a letter or '_'";
    }
    return "name " + QuoteToken(word) + " may hold only letters, digits, '_', '.' and '-'";
}

std::string DescribeBadIdentifier(const char* what, std::string_view token, IdentifierParse result,
                                  uint32_t max) {
    if (result == IdentifierParse::kOutOfRange) {
        return std::string(what) + " " + QuoteToken(token) + " is out of range (0 to " +
               std::to_string(max) + ")";
    }
    return std::string(what) + " " + QuoteToken(token) + " is not a number";
}

std::string LineTooLongMessage(size_t length) {
    return "line is " + std::to_string(length) + " bytes long, more than the limit of " +
           std::to_string(kMaxMaskLineLength);
}

std::string NulByteMessage() {
    return "holds a NUL byte; mask files are plain text";
}

std::string BadCharacterMessage(unsigned char c, size_t column) {
    // Room for "0x", two digits and the ending NUL; a byte of value 9 prints as 0x09.
    char hex[8];
    snprintf(hex, sizeof(hex), "0x%02X", c);
    return std::string("character ") + hex + " in column " + std::to_string(column) +
           " is not allowed outside a comment";
}

std::string NotAnIdentifierOrRangeMessage(const char* what, std::string_view word) {
    return std::string(what) + " " + QuoteToken(word) +
           " is neither a number nor a range FIRST-LAST";
}

std::string BackwardsRangeMessage(std::string_view word) {
    return "range " + QuoteToken(word) + " runs backwards";
}

std::string ListedTwiceMessage(const char* what, uint32_t id) {
    return std::string(what) + " " + std::to_string(id) + " is listed twice";
}

std::string QuoteToken(std::string_view token) {
    constexpr size_t kShown = 40;
    if (token.size() <= kShown) return "\"" + std::string(token) + "\"";
    return "\"" + std::string(token.substr(0, kShown)) + "...\"";
}

std::string DescribeIdentifiers(std::vector<uint16_t> ids) {
    std::sort(ids.begin(), ids.end());
    std::string text;
    // Each turn writes one run and continues behind it: 3, 1, 2, 9 is sorted and becomes "1-3, 9".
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
