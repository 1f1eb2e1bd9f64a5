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
// 0xFF in each byte of v that may stand in a name, 0 in the others.
inline MaskTextBytes MaskNameCharBytes(MaskTextBytes v) {
    const MaskTextBytes letter = (v | 0x20) - 'a';
    const MaskTextBytes digit = v - '0';
    return reinterpret_cast<MaskTextBytes>(letter < 26) |
           reinterpret_cast<MaskTextBytes>(digit < 10) | reinterpret_cast<MaskTextBytes>(v == '_') |
           reinterpret_cast<MaskTextBytes>(v == '.') | reinterpret_cast<MaskTextBytes>(v == '-');
}

// The high bits of the bytes of v as a 16-bit mask, bit i for byte i: each 8-byte half's high
// bits gathered into the top byte of a 64-bit product (bit 8j + 7 times 2^(49 - 7j) lands on
// bit 56 + j, and no two products meet).
inline uint32_t MaskGatherHighBits(MaskTextBytes v) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kGather = 0x0002040810204081ull;
    uint64_t half[2];
    memcpy(half, &v, sizeof(half));
    const uint64_t low = ((half[0] & kHigh) * kGather) >> 56;
    const uint64_t high = ((half[1] & kHigh) * kGather) >> 56;
    return static_cast<uint32_t>(low | high << 8);
}

// The bytes of v, each 0xFF or 0, as a 16-bit mask, bit i for byte i: on x86-64, where every
// processor has SSE2, one instruction; elsewhere MaskGatherHighBits.
inline uint32_t MaskBitsOf(MaskTextBytes v) {
#if defined(__SSE2__)
    using Chars = char __attribute__((vector_size(16)));
    return static_cast<uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars>(v)));
#else
    return MaskGatherHighBits(v);
#endif
}

inline size_t MaskNameCharsAt(const char* p, const char* end) {
    const char* const start = p;
    constexpr size_t kStep = sizeof(MaskTextBytes);
    while (static_cast<size_t>(end - p) >= kStep) {
        MaskTextBytes v;
        memcpy(&v, p, kStep);
        const MaskTextBytes name = MaskNameCharBytes(v);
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

// Eight bytes of text as one 64-bit word, the first byte lowest (Android's processors are all
// little-endian: see MaskNameCharsAt), for the scans of spaces and numbers in the parsers'
// one-pass reading of plain lines: a word's bytes are classified at once, and the first byte
// of another class is found without a branch a byte (whose outcome, on a line of numbers and
// padding of varying widths, the processor cannot foresee).
struct MaskEightBytes {
    static constexpr uint64_t kEach = 0x0101010101010101ull;
    static constexpr uint64_t kHigh = 0x8080808080808080ull;
    static constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;

    static uint64_t Load(const char* p) {
        uint64_t word;
        memcpy(&word, p, sizeof(word));
        return word;
    }
    // 0x80 in each byte of word that is zero, 0 in the others: exact in every byte (the usual
    // quicker test is exact only up to the first zero byte).
    static constexpr uint64_t Zeros(uint64_t word) {
        return ~(((word & kLow) + kLow) | word | kLow);
    }
    // 0x80 in each byte that is a space or a tab.
    static constexpr uint64_t Spaces(uint64_t word) {
        return Zeros(word ^ (kEach * ' ')) | Zeros(word ^ (kEach * '\t'));
    }
    // 0x80 in each byte that is a decimal digit: a byte below 0x80 at least '0' (its high bit
    // survives taking '0' off it with the high bit set) and at most '9' (the high bit survives
    // taking it off 0x80 + '9').
    static constexpr uint64_t Digits(uint64_t word) {
        const uint64_t low = word & kLow;
        const uint64_t from_0 = (low | kHigh) - kEach * '0';
        const uint64_t to_9 = kEach * (0x80 + '9') - low;
        return from_0 & to_9 & ~word & kHigh;
    }
    // The number of the first digits bytes of word (1 to 8), all decimal digits.
    static uint32_t DecimalValue(uint64_t word, size_t digits) {
        // The digits' values in the top bytes, the first highest, and the bytes after them
        // (whose borrow can only reach the bytes above them) shifted out; then neighbouring
        // digits, pairs and fours are joined: in each step the low lane is the more significant.
        uint64_t v = (word - kEach * '0') << (8 * (8 - digits));
        v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
        v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
        return static_cast<uint32_t>(v * 10000 + (v >> 32));
    }
    // How many bytes from the first on are marked in marks (0x80 in each): 0 to 8.
    static size_t LeadingMarked(uint64_t marks) {
        const uint64_t other = ~marks & kHigh;
        return other == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(other)) / 8;
    }
};

// How many spaces and tabs stand from p on, up to end.
inline size_t MaskSpacesAt(const char* p, const char* end) {
    const char* const start = p;
    for (; end - p >= 8; p += 8) {
        const size_t spaces =
                MaskEightBytes::LeadingMarked(MaskEightBytes::Spaces(MaskEightBytes::Load(p)));
        if (spaces != 8) return static_cast<size_t>(p - start) + spaces;
    }
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    return static_cast<size_t>(p - start);
}

// Reads the decimal number of 1 to max_digits digits (at most 7) at p, before end, into *value:
// how many digits it has; 0, with *value untouched, when p holds no digit or more digits than
// that.
inline size_t MaskDecimalAt(const char* p, const char* end, size_t max_digits, uint32_t* value) {
    if (end - p >= 8) {
        const uint64_t word = MaskEightBytes::Load(p);
        const size_t digits = MaskEightBytes::LeadingMarked(MaskEightBytes::Digits(word));
        if (digits == 0 || digits > max_digits || digits > 7) return 0;
        *value = MaskEightBytes::DecimalValue(word, digits);
        return digits;
    }
    uint32_t result = 0;
    size_t digits = 0;
    for (; p + digits != end && static_cast<unsigned>(p[digits] - '0') <= 9; ++digits) {
        if (digits == max_digits || digits == 7) return 0;
        result = result * 10 + static_cast<uint32_t>(p[digits] - '0');
    }
    if (digits != 0) *value = result;
    return digits;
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
