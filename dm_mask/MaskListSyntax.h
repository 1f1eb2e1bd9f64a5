// The words of the entries: group names, identifiers, and lists of identifiers and ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "IdentifierSet.h"
#include "MaskLines.h"
#include "MaskProblems.h"

namespace quelt_modem {
namespace dovrin {

// Longest group name accepted.
constexpr size_t kMaxMaskNameLength = 64;

// The classes of the characters of names: of[c] & kMaskNameChar when c may stand in a name,
// of[c] & kMaskNameStart when a name may start with it.
enum MaskNameClass : uint8_t { kMaskNameChar = 1, kMaskNameStart = 2 };
struct MaskNameClasses {
    uint8_t of[256] = {};
    constexpr MaskNameClasses() {
        for (int c = 'A'; c <= 'Z'; ++c) of[c] = kMaskNameChar | kMaskNameStart;
        for (int c = 'a'; c <= 'z'; ++c) of[c] = kMaskNameChar | kMaskNameStart;
        of[static_cast<unsigned char>('_')] = kMaskNameChar | kMaskNameStart;
        for (int c = '0'; c <= '9'; ++c) of[c] = kMaskNameChar;
        of[static_cast<unsigned char>('.')] = kMaskNameChar;
        of[static_cast<unsigned char>('-')] = kMaskNameChar;
    }
};
inline constexpr MaskNameClasses kMaskNameClasses;

// Whether word is a group name: 1 to kMaxMaskNameLength characters of A-Z a-z 0-9 _ . -,
// the first a letter or '_'.
bool IsValidMaskName(std::string_view word);
enum class IdentifierParse { kOk, kNotANumber, kOutOfRange };

// Parses a decimal or 0x-prefixed hexadecimal identifier from 0 to max into *value.
IdentifierParse ParseMaskIdentifier(std::string_view token, uint32_t max, uint32_t* value);

// The problem kinds of one identifier list and the name its messages give the identifiers
// ("metric identifier").
struct IdentifierListKinds {
    const char* what;
    MaskProblemKind not_a_number;
    MaskProblemKind out_of_range;
    MaskProblemKind twice;
};

// Parses the rest of words as identifiers and ranges FIRST-LAST (both included) from 0 to
// set->bits() - 1 into *set, which holds the identifiers already taken; one listed twice is a
// problem. At the first problem the line's parse stops: nothing more of it is read or
// expanded, and the identifiers before the one that failed stay in the set. Returns false when
// a problem was reported.
// kMessages: whether a problem gets its message (see ProblemMessages).
template <ProblemMessages kMessages>
bool ParseMaskIdentifierList(MaskWords words, const IdentifierListKinds& kinds, size_t line,
                             IdentifierSet* set, MaskProblems* problems);

// Reads a list in its plainest form from *p up to the line feed or end: decimal numbers and
// ranges FIRST-LAST, new to *set and within it, separated by spaces or tabs, and nothing else.
// True with *p at the line feed (or end) and the identifiers added to *set; false at the first
// word of any other form, with some of them added: the caller empties the set, and the line
// takes the general path (ParseMaskIdentifierList), which reports what is wrong.
bool TakePlainIdentifierList(const char** p, const char* end, IdentifierSet* set);

}  // namespace dovrin
}  // namespace quelt_modem
