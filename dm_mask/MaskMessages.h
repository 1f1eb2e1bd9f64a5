// The messages of the problems that the text rules find, for the person who owns the file (the
// mask checker prints them). Each is made only when its problem is kept with a message: the
// library's own parse never makes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MaskListSyntax.h"

namespace quelt_modem {
namespace dovrin {

// What is wrong with a word that IsValidMaskName refused.
std::string DescribeBadName(std::string_view word);
// Both at once, for the checks that want the reason in place.
inline bool IsValidMaskName(std::string_view word, std::string* why) {
    if (IsValidMaskName(word)) return true;
    *why = DescribeBadName(word);
    return false;
}

// The message for a token that ParseMaskIdentifier refused: what names the identifier.
std::string DescribeBadIdentifier(const char* what, std::string_view token, IdentifierParse result,
                                  uint32_t max);

// The messages of a line that CheckMaskLine refuses.
std::string LineTooLongMessage(size_t length);
std::string NulByteMessage();
std::string BadCharacterMessage(unsigned char c, size_t column);

// The messages of a word of an identifier list that ParseMaskIdentifierList refuses; what names
// the list's identifiers ("metric identifier").
std::string NotAnIdentifierOrRangeMessage(const char* what, std::string_view word);
std::string BackwardsRangeMessage(std::string_view word);
std::string ListedTwiceMessage(const char* what, uint32_t id);

// Quotes a word for a message, showing at most a few dozen characters of it.
std::string QuoteToken(std::string_view token);

// "0-7, 12, 20-24": identifiers (sorted or not) written as sorted ranges.
std::string DescribeIdentifiers(std::vector<uint16_t> ids);

}  // namespace dovrin
}  // namespace quelt_modem
