/*
 * Converts between bytes, hexadecimal and printable text. The two escaping functions walk the text
 * byte by byte and ask one shared UTF-8 check how long the sequence at a position is, where 0
 * means ill-formed. They differ in output: one writes a JSON literal, the other a single line fit
 * for a message. Trimming and splitting return views into the caller's characters, so those must
 * outlive the results.
 */
#include "ToolText.h"

#include <cstdio>

namespace vesk_tools {
namespace {

// The value 0 to 15, or -1 for another character; ParseHex uses the sign as its validity test
// before it converts.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The length of the well-formed UTF-8 sequence at text[i] (a byte from 0x80 up), or 0.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length;
    uint32_t minimum;
    uint32_t code;
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
    // from 0xF5 up the code would pass 0x10FFFF; all of these fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads the following bytes without a bounds check.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 80 decodes to 0, below the minimum for
    // three bytes, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Empty text counts as UTF-8. Bytes below 0x80 are stepped over here because Utf8SequenceLength
// returns 0 for them.
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string HexBytes(const uint8_t* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

std::string ParseHex(std::string_view word, std::vector<uint8_t>* out) {
    // The whole word is checked before out is touched, which is what leaves out alone on failure.
    // A bad digit is reported ahead of an odd length.
    for (char c : word) {
        if (HexDigit(c) < 0) {
            return "bad hex " + Quote(word) + ": " + Quote(std::string(1, c)) +
                   " is not a hexadecimal digit";
        }
    }
    if (word.size() % 2 != 0) {
        return "bad hex " + Quote(word) + ": an odd number of digits (two make a byte)";
    }
    out->clear();
    out->reserve(word.size() / 2);
    // The length is even by now, so i + 1 stays inside the word. "3F" gives 3 * 16 + 15 = 63; an
    // empty word gives no bytes and counts as success.
    for (size_t i = 0; i < word.size(); i += 2) {
        out->push_back(static_cast<uint8_t>(HexDigit(word[i]) * 16 + HexDigit(word[i + 1])));
    }
    return "";
}

std::string JsonString(std::string_view text, NotUtf8 not_utf8) {
    const bool escape_bytes = not_utf8 == NotUtf8::kEscapeBytes && !IsUtf8(text);
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && escape_bytes)) {
            // The escape is six characters and a terminating NUL, seven in all.
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        } else if (c >= 0x80 && not_utf8 == NotUtf8::kReplace) {
            const size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\\ufffd";
                // Moves one byte only, so a valid sequence right after a bad byte is still found.
                // A cut-off E2 82 at the end gives two replacements.
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            // The position has already moved past the sequence, and the increment at the loop's
            // end would skip a byte.
            continue;
        } else {
            // Under kEscapeBytes, text that is well-formed reaches this branch for its bytes from
            // 0x80 up too, and they are copied one at a time.
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

std::string EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned char byte) {
        char code[8];
        snprintf(code, sizeof(code), "\\x%02x", byte);
        out += code;
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The three named escapes are tested before the range below 0x20, which contains them and
        // would write them as \x0a, \x09 and \x0d.
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            // U+0080 to U+009F, the second set of control characters, is 0xC2 0x80 to 0xC2 0x9F.
            const bool control =
                    length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
            if (length == 0 || control) {
                // The end is fixed before the loop moves i. An ill-formed byte is escaped alone, a
                // control character in both its bytes: C2 85 becomes \xc2\x85.
                const size_t end = length == 0 ? i + 1 : i + length;
                for (; i < end; ++i) escape(static_cast<unsigned char>(text[i]));
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

// Text of blanks only gives an empty view; the emptiness tests come first because front and back
// need a character to read.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> SplitBlankWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        // Trailing blanks leave start at the end of the text with no word after it. This test
        // drops that empty run, so "a  b " gives two words and blank text none.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace vesk_tools
