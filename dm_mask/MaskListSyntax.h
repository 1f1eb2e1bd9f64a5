// The words of the entries: group names, identifiers, and lists of identifiers and ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// How many bytes from p on, up to end, may stand in a name (A-Z a-z 0-9 _ . -, as
// kMaskNameClasses says): the scan of a name in the parsers' one-pass reading of plain lines.
// Sixteen bytes are looked at a step while sixteen are left, so that a name costs a few
// instructions instead of a table look-up and a branch a byte.
inline size_t MaskNameCharsAt(const char* p, const char* end) {
    const char* const start = p;
    constexpr size_t kStep = sizeof(MaskTextBytes);
    while (static_cast<size_t>(end - p) >= kStep) {
        MaskTextBytes v;
        memcpy(&v, p, kStep);
        const MaskTextBytes letter = (v | 0x20) - 'a';
        const MaskTextBytes digit = v - '0';
        const MaskTextBytes name = reinterpret_cast<MaskTextBytes>(letter < 26) |
                                   reinterpret_cast<MaskTextBytes>(digit < 10) |
                                   reinterpret_cast<MaskTextBytes>(v == '_') |
                                   reinterpret_cast<MaskTextBytes>(v == '.') |
                                   reinterpret_cast<MaskTextBytes>(v == '-');
        // 0xFF in each byte that may not stand in a name; the first of them ends the name. The
        // first byte is the low byte of other[0] on every processor Android runs on.
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
        uint64_t other[2];
        const MaskTextBytes not_name = ~name;
        memcpy(other, &not_name, kStep);
        const size_t done = static_cast<size_t>(p - start);
        if (other[0] != 0) return done + __builtin_ctzll(other[0]) / 8;
        if (other[1] != 0) return done + 8 + __builtin_ctzll(other[1]) / 8;
        p += kStep;
    }
    while (p != end && (kMaskNameClasses.of[static_cast<unsigned char>(*p)] & kMaskNameChar)) ++p;
    return static_cast<size_t>(p - start);
}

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
