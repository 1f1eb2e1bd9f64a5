/*
 * Reads one line of text as a flat JSON object in a single left-to-right pass, with one position
 * in the text shared by all the steps. Parse drives the grammar: blanks, a quoted name, a colon,
 * then a string or a bare scalar, until the closing brace. The reading steps return false on
 * failure after storing a message, and Parse hands that message back as its result. The column in
 * a message comes from the position at that moment, so where a step leaves the position decides
 * what the user is pointed to.
 */
#include "FlatJson.h"

#include <cstdint>
#include <utility>

#include "ToolText.h"

namespace vesk_tools {
namespace {

// Holds the state of one parse. It keeps only a view, so the characters must outlive it, and the
// position starts at 0 and is not reset, so an instance serves one text.
class FlatJson {
  public:
    explicit FlatJson(std::string_view text) : text_(text) {}

    // Empty on success, else what is wrong and where.
    std::string Parse(std::map<std::string, JsonValue>* object) {
        // The map is not cleared first: a name it already holds counts as a duplicate, and on
        // failure it keeps the members read before the problem.
        SkipSpace();
        if (!Eat('{')) return Problem("expected '{'");
        SkipSpace();
        if (!Eat('}')) {
            while (true) {
                // After a comma the loop comes back here, so a trailing comma as in {"a":1,} fails
                // on the brace, where a quoted name is required.
                SkipSpace();
                // Declared inside the loop because String appends to its argument; a string kept
                // from the previous member would run the names together.
                std::string key;
                if (Peek() != '"') return Problem("expected a member name in quotes");
                if (!String(&key)) return problem_;
                SkipSpace();
                if (!Eat(':')) return Problem("expected ':'");
                SkipSpace();
                JsonValue value;
                // The first character alone decides the kind, and is_string keeps "1" and 1 apart
                // although both have the text 1.
                if (Peek() == '"') {
                    value.is_string = true;
                    if (!String(&value.text)) return problem_;
                } else if (!Scalar(&value.text)) {
                    return problem_;
                }
                if (object->count(key) != 0) return Problem("member \"" + key + "\" twice");
                (*object)[key] = std::move(value);
                SkipSpace();
                if (Eat(',')) continue;
                if (Eat('}')) break;
                return Problem("expected ',' or '}'");
            }
        }
        SkipSpace();
        if (pos_ != text_.size()) return Problem("text after the object");
        return "";
    }

  private:
    // The end of the text reads as NUL, which matches none of the characters the grammar asks for,
    // so callers need no bounds check of their own.
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++pos_;
        return true;
    }
    // Carriage returns are passed over too, so one left at the end of a line does not count as
    // text after the object.
    void SkipSpace() {
        while (pos_ < text_.size() && (IsBlank(text_[pos_]) || text_[pos_] == '\r')) ++pos_;
    }
    // Columns count bytes from 1: position 0 is column 1, and a two-byte character takes two
    // columns.
    std::string Problem(const std::string& what) {
        problem_ = what + " at column " + std::to_string(pos_ + 1);
        return problem_;
    }
    bool Fail(const std::string& what) {
        Problem(what);
        return false;
    }

    // A number or a literal; nested objects and arrays are not vesk-host's.
    bool Scalar(std::string* out) {
        // Refused up front, since the loop below would otherwise take the bracket as the start of
        // a scalar's text.
        if (Peek() == '{' || Peek() == '[') return Fail("a nested value (vesk-host writes none)");
        const size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // The delimiter is left unread for Parse, which needs the comma or brace to tell
            // whether another member follows.
            if (c == ',' || c == '}' || IsBlank(c)) break;
            ++pos_;
        }
        *out = std::string(text_.substr(start, pos_ - start));
        // Reached when a delimiter or the end of the text stands where the value should be, as in
        // {"a":,}.
        if (out->empty()) return Fail("expected a value");
        return true;
    }

    // Reads four digits from the position, most significant first: 00e9 gives 0xE9. The position
    // moves only on success, so a failure points at the first digit place.
    bool Hex4(uint32_t* code) {
        if (pos_ + 4 > text_.size()) return Fail("a short \\u escape");
        *code = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text_[pos_ + k];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return Fail("a bad \\u escape");
            *code = *code * 16 + static_cast<uint32_t>(digit);
        }
        pos_ += 4;
        return true;
    }

    // Expects a code point up to 0x10FFFF that is no surrogate, which String ensures. The lead
    // byte carries the top bits and the following bytes six bits each: 0x20AC becomes E2 82 AC.
    static void AppendUtf8(uint32_t code, std::string* out) {
        if (code < 0x80) {
            *out += static_cast<char>(code);
        } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | (code >> 6));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out += static_cast<char>(0xE0 | (code >> 12));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (code >> 18));
            *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The position must be on the opening quote. Content is appended to out, which can hold part
    // of the string if this fails; on success the position is just past the closing quote.
    bool String(std::string* out) {
        const size_t start = pos_;
        ++pos_;  // '"'
        while (true) {
            if (pos_ >= text_.size()) {
                // Back to the opening quote, so that the column names where the string began and
                // not the end of the text.
                pos_ = start;
                return Fail("a string that never ends");
            }
            const char c = text_[pos_++];
            if (c == '"') return true;
            // Compared as unsigned because char may be signed, and bytes from 0x80 up would then
            // be negative and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a control character in a string");
            if (c != '\\') {
                *out += c;
                continue;
            }
            // The text ended right after a backslash, so there is no escape letter to read.
            if (pos_ >= text_.size()) {
                pos_ = start;
                return Fail("a string that never ends");
            }
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    *out += e;
                    break;
                case 'b':
                    *out += '\b';
                    break;
                case 'f':
                    *out += '\f';
                    break;
                case 'n':
                    *out += '\n';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case 'u': {
                    uint32_t code;
                    if (!Hex4(&code)) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        uint32_t low;
                        // Hex4 leaves the position within the text, so near the end substr returns
                        // a shorter view, which fails the comparison instead of throwing.
                        if (text_.substr(pos_, 2) != "\\u") return Fail("a lone surrogate");
                        pos_ += 2;
                        if (!Hex4(&low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone surrogate");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return Fail("a lone surrogate");
                    }
                    AppendUtf8(code, out);
                    break;
                }
                default:
                    return Fail(std::string("a bad escape \\") + e);
            }
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string problem_;
};

}  // namespace

std::string ParseFlatJsonObject(std::string_view text, std::map<std::string, JsonValue>* object) {
    return FlatJson(text).Parse(object);
}

}  // namespace vesk_tools
