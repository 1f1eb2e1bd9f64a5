// The text rules that trace mask files and metric files share: lines, comments, tokens, names
// and identifiers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MaskProblems.h"

namespace quelt_modem {
namespace dovrin {

// Longest line accepted, in bytes, without its line end.
constexpr size_t kMaxMaskLineLength = 4096;
// Longest group name accepted.
constexpr size_t kMaxMaskNameLength = 64;

// One line that carries an entry: its number and its words. The words point into the text.
struct MaskLine {
    size_t number;
    std::vector<std::string_view> tokens;
};

// Splits text into its entry lines. Line ends are LF or CR LF; a UTF-8 byte order mark at the
// start is skipped; '#' starts a comment that runs to the end of the line; words are separated
// by spaces and tabs. Blank and comment-only lines are left out. A line that is too long, holds
// a NUL byte, or holds a character other than printable ASCII or tab outside its comment is
// reported and left out.
std::vector<MaskLine> SplitMaskText(std::string_view text, MaskProblems* problems);

// Whether token is a group name: 1 to kMaxMaskNameLength characters of A-Z a-z 0-9 _ . -,
// the first a letter or '_'. Otherwise *why says what is wrong.
bool IsValidMaskName(std::string_view token, std::string* why);

enum class IdentifierParse { kOk, kNotANumber, kOutOfRange };

// Parses a decimal or 0x-prefixed hexadecimal identifier from 0 to max into *value.
IdentifierParse ParseMaskIdentifier(std::string_view token, uint32_t max, uint32_t* value);

// The message for a token that ParseMaskIdentifier refused: what names the identifier.
std::string DescribeBadIdentifier(const char* what, std::string_view token, IdentifierParse result,
                                  uint32_t max);

// Parses a list of identifiers and ranges FIRST-LAST (both included) from 0 to max, appending
// them to *ids in the order given. seen has max + 1 entries and marks the identifiers already
// taken; one listed twice is a problem. what names the identifiers in messages
// ("metric identifier"). Returns false when a problem was reported.
bool ParseMaskIdentifierList(const std::vector<std::string_view>& tokens, size_t first,
                             uint32_t max, const char* what, size_t line, std::vector<uint16_t>* ids,
                             std::vector<bool>* seen, MaskProblems* problems);

// Quotes a word for a message, showing at most a few dozen characters of it.
std::string QuoteToken(std::string_view token);

// "0-7, 12, 20-24": identifiers (sorted or not) written as sorted ranges.
std::string DescribeIdentifiers(std::vector<uint16_t> ids);

}  // namespace dovrin
}  // namespace quelt_modem
