// The text forms the tools share: hex both ways, words between blanks, JSON strings under both
// policies for text that is not UTF-8, and input text made safe for a message.
#include <ToolText.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_tools {
namespace {

TEST(ToolTextTest, HexReadsBackWhatItWrites) {
    const std::vector<uint8_t> bytes = {0x00, 0x7F, 0x80, 0xA0, 0xFF};
    EXPECT_EQ(HexBytes(bytes), "007f80a0ff");
    EXPECT_EQ(HexBytes(nullptr, 0), "");
    std::vector<uint8_t> read;
    EXPECT_EQ(ParseHex("007F80a0Ff", &read), "");
    EXPECT_EQ(read, bytes);
}

TEST(ToolTextTest, BadHexSaysWhyAndLeavesTheBytes) {
    struct Case {
        const char* word;
        const char* problem;
    };
    for (const Case& c : {
                 Case{"0g", "bad hex \"0g\": \"g\" is not a hexadecimal digit"},
                 Case{"abc", "bad hex \"abc\": an odd number of digits (two make a byte)"},
                 Case{"0x01", "bad hex \"0x01\": \"x\" is not a hexadecimal digit"},
         }) {
        std::vector<uint8_t> bytes = {1, 2};
        EXPECT_EQ(ParseHex(c.word, &bytes), c.problem);
        EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2})) << c.word;
    }
}

TEST(ToolTextTest, WordsAreRunsBetweenSpacesAndTabs) {
    using Words = std::vector<std::string_view>;
    EXPECT_EQ(SplitBlankWords(" \tregister  dm0\t1 "), (Words{"register", "dm0", "1"}));
    EXPECT_EQ(SplitBlankWords(" \t "), Words{});
    EXPECT_EQ(SplitBlankWords("a\nb"), Words{"a\nb"});  // a line break is no blank
    EXPECT_EQ(TrimBlanks("\t a b \t"), "a b");
}

TEST(ToolTextTest, JsonStringEscapesAndTreatsBadUtf8ByPolicy) {
    struct Case {
        std::string_view text;
        const char* replaced;       // NotUtf8::kReplace
        const char* bytes_escaped;  // NotUtf8::kEscapeBytes
    };
    const Case cases[] = {
            {"plain", "\"plain\"", "\"plain\""},
            {"q\"b\\n\nt\tr\r", R"("q\"b\\n\nt\tr\r")", R"("q\"b\\n\nt\tr\r")"},
            {std::string_view("\x01\x7f\0", 3), R"("\u0001\u007f\u0000")",
             R"("\u0001\u007f\u0000")"},
            // Well-formed UTF-8 passes as it is under both.
            {"dm\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
             "\"dm\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
             "\"dm\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
            // A stray byte: replaced alone, or every high byte of the text escaped.
            {"\xc3\xa9\xff", "\"\xc3\xa9\\ufffd\"", R"("\u00c3\u00a9\u00ff")"},
            // An overlong form, a surrogate and a cut sequence are not UTF-8.
            {"\xc0\xaf", R"("\ufffd\ufffd")", R"("\u00c0\u00af")"},
            {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\u00ed\u00a0\u0080")"},
            {"a\xe2\x82", R"("a\ufffd\ufffd")", R"("a\u00e2\u0082")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonString(c.text, NotUtf8::kReplace), c.replaced) << c.replaced;
        EXPECT_EQ(JsonString(c.text, NotUtf8::kEscapeBytes), c.bytes_escaped) << c.bytes_escaped;
    }
}

TEST(ToolTextTest, EscapeTextLeavesNoRawControlOrStrayByte) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        const char* shown;
    };
    const Case cases[] = {
            {"plain words, a \\ and \"quotes\"", "plain words, a \\ and \"quotes\""},
            {"cr\rlf\ntab\t", R"(cr\rlf\ntab\t)"},
            {"nul\0bell\a esc\x1b del\x7f"sv, R"(nul\x00bell\x07 esc\x1b del\x7f)"},
            // Well-formed UTF-8 stays; the second set of control characters does not.
            {"dm\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
             "dm\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
            {"csi\xc2\x9b nbsp\xc2\xa0", "csi\\xc2\\x9b nbsp\xc2\xa0"},
            // A stray byte, an overlong form, a surrogate and a cut sequence, byte by byte.
            {"\xff\xfe", R"(\xff\xfe)"},
            {"\xc0\xaf", R"(\xc0\xaf)"},
            {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
            {"a\xe2\x82", R"(a\xe2\x82)"},
            {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace vesk_tools
