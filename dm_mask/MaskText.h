// The text rules that trace mask files and metric files share: lines, comments, words, names
// and identifiers. The parsers take a file one line at a time and keep no word of it: each
// line's words are read where they stand and forgotten with the line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The words of one line, read one after the other. Words are separated by spaces and tabs.
class MaskWords {
  public:
    explicit MaskWords(std::string_view content)
        : next_(content.data()), end_(content.data() + content.size()) {
        SkipSpaces();
    }

    // True when no word is left.
    bool empty() const { return next_ == end_; }

    // The next word; empty when none is left.
    std::string_view Next() {
        const char* start = next_;
        while (next_ != end_ && !IsSpace(*next_)) ++next_;
        const std::string_view word(start, static_cast<size_t>(next_ - start));
        SkipSpaces();
        return word;
    }

    // How many words are left (the words themselves stay where they are).
    size_t CountLeft() const {
        MaskWords rest = *this;
        size_t count = 0;
        while (!rest.Next().empty()) ++count;
        return count;
    }

  private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t'; }
    void SkipSpaces() {
        while (next_ != end_ && IsSpace(*next_)) ++next_;
    }

    const char* next_;
    const char* end_;
};

// Where the first byte that is neither printable ASCII nor a tab stands in content, or npos.
size_t FindForbiddenCharacter(std::string_view content);

// Reports the problem of a line that is too long, holds a NUL byte, or holds a character other
// than printable ASCII or tab outside its comment; true when it has none.
bool CheckMaskLine(std::string_view line, size_t number, MaskProblems* problems);

// One line of a mask file, split off the text.
struct MaskTextLine {
    std::string_view content;  // the line before its comment and its line end
    bool checked;              // true when the line is known to pass CheckMaskLine
    std::string_view line;     // the whole line without its line end
};

// Splits the next line off *rest. Most lines are plain: they are looked at eight bytes at a
// time, once, to find their end, their comment and whether they need a closer look.
MaskTextLine NextMaskLine(std::string_view* rest);

// Calls entry(number, words) for every line of text that carries an entry, in order, with the
// line's number (from 1, counting every line) and the words before its comment. Line ends are
// LF or CR LF; a UTF-8 byte order mark at the start is skipped; '#' starts a comment that runs
// to the end of the line. Blank and comment-only lines are skipped; a line that fails
// CheckMaskLine is reported and skipped. Nothing is allocated.
template <typename Entry>
void ForEachMaskEntry(std::string_view text, MaskProblems* problems, Entry&& entry) {
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const MaskTextLine line = NextMaskLine(&text);
        if (!line.checked && !CheckMaskLine(line.line, number, problems)) continue;
        MaskWords words(line.content);
        if (!words.empty()) entry(number, words);
    }
}

// How many lines of text start with a byte for which starts() is true, counted up to cap: a
// quick upper bound of the entries of a kind, for sizing tables before a parse (entries that
// start after spaces are not counted; they only cost the tables a rehash). The text is looked
// at in blocks without a branch for each byte, so that the compiler can take many bytes at once;
// a file of short lines costs no more than one of long lines.
template <typename Starts>
size_t CountLinesStartingWith(std::string_view text, size_t cap, Starts&& starts) {
    if (text.empty()) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t count = starts(p[0]) ? 1 : 0;
    constexpr size_t kBlock = 4096;
    for (size_t block = 0; block + 1 < n && count < cap; block += kBlock) {
        const size_t last = std::min(n - 1, block + kBlock);
        size_t found = 0;
        for (size_t i = block; i < last; ++i) {
            found += static_cast<size_t>((p[i] == '\n') & starts(p[i + 1]));
        }
        count += found;
    }
    return std::min(count, cap);
}

// Whether word is a group name: 1 to kMaxMaskNameLength characters of A-Z a-z 0-9 _ . -,
// the first a letter or '_'.
bool IsValidMaskName(std::string_view word);
// What is wrong with a word that IsValidMaskName refused.
std::string DescribeBadName(std::string_view word);
// Both at once, for the checks that want the reason in place.
inline bool IsValidMaskName(std::string_view word, std::string* why) {
    if (IsValidMaskName(word)) return true;
    *why = DescribeBadName(word);
    return false;
}

enum class IdentifierParse { kOk, kNotANumber, kOutOfRange };

// Parses a decimal or 0x-prefixed hexadecimal identifier from 0 to max into *value.
IdentifierParse ParseMaskIdentifier(std::string_view token, uint32_t max, uint32_t* value);

// The message for a token that ParseMaskIdentifier refused: what names the identifier.
std::string DescribeBadIdentifier(const char* what, std::string_view token, IdentifierParse result,
                                  uint32_t max);

// A set of identifiers 0 to bits - 1, as a bitmap of 64-bit words; bit i is identifier i.
class IdentifierSet {
  public:
    explicit IdentifierSet(uint32_t bits) : bits_(bits), words_((bits + 63) / 64, 0) {}

    uint32_t bits() const { return bits_; }
    bool test(uint32_t id) const { return (words_[id / 64] >> (id % 64)) & 1u; }
    void set(uint32_t id) {
        if (test(id)) return;
        words_[id / 64] |= uint64_t{1} << (id % 64);
        ++count_;
    }
    // The first identifier of low..high (both included) in the set, or -1.
    int64_t FirstIn(uint32_t low, uint32_t high) const;
    // Adds low..high, both included, none of which may be in the set yet (FirstIn said so).
    void AddRange(uint32_t low, uint32_t high);
    // How many identifiers the set holds.
    uint32_t count() const { return count_; }
    // Empties the set.
    void clear();
    // The set as the bitmap of a selection request: bit i % 8 of byte i / 8, least significant
    // bit first, over bytes bytes.
    void WriteBitmap(uint8_t* out, size_t bytes) const;
    // The same bitmap, read in place where the words' bytes already are one (little-endian
    // processors), else written into scratch of at least bytes bytes.
    const uint8_t* Bitmap(uint8_t* scratch, size_t bytes) const;
    // The identifiers in ascending order.
    std::vector<uint16_t> ToVector() const;

  private:
    uint32_t bits_;
    uint32_t count_ = 0;
    std::vector<uint64_t> words_;
};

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
bool ParseMaskIdentifierList(MaskWords words, const IdentifierListKinds& kinds, size_t line,
                             IdentifierSet* set, MaskProblems* problems);

// Quotes a word for a message, showing at most a few dozen characters of it.
std::string QuoteToken(std::string_view token);

// "0-7, 12, 20-24": identifiers (sorted or not) written as sorted ranges.
std::string DescribeIdentifiers(std::vector<uint16_t> ids);

}  // namespace dovrin
}  // namespace quelt_modem
