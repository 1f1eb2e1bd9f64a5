// Splitting a mask file into lines, and a line into words: the text rules that trace mask files
// and metric files share. The parsers take a file one line at a time and keep no word of it:
// each line's words are read where they stand and forgotten with the line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "MaskProblems.h"

namespace quelt_modem {
namespace dovrin {

// Longest line accepted, in bytes, without its line end.
constexpr size_t kMaxMaskLineLength = 4096;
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

    // The text of the words left, from the next word on.
    std::string_view Rest() const {
        return std::string_view(next_, static_cast<size_t>(end_ - next_));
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
// kMessages: whether the problem gets its message (see ProblemMessages).
template <ProblemMessages kMessages>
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
// CheckMaskLine is reported and skipped. Nothing is allocated. The walk stops once problems is
// full.
//
// First, every line is offered to plain(number, &rest), rest being the text from the line's
// start: a parser's quick reading of the commonest form of its entries. When plain takes the
// line it removes the line and its line end from rest and returns true, having done all that
// entry would have done with it (or having kept it to do so before any later line's problem is
// reported); otherwise it leaves rest as it was and the line takes the general path.
template <ProblemMessages kMessages, typename Plain, typename Entry>
void ForEachMaskEntry(std::string_view text, MaskProblems* problems, Plain&& plain, Entry&& entry) {
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    size_t number = 0;
    while (!text.empty() && !problems->full()) {
        ++number;
        if (plain(number, &text)) continue;
        if (problems->full()) break;  // plain reported what came before the line
        const MaskTextLine line = NextMaskLine(&text);
        if (!line.checked && !CheckMaskLine<kMessages>(line.line, number, problems)) continue;
        MaskWords words(line.content);
        if (!words.empty()) entry(number, words);
    }
}

template <ProblemMessages kMessages, typename Entry>
void ForEachMaskEntry(std::string_view text, MaskProblems* problems, Entry&& entry) {
    ForEachMaskEntry<kMessages>(
            text, problems, [](size_t, std::string_view*) { return false; },
            std::forward<Entry>(entry));
}

// Sixteen bytes of text as one value, for the counts that look at a whole text: the compiler
// makes vector instructions of the operations on it, on every processor it builds for.
using MaskTextBytes = uint8_t __attribute__((vector_size(16)));

// The first bytes of the lines CountLinesStartingWith counts: Byte(c) says whether c is one,
// Bytes(v) the same of each of sixteen bytes (0xFF for yes, 0 for no).
struct NameStartBytes {  // a letter or '_', as a name starts
    static bool Byte(unsigned char c) {
        return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || c == '_';
    }
    static MaskTextBytes Bytes(MaskTextBytes v) {
        // Letters moved to the 26 lowest signed values: one signed comparison, which every
        // vector unit has, tells them (an unsigned one takes two on some).
        using Signed = int8_t __attribute__((vector_size(16)));
        const Signed letter = reinterpret_cast<Signed>((v | 0x20) + (0x80 - 'a'));
        return reinterpret_cast<MaskTextBytes>(letter < static_cast<int8_t>(-128 + 26)) |
               reinterpret_cast<MaskTextBytes>(v == '_');
    }
};
template <unsigned char kFirst>
struct ByteIs {
    static bool Byte(unsigned char c) { return c == kFirst; }
    static MaskTextBytes Bytes(MaskTextBytes v) {
        return reinterpret_cast<MaskTextBytes>(v == kFirst);
    }
};

// How many lines of text start with a byte of Starts (NameStartBytes, ByteIs<'g'>), counted up to
// cap: a quick upper bound of the entries of a kind, for sizing tables before a parse (entries
// that start after spaces are not counted; they only cost the tables a rehash). The text is
// looked at 64 bytes at a time, so a file of short lines costs no more than one of long
// lines.
template <typename Starts>
size_t CountLinesStartingWith(std::string_view text, size_t cap) {
    if (text.empty()) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t count = Starts::Byte(p[0]) ? 1 : 0;
    size_t i = 0;  // the line feeds at p[i] are counted up to here, with the byte after each
    constexpr size_t kStep = sizeof(MaskTextBytes);
    // Four steps at a time while there is room for them, with a single test of the end.
    constexpr size_t kBlock = 4 * kStep;
    while (i + kBlock + 1 <= n && count < cap) {
        // Each byte of found counts up to 252 lines, four a block.
        MaskTextBytes found = {};
        for (int k = 0; k < 63 && i + kBlock + 1 <= n; ++k, i += kBlock) {
            for (size_t j = 0; j < kBlock; j += kStep) {
                MaskTextBytes here;
                MaskTextBytes after;
                memcpy(&here, p + i + j, kStep);
                memcpy(&after, p + i + j + 1, kStep);
                found -= reinterpret_cast<MaskTextBytes>(here == '\n') & Starts::Bytes(after);
            }
        }
        for (size_t k = 0; k < kStep; ++k) count += found[k];
    }
    // The last block's worth, at most 64 bytes, one at a time.
    for (; i + 1 < n && count < cap; ++i) {
        count += static_cast<size_t>(p[i] == '\n' && Starts::Byte(p[i + 1]));
    }
    return std::min(count, cap);
}

}  // namespace dovrin
}  // namespace quelt_modem
