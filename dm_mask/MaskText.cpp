/*
 * Cuts the text of a mask file into lines, checks their bytes, and turns words into names, numbers
 * and sets of identifiers. NextMaskLine takes one line off the text and checks it in the same
 * pass, while CheckMaskLine applies the rules one at a time and reports the first one broken.
 * ParseMaskIdentifierList reads plain decimal words itself and hands the others to ParseListWord,
 * which reports their problems. An IdentifierSet keeps identifier n as bit n % 64 of word n / 64,
 * along with a running count.
 */
#include "MaskText.h"

#include <algorithm>
#include <cstdio>

namespace quelt_modem {
namespace dovrin {
namespace {

// Gives 0 to 15, or -1 for anything else; the caller must test for -1 before it uses the digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The parameter is unsigned so that bytes from 0x80 up compare as large values and not as negative
// ones.
bool IsForbidden(unsigned char c) {
    return c != '\t' && (c < 0x20 || c > 0x7E);
}

// Whether any of the eight bytes of word is below 0x20 or above 0x7E. May say yes for a word
// that holds only allowed bytes when it holds a tab; the caller then looks byte by byte.
bool MayHoldForbidden(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    // Subtracting 0x20 sets the top bit of a smaller byte: 0x1F becomes 0xFF, while 0x20 becomes
    // 0. Bytes from 0x80 up are masked out here and left to the next test. A borrow can mark the
    // neighbouring byte wrongly, but only if a byte below it really was under 0x20, so the answer
    // for the whole word holds.
    const uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
    // Adding 1 carries 0x7F to 0x80, and word itself supplies the top bit of larger bytes. A carry
    // out of 0xFF changes nothing, since that byte already counts.
    const uint64_t above_tilde = ((word + kOnes * 0x01) | word) & kHighs;
    return (below_space | above_tilde) != 0;
}

}  // namespace

size_t FindForbiddenCharacter(std::string_view content) {
    size_t i = 0;
    // Eight bytes at a time while they are all plain; byte by byte around a suspect word.
    for (; i + 8 <= content.size(); i += 8) {
        uint64_t word;
        // memcpy may read from any address, whereas a uint64_t pointer would need an aligned one.
        memcpy(&word, content.data() + i, sizeof(word));
        if (!MayHoldForbidden(word)) continue;
        for (size_t k = i; k < i + 8; ++k) {
            if (IsForbidden(static_cast<unsigned char>(content[k]))) return k;
        }
    }
    // Fewer than eight bytes are left, so loading another word would read past the end.
    for (; i < content.size(); ++i) {
        if (IsForbidden(static_cast<unsigned char>(content[i]))) return i;
    }
    return std::string_view::npos;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Whether any byte of word is zero (exact for the question whether there is one).
constexpr uint64_t HasZeroByte(uint64_t word) {
    return (word - kOnes) & ~word & kHighs;
}

// Whether any of the eight bytes may end the plain part of a line: a control character (the
// line feed and the tab among them), a byte above 0x7E, or '#'.
bool MayBeSpecial(uint64_t word) {
    // The XOR makes a '#' byte zero and leaves every other byte nonzero, which turns the search
    // for '#' into a search for a zero byte.
    return MayHoldForbidden(word) || HasZeroByte(word ^ (kOnes * '#')) != 0;
}

}  // namespace

// Takes the first line off rest and returns its part before any comment or refused byte, whether
// it passed the checks, and the whole line without its line end. From "ab # c\r\nd" it returns "ab
// ", true and "ab # c", and leaves "d". An empty rest gives an empty line and stays empty, so a
// calling loop has to stop on that itself.
MaskTextLine NextMaskLine(std::string_view* rest) {
    const char* const start = rest->data();
    const char* const end = start + rest->size();
    const char* p = start;
    for (;;) {
        while (end - p >= 8) {
            uint64_t word;
            memcpy(&word, p, sizeof(word));
            // A suspect word is not skipped. The code below moves p by one byte, and the next turn
            // tries a full word from there, so after a tab the fast steps resume.
            if (MayBeSpecial(word)) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c <= 0x7E && c != '#') {
            ++p;
            continue;
        }
        if (c == '\t') {
            ++p;
            continue;
        }
        break;
    }
    // p is at the end of the text, or at the first byte that is not plain.
    const char* feed = nullptr;
    bool checked = true;
    const char* content_end = p;
    if (p == end) {
        // the last line, without a line end
    } else if (*p == '\n') {
        feed = p;
    } else if (*p == '\r' && p + 1 < end && p[1] == '\n') {
        // The content already ends before the '\r'; the full line loses it further down.
        feed = p + 1;
    } else {
        // A comment, or a byte that is not allowed: the line's end is further on.
        feed = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* line_end = feed != nullptr ? feed : end;
        if (*p == '#') {
            // Comments may hold anything but NUL.
            checked = memchr(p, '\0', static_cast<size_t>(line_end - p)) == nullptr;
        } else {
            // This means only that the line needs CheckMaskLine, not that it is bad. A '\r' as the
            // very last byte of the text lands here too, and once it is cut off below the line may
            // well pass.
            checked = false;
        }
    }
    const char* line_end = feed != nullptr ? feed : end;
    std::string_view line(start, static_cast<size_t>(line_end - start));
    // Only one '\r' is removed. In "ab\r\r\n" the first one stays in the line, and CheckMaskLine
    // refuses it in column 3.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The length includes the comment but not the line end, as in CheckMaskLine.
    if (line.size() > kMaxMaskLineLength) checked = false;
    // Without a line feed the whole rest is consumed, so the last line is returned once.
    rest->remove_prefix(feed != nullptr ? static_cast<size_t>(feed + 1 - start) : rest->size());
    return {std::string_view(start, static_cast<size_t>(content_end - start)), checked, line};
}

// Adds at most one problem for a line, in the order length, NUL, other characters. The line must
// come without its line end, because a '\n' or '\r' outside a comment would be refused as a
// character.
bool CheckMaskLine(std::string_view line, size_t number, MaskProblems* problems) {
    if (line.size() > kMaxMaskLineLength) {
        problems->add(number, MaskProblemKind::kLineTooLong, [&] {
            return "line is " + std::to_string(line.size()) +
                   " bytes long, more than the limit of " + std::to_string(kMaxMaskLineLength);
        });
        return false;
    }
    // Searches the whole line before the comment is cut away, since a NUL is refused in comments
    // too.
    if (memchr(line.data(), '\0', line.size()) != nullptr) {
        problems->add(number, MaskProblemKind::kNulByte,
                      [] { return "holds a NUL byte; mask files are plain text"; });
        return false;
    }
    const void* hash = memchr(line.data(), '#', line.size());
    const std::string_view content =
            hash == nullptr
                    ? line
                    : line.substr(
                              0, static_cast<size_t>(static_cast<const char*>(hash) - line.data()));
    const size_t bad = FindForbiddenCharacter(content);
    if (bad != std::string_view::npos) {
        problems->add(number, MaskProblemKind::kBadCharacter, [&] {
            char hex[8];
            snprintf(hex, sizeof(hex), "0x%02X", static_cast<unsigned char>(content[bad]));
            // bad counts from 0 and the column from 1. Columns are bytes, so a tab counts as one.
            return std::string("character ") + hex + " in column " + std::to_string(bad + 1) +
                   " is not allowed outside a comment";
        });
        return false;
    }
    return true;
}

bool IsValidMaskName(std::string_view word) {
    if (word.empty() || word.size() > kMaxMaskNameLength) return false;
    // The cast keeps the index from 0 to 255; a plain char can be negative and would point before
    // the table.
    if (!(kMaskNameClasses.of[static_cast<unsigned char>(word.front())] & kMaskNameStart))
        return false;
    // The first character is tested again here, so a start character must carry the kMaskNameChar
    // bit as well in the table.
    for (char c : word) {
        if (!(kMaskNameClasses.of[static_cast<unsigned char>(c)] & kMaskNameChar)) return false;
    }
    return true;
}

std::string DescribeBadName(std::string_view word) {
    if (word.size() > kMaxMaskNameLength) {
        return "name " + QuoteToken(word) + " is longer than " +
               std::to_string(kMaxMaskNameLength) + " characters";
    }
    if (word.empty() ||
        !(kMaskNameClasses.of[static_cast<unsigned char>(word.front())] & kMaskNameStart)) {
        return "name " + QuoteToken(word) + " must start with a letter or '_'";
    }
    // Reached by elimination: the length and the first character are fine, so a word that was
    // refused has its bad character further on.
    return "name " + QuoteToken(word) + " may hold only letters, digits, '_', '.' and '-'";
}

// Accepts decimal digits, or hex digits after 0x or 0X, with no sign or space; leading zeros do
// not change the base, so "010" is 10. Writes *value only when it returns kOk.
IdentifierParse ParseMaskIdentifier(std::string_view token, uint32_t max, uint32_t* value) {
    // A bare "0x" is too short for the hex form; it is read as decimal and refused at the 'x'.
    const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    const std::string_view digits = hex ? token.substr(2) : token;
    if (digits.empty()) return IdentifierParse::kNotANumber;
    // Saturate above max instead of overflowing; every digit is still checked.
    uint64_t result = 0;
    // With max 15399 the result stops at 15400: "99999" goes 9, 99, 999, 9999, 15400 and is out of
    // range. Once there it cannot fall back, and "99999x" is still found to be no number.
    const uint64_t saturated = uint64_t{max} + 1;
    if (hex) {
        for (char c : digits) {
            const int digit = HexDigit(c);
            if (digit < 0) return IdentifierParse::kNotANumber;
            result = std::min<uint64_t>(result * 16 + static_cast<uint64_t>(digit), saturated);
        }
    } else {
        for (char c : digits) {
            const unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
            if (digit > 9) return IdentifierParse::kNotANumber;
            result = std::min<uint64_t>(result * 10 + digit, saturated);
        }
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

namespace {

// The bits of a word from bit `from` on, and up to bit `to` included.
constexpr uint64_t BitsFrom(uint32_t from) {
    // from must be below 64, as a shift by the full width is undefined; callers pass a remainder
    // of 64.
    return ~uint64_t{0} << from;
}
constexpr uint64_t BitsUpTo(uint32_t to) {
    // Bit 63 has its own case because it would need a shift by 64. For to = 2, 1 << 3 is 8, and
    // less 1 that is 7: bits 0 to 2.
    return to == 63 ? ~uint64_t{0} : (uint64_t{1} << (to + 1)) - 1;
}

}  // namespace

// Returns the lowest member from low to high, both included, or -1 if there is none. Needs low <=
// high and high within the set, as nothing here checks the index.
int64_t IdentifierSet::FirstIn(uint32_t low, uint32_t high) const {
    const uint32_t first = low / 64;
    const uint32_t last = high / 64;
    const uint64_t* words = words_.data();
    if (first == last) {
        const uint64_t word = words[first] & BitsFrom(low % 64) & BitsUpTo(high % 64);
        // __builtin_ctzll is undefined for zero, so each use in this method follows a test of the
        // word.
        return word != 0 ? int64_t{first} * 64 + __builtin_ctzll(word) : -1;
    }
    if (const uint64_t word = words[first] & BitsFrom(low % 64); word != 0) {
        return int64_t{first} * 64 + __builtin_ctzll(word);
    }
    // The loops below stop before the last word, whose bits above high do not belong to the range
    // and must be masked off.
    uint32_t w = first + 1;
    // Four words at a time while they are all empty, the usual case of a range new to the list.
    while (w + 4 <= last && (words[w] | words[w + 1] | words[w + 2] | words[w + 3]) == 0) w += 4;
    for (; w < last; ++w) {
        if (words[w] != 0) return int64_t{w} * 64 + __builtin_ctzll(words[w]);
    }
    if (const uint64_t word = words[last] & BitsUpTo(high % 64); word != 0) {
        return int64_t{last} * 64 + __builtin_ctzll(word);
    }
    return -1;
}

// Needs low <= high, both within the set, and no member of the range present yet: the count grows
// by the full length without looking. The list parser asks FirstIn before it calls this. Adding 60
// to 130 sets bits 60 to 63 of word 0, all of word 1 and bits 0 to 2 of word 2, and adds 71 to the
// count.
void IdentifierSet::AddRange(uint32_t low, uint32_t high) {
    const uint32_t first = low / 64;
    const uint32_t last = high / 64;
    if (first == last) {
        words_[first] |= BitsFrom(low % 64) & BitsUpTo(high % 64);
    } else {
        words_[first] |= BitsFrom(low % 64);
        std::fill(words_.begin() + first + 1, words_.begin() + last, ~uint64_t{0});
        words_[last] |= BitsUpTo(high % 64);
    }
    count_ += high - low + 1;
}

void IdentifierSet::clear() {
    std::fill(words_.begin(), words_.end(), 0);
    count_ = 0;
}

// Writes identifier n as bit n % 8 of byte n / 8, so 10 is bit 2 of byte 1. No more bytes are
// written than the set has; any beyond that in out keep their old values.
void IdentifierSet::WriteBitmap(uint8_t* out, size_t bytes) const {
    bytes = std::min(bytes, words_.size() * sizeof(uint64_t));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The words' bytes in memory are already the bitmap's.
    memcpy(out, words_.data(), bytes);
#else
    for (size_t i = 0; i < bytes; ++i) {
        // Takes the bytes of each word from the lowest up by shifting, which gives the same layout
        // whatever the byte order of the machine.
        out[i] = static_cast<uint8_t>(words_[i / 8] >> (8 * (i % 8)));
    }
#endif
}

// The result points either into the set or to scratch, depending on the byte order. The caller
// must therefore supply a scratch of the given size, keep both alive while it reads, and not
// change the set meanwhile.
const uint8_t* IdentifierSet::Bitmap(uint8_t* scratch, size_t bytes) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    (void)scratch;
    (void)bytes;
    return reinterpret_cast<const uint8_t*>(words_.data());
#else
    WriteBitmap(scratch, bytes);
    return scratch;
#endif
}

std::vector<uint16_t> IdentifierSet::ToVector() const {
    std::vector<uint16_t> ids;
    ids.reserve(count());
    for (size_t w = 0; w < words_.size(); ++w) {
        // word & (word - 1) clears the lowest set bit, so each turn yields one member and the
        // result comes out in rising order without duplicates.
        for (uint64_t word = words_[w]; word != 0; word &= word - 1) {
            ids.push_back(
                    static_cast<uint16_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(word))));
        }
    }
    return ids;
}

namespace {

// One word of an identifier list, with every problem it may have.
bool ParseListWord(std::string_view token, const IdentifierListKinds& kinds, size_t line,
                   IdentifierSet* set, MaskProblems* problems) {
    const uint32_t max = set->bits() - 1;
    // Splits at the first dash. "1-2-3" leaves "2-3" as its upper end, and "-5" or "5-" leaves an
    // empty end; ParseMaskIdentifier takes none of these for a number.
    const size_t dash = token.find('-');
    const std::string_view low_text = token.substr(0, dash);
    const std::string_view high_text =
            dash == std::string_view::npos ? token : token.substr(dash + 1);
    uint32_t low = 0;
    uint32_t high = 0;
    const IdentifierParse low_result = ParseMaskIdentifier(low_text, max, &low);
    const IdentifierParse high_result = dash == std::string_view::npos
                                                ? low_result
                                                : ParseMaskIdentifier(high_text, max, &high);
    if (dash == std::string_view::npos) high = low;
    // Tested before the range of values, so "99999-x" is reported as no number even though its
    // first half is too large.
    if (low_result == IdentifierParse::kNotANumber || high_result == IdentifierParse::kNotANumber) {
        problems->add(line, kinds.not_a_number, [&] {
            return std::string(kinds.what) + " " + QuoteToken(token) +
                   " is neither a number nor a range FIRST-LAST";
        });
        return false;
    }
    if (low_result != IdentifierParse::kOk || high_result != IdentifierParse::kOk) {
        // When both ends are too large, the message names the first.
        const std::string_view bad = low_result != IdentifierParse::kOk ? low_text : high_text;
        problems->add(line, kinds.out_of_range, [&] {
            return DescribeBadIdentifier(kinds.what, bad, IdentifierParse::kOutOfRange, max);
        });
        return false;
    }
    if (low > high) {
        problems->add(line, MaskProblemKind::kBackwardsRange,
                      [&] { return "range " + QuoteToken(token) + " runs backwards"; });
        return false;
    }
    const int64_t taken = set->FirstIn(low, high);
    // With 5 already in the set, "3-9" adds 3 and 4 and reports 5. If low itself is taken there is
    // nothing to add, and for low 0 the subtraction would go below zero.
    if (taken >= 0) {
        // The identifiers before the one listed twice count as listed.
        if (taken > low) set->AddRange(low, static_cast<uint32_t>(taken - 1));
        problems->add(line, kinds.twice, [&] {
            return std::string(kinds.what) + " " + std::to_string(taken) + " is listed twice";
        });
        return false;
    }
    set->AddRange(low, high);
    return true;
}

}  // namespace

// Stops at the first bad word and returns false with one problem added; identifiers from the words
// before it stay in the set. An empty list returns true and adds nothing. The set is not cleared
// first, so identifiers already in it count as listed.
bool ParseMaskIdentifierList(MaskWords words, const IdentifierListKinds& kinds, size_t line,
                             IdentifierSet* set, MaskProblems* problems) {
    const uint64_t limit = set->bits();
    // Most words are a decimal number or a range of two, new to the list: those are taken in
    // the one look that finds their end, their digits going into a register as they pass.
    // Anything else, and every problem, takes the full path with the whole word.
    const std::string_view rest = words.Rest();
    const char* p = rest.data();
    const char* const end = p + rest.size();
    const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
    const auto number = [&p, end, limit] {
        uint64_t value = 0;
        // A character below '0' wraps to a huge unsigned value, so the one comparison with 9
        // refuses both sides. The value saturates at limit, one above the largest identifier, and
        // so fails the tests below.
        for (unsigned digit; p != end && (digit = static_cast<unsigned char>(*p) - '0') <= 9; ++p) {
            value = std::min<uint64_t>(value * 10 + digit, limit);
        }
        return value;
    };
    // Each turn expects p on the first byte of a word, which is why the spaces behind a word are
    // skipped at the end of the turn.
    while (p != end) {
        const char* const start = p;
        const uint64_t low = number();
        // If p has not moved there were no digits, and the 0 that number returned means nothing.
        bool plain = p != start;
        bool range = false;
        uint64_t high = low;
        if (plain && p != end && *p == '-') {
            const char* const second = ++p;
            high = number();
            plain = p != second;
            range = true;
        }
        bool taken = false;
        if (plain && (p == end || is_space(*p))) {
            // Nothing has been added when one of these tests fails, so ParseListWord can read the
            // same word afresh.
            if (!range && low < limit && !set->test(static_cast<uint32_t>(low))) {
                set->set(static_cast<uint32_t>(low));
                taken = true;
            } else if (range && low <= high && high < limit &&
                       set->FirstIn(static_cast<uint32_t>(low), static_cast<uint32_t>(high)) < 0) {
                set->AddRange(static_cast<uint32_t>(low), static_cast<uint32_t>(high));
                taken = true;
            }
        }
        // Not yet an error: "0x10" stops at the 'x' and comes here, and ParseListWord accepts it.
        // p may be anywhere in the word, so it first moves to the word's end.
        if (!taken) {
            while (p != end && !is_space(*p)) ++p;
            if (!ParseListWord(std::string_view(start, static_cast<size_t>(p - start)), kinds, line,
                               set, problems)) {
                return false;
            }
        }
        while (p != end && is_space(*p)) ++p;
    }
    return true;
}

// A token of 40 bytes is shown whole; one of 41 shows its first 40 and then dots inside the
// quotes.
std::string QuoteToken(std::string_view token) {
    constexpr size_t kShown = 40;
    if (token.size() <= kShown) return "\"" + std::string(token) + "\"";
    return "\"" + std::string(token.substr(0, kShown)) + "...\"";
}

std::string DescribeIdentifiers(std::vector<uint16_t> ids) {
    std::sort(ids.begin(), ids.end());
    std::string text;
    for (size_t i = 0; i < ids.size();) {
        // j moves to the last identifier of the run that starts at i. The sum is an int, so 65535
        // + 1 does not wrap to 0. A duplicate ends the run: 5, 5 is written as "5, 5".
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
