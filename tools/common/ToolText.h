// The text forms the tools share: bytes written as hexadecimal, JSON strings, text of the input
// made safe to show, and lines of words between blanks (the scenario language of vesk-host and
// the request lines of vesk-decode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_tools {

// Lowercase hexadecimal, two digits a byte, nothing between them.
std::string HexBytes(const uint8_t* data, size_t size);
inline std::string HexBytes(const std::vector<uint8_t>& bytes) {
    return HexBytes(bytes.data(), bytes.size());
}

// Empty when word is an even number of hexadecimal digits of either case (*out then holds its
// bytes), else what is wrong with it, the word quoted; *out is then left alone.
std::string ParseHex(std::string_view word, std::vector<uint8_t>* out);

// How JsonString writes text that is not well-formed UTF-8 (overlong forms and surrogates count as
// not well-formed).
enum class NotUtf8 {
    // Each byte that starts no well-formed sequence becomes U+FFFD; the rest stays as it is.
    kReplace,
    // When any of it is not UTF-8, every byte from 0x80 up is written as \u00XX, so that the
    // bytes can be told from the line (a path, a word of a binary file).
    kEscapeBytes,
};

// The text as a JSON string literal, quotes included: quote and backslash escaped, line feed,
// tab and carriage return as \n, \t and \r, other control characters as \u00XX.
std::string JsonString(std::string_view text, NotUtf8 not_utf8);

// Text of the input (a file name, a word, a line) as a message may show it: one line that holds
// no byte a terminal would act on and no raw byte that is not UTF-8. Well-formed UTF-8 stays as
// it is; a tab, line feed and carriage return become \t, \n and \r, every other control
// character (below 0x20, 0x7F, and U+0080 to U+009F) and every byte that starts no well-formed
// sequence \xHH, one escape a byte. A backslash stays, so that paths and the messages' own
// words read as written; the tools' JSON forms are the exact ones. A tool escapes each message
// once, where it prints it.
std::string EscapeText(std::string_view text);

// A space or a tab: what separates words.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The text without the blanks at either end.
std::string_view TrimBlanks(std::string_view text);

// The words of text: the runs of characters between blanks.
std::vector<std::string_view> SplitBlankWords(std::string_view text);

}  // namespace vesk_tools
