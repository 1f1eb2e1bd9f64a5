// The checker's explanation of a logging configuration: it reaches the parser's verdict and record
// on every text, and it names the word at fault and what was meant.
#include <android-base/file.h>
#include <android-base/logging.h>
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ConfigCheck.h"
#include "LoggingConfig.h"

namespace {

using namespace std::string_literals;
using quelt_modem::dovrin::ConfigDiagnosis;
using quelt_modem::dovrin::DiagnoseLoggingConfig;
using quelt_modem::dovrin::LoggingConfig;
using quelt_modem::dovrin::QuoteConfigWord;
using testing::HasSubstr;

// Each test in this file runs with a logger that drops every message. The logger is one setting
// for the whole process, not one per test, so the fixture has to switch it back when a test ends.
// A new test that calls the parser should use this fixture with TEST_F.
class ConfigCheckTest : public testing::Test {
  protected:
    // The parser logs every text it reads; thousands of texts would flood the test's output.
    void SetUp() override {
        android::base::SetLogger([](android::base::LogId, android::base::LogSeverity, const char*,
                                    const char*, unsigned int, const char*) {});
    }
    // Without this, the empty logger would stay in place for whatever runs later in the same
    // process. It installs the stderr logger, not whichever logger was active before SetUp.
    void TearDown() override { android::base::SetLogger(android::base::StderrLogger); }
};

// Failure messages print texts through this, because many of them differ only in a tab, a carriage
// return or a line end. A tab, for example, shows as \t.
std::string Show(const std::string& text) {
    return QuoteConfigWord(text);
}

// The explanation's verdict and record against the parser's own.
void ExpectAgreement(const std::string& text) {
    const std::unique_ptr<LoggingConfig> parsed = LoggingConfig::Create(text);
    const ConfigDiagnosis diagnosis = DiagnoseLoggingConfig(text);
    // A disagreement has to stop here: if the checker accepted a text that the parser rejected,
    // there would be no parsed record to compare with.
    ASSERT_EQ(diagnosis.accepted, parsed != nullptr)
            << Show(text) << ": " << diagnosis.problem.message;
    // Both sides reject the text at this point. The record is not compared, but the checker still
    // owes an explanation, so an empty message is a failure.
    if (parsed == nullptr) {
        EXPECT_FALSE(diagnosis.problem.message.empty()) << Show(text);
        return;
    }
    // Both sides accept the text from here on. The fields are compared one by one, so a field
    // added to LoggingConfig needs its own line here, or a difference in it goes unnoticed.
    const LoggingConfig& d = diagnosis.config;
    EXPECT_EQ(d.enable_exmetric, parsed->enable_exmetric) << Show(text);
    EXPECT_EQ(d.enable_exmetric_internal, parsed->enable_exmetric_internal) << Show(text);
    EXPECT_EQ(d.logging_index, parsed->logging_index) << Show(text);
    EXPECT_EQ(d.log_count, parsed->log_count) << Show(text);
    EXPECT_EQ(d.log_path, parsed->log_path) << Show(text);
}

// Returns the contents, not the names, of the files in one directory whose names end in the
// suffix. An empty suffix matches every name. Subdirectories are not searched, and a directory
// that cannot be opened gives an empty list, so a caller has to check for that itself.
std::vector<std::string> FilesIn(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> texts;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return texts;
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        // The length test must come first, since the subtraction would wrap around for a name
        // shorter than the suffix. With ".cfg", the name "a.cfg" is compared from position 1,
        // while "ab" is skipped by its length alone.
        if (name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        std::string text;
        // With an empty suffix the entries "." and ".." get this far too. Reading a directory as a
        // file fails, so they add nothing to the list.
        if (android::base::ReadFileToString(dir + "/" + name, &text)) texts.push_back(text);
    }
    closedir(d);
    return texts;
}

TEST_F(ConfigCheckTest, AgreesWithTheParserOnTheSamplesAndTheFuzzCorpus) {
    const std::vector<std::string> samples = FilesIn(VESK_CONFIG_SAMPLES, ".cfg");
    const std::vector<std::string> corpus = FilesIn(VESK_CONFIG_CORPUS, "");
    // A wrong path would leave the loops below with nothing to do and the test would pass without
    // checking a text. These two assertions turn that into a failure.
    ASSERT_FALSE(samples.empty());
    ASSERT_FALSE(corpus.empty());
    // Neither loop stops at a failure, so one run reports every sample and corpus file on which
    // the two sides disagree.
    for (const std::string& text : samples) ExpectAgreement(text);
    for (const std::string& text : corpus) ExpectAgreement(text);
}

// Texts built from the words and separators that matter to the parser, and the samples with
// bytes changed, inserted and removed: a fixed seed keeps every run the same.
TEST_F(ConfigCheckTest, AgreesWithTheParserOnGeneratedTexts) {
    // The list mixes valid words with near misses: misspelt flags, options with the value
    // attached, 3 and 4 on either side of the upper limit of -i, and numbers on either side of the
    // 32-bit limits. The NUL entry needs its s suffix, because a plain "\0" would convert to an
    // empty string.
    const std::vector<std::string> words = {"vesk_logging",
                                            "start",
                                            "-i",
                                            "-n",
                                            "-o",
                                            "--enable_exmetric",
                                            "--enable_exmetric_internal",
                                            "--enable-exmetric",
                                            "-x",
                                            "-",
                                            "x-",
                                            "-abc",
                                            "a--b",
                                            "0",
                                            "3",
                                            "4",
                                            "-1",
                                            "08",
                                            "\t0x3",
                                            "\v0X2",
                                            "0x3",
                                            "0X2",
                                            "0x",
                                            "+3",
                                            "-0x5",
                                            "3abc",
                                            "\t2",
                                            "2\t",
                                            "\f1",
                                            "2147483647",
                                            "2147483648",
                                            "-2147483648",
                                            "-2147483649",
                                            "99999999999999999999",
                                            "/data/vendor/modem_logs",
                                            "",
                                            "abc",
                                            "-n10",
                                            "-i\t2",
                                            "\n",
                                            "\r\n",
                                            "1\n0",
                                            "\r",
                                            "\0"s,
                                            "é",
                                            "-é"};
    // The single space is listed three times, so it is drawn in 3 of 9 cases and enough texts
    // split into proper words. The empty separator glues two words together, as when "-n" and "3"
    // become "-n3".
    const std::vector<std::string> separators = {" ",  " ",    " ",   "  ", "\t",
                                                 "\n", "\r\n", " \n", ""};
    // Both loops draw from this one generator. Adding or removing a draw, a word or a separator
    // therefore changes the texts that follow, including the edited samples in the second loop.
    std::mt19937 random(20261230);
    // Gives an index from 0 to n - 1. The argument must be at least 1, since 0 - 1 wraps around to
    // the largest size_t.
    auto pick = [&random](size_t n) {
        return std::uniform_int_distribution<size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Gives 0 to 8 words, so the empty text and texts too short to hold an option occur as
        // well.
        const size_t count = pick(9);
        for (size_t k = 0; k < count; ++k) {
            if (k > 0) text += separators[pick(separators.size())];
            text += words[pick(words.size())];
        }
        // About one text in four ends in a separator, which covers trailing spaces and line ends.
        if (pick(4) == 0) text += separators[pick(separators.size())];
        ExpectAgreement(text);
        // The assertions in the helper do not end this test, so the loop checks for a failure
        // itself. It stops at the first bad text instead of reporting thousands that may share one
        // cause.
        if (HasFailure()) return;
    }

    std::vector<std::string> seeds = FilesIn(VESK_CONFIG_SAMPLES, ".cfg");
    // The s suffix keeps the NUL byte and all that follows it. The escape ends before the x, so
    // the string holds a NUL and then the separate characters x and 0.
    const std::string alphabet = " -\t\r\n\0x0in9_"s;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[pick(seeds.size())];
        // Makes one to three edits. The loop also ends when erasing has emptied the text, because
        // no position is left to pick.
        for (size_t edits = 1 + pick(3); edits > 0 && !text.empty(); --edits) {
            const size_t at = pick(text.size());
            const char c = alphabet[pick(alphabet.size())];
            switch (pick(3)) {
                case 0:
                    text[at] = c;
                    break;
                // The new byte goes in front of an existing one, so an insertion never lands after
                // the last byte.
                case 1:
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                    break;
                default:
                    text.erase(at, 1);
            }
        }
        ExpectAgreement(text);
        if (HasFailure()) return;
    }
}

// Words are counted from 1, and 0 stands for a text in which there is no word to name. Each entry
// of says must occur somewhere in the message, in any order, so the wording between them may
// change freely.
struct Rejected {
    std::string text;
    size_t word;  // the word the problem names
    std::vector<std::string> says;
};

TEST_F(ConfigCheckTest, NamesTheWordThatRejectsATextAndWhatWasExpected) {
    // Only spaces separate words, and a line end is dropped without separating. In "-n 10\n-o
    // /data/x" the fourth word is therefore "10-o". A space before the final line end leaves an
    // empty fifth word. An unknown option still takes the next word: "-n10 -o /data/x" uses up
    // "-o" as a value, and the blame falls on word 5.
    const std::vector<Rejected> cases = {
            {"", 0, {"is empty", "at least two words"}},
            {"   ", 0, {"holds no word"}},
            {"vesk_logging\n", 1, {"only one word", "\"vesk_logging\""}},
            {"vesk_logging\tstart\n", 1, {"only one word", "a tab does not separate words"}},
            {"vesk_logging start -n 10 \n", 5, {"word 5 is empty", "space before"}},
            {"vesk_logging start -n 10 \r\n", 5, {"word 5 is empty", "space before"}},
            {"vesk_logging start -n\t10\n", 3, {"\"-n\\t10\"", "last word", "tab"}},
            {"vesk_logging start -n10\n", 3, {"\"-n10\" (word 3)", "last word", "\"-n 10\""}},
            {"vesk_logging start -o/data/x", 3, {"write \"-o /data/x\""}},
            {"vesk_logging start -o", 3, {"\"-o\" (word 3) is the last word", "needs a value"}},
            {"vesk_logging start -n 10\n-o /data/x\n",
             4,
             {"\"10-o\" (word 4)", "value of -n", "\"-o\" after its number",
              "two lines were joined"}},
            {"vesk_logging start -i 4", 4, {"\"4\" (word 4)", "-i", "out of range", "0 to 3"}},
            {"vesk_logging start -i 0x10", 4, {"out of range", "\"0x10\" is 16"}},
            {"vesk_logging start -i 08", 4, {"out of range", "leading zero", "is 8"}},
            {"vesk_logging start -i -1", 4, {"out of range", "0 to 3"}},
            {"vesk_logging start -n 2147483648",
             4,
             {"-n", "out of range", "-2147483648 to 2147483647"}},
            {"vesk_logging start -n 99999999999999999999", 4, {"out of range"}},
            {"vesk_logging start -i -0x1", 4, {"sign cannot stand before 0x"}},
            {"vesk_logging start -i 0x", 4, {"no hexadecimal digit"}},
            {"vesk_logging start -i 3abc", 4, {"\"abc\" after its number"}},
            {"vesk_logging start -i 3\t", 4, {"\"\\t\" after its number", "tab"}},
            {"vesk_logging start -i 1.5", 4, {"\".5\" after its number"}},
            {"vesk_logging start -n abc", 4, {"is not a number", "-2147483648 to 2147483647"}},
            {"vesk_logging start -n \n", 4, {"is empty", "space before the line end"}},
            {"vesk_logging start -i -n 5", 4, {"\"-n\" (word 4)", "takes the next word"}},
            {"vesk_logging start abc", 3, {"\"abc\" (word 3)", "neither an option nor"}},
            {"vesk_logging start --enable_exmetric 1", 4, {"is a flag and takes no value"}},
            {"vesk_logging start -o /my dir", 5, {"\"dir\" (word 5)", "cannot hold a space"}},
            {"vesk_logging start -n 5 6", 5, {"\"6\" (word 5)", "-n takes one word"}},
            {"vesk_logging start -n10 -o /data/x",
             5,
             {"\"/data/x\" (word 5)", "\"-n10\" (word 3) is not an option", "took \"-o\" (word 4)"}},
            {"vesk_logging -n 10",
             3,
             {"\"10\" (word 3)", "first two words are never read", "\"-n\" (word 2)"}},
            {"vesk_logging start -i\t2 -n 5", 5, {"\"5\" (word 5)", "took \"-n\" (word 4)"}},
    };
    for (const Rejected& c : cases) {
        SCOPED_TRACE(Show(c.text));
        // Checks the table before the checker: a case the parser accepts does not belong here. The
        // assertion stands in the test body, so it ends the whole test and the remaining cases do
        // not run.
        ASSERT_EQ(LoggingConfig::Create(c.text), nullptr) << "the parser accepts the case";
        const ConfigDiagnosis diagnosis = DiagnoseLoggingConfig(c.text);
        EXPECT_FALSE(diagnosis.accepted);
        // A wrong word number does not stop the case, so the message parts below are still checked
        // and one run shows both kinds of mismatch.
        EXPECT_EQ(diagnosis.problem.word, c.word) << diagnosis.problem.message;
        for (const std::string& part : c.says) {
            EXPECT_THAT(diagnosis.problem.message, HasSubstr(part));
        }
    }
}

struct Accepted {
    std::string text;
    size_t word;  // the word the warning names; the text has exactly one warning
    std::vector<std::string> says;
};

TEST_F(ConfigCheckTest, WarnsAboutWhatThePaserAcceptsButIgnores) {
    // Most cases start with "a b" because the first two words are not read as options; the last
    // case puts "-i" there to show that. For "a b -n 5 -n 6" the warning names word 5, the
    // repeated option, and the value kept is 6. The NUL case names word 0 and gives a byte
    // position counted from 1: eight bytes come before the NUL, so it is byte 9.
    const std::vector<Accepted> cases = {
            {"a b --enable-exmetric",
             3,
             {"not a known option", "did you mean \"--enable_exmetric\""}},
            {"a b --enable-exmetric-internal", 3, {"did you mean \"--enable_exmetric_internal\""}},
            {"a b --enable_exmetric\t", 3, {"did you mean \"--enable_exmetric\"", "tab"}},
            {"a b --verbose", 3, {"the known flags are"}},
            {"a b --enable_exmetric=1", 3, {"takes no value", "\"--enable_exmetric\" alone"}},
            {"a b --enable_exmetric\n--enable_exmetric_internal\n", 3, {"two lines were joined"}},
            {"a b -o --enable_exmetric",
             4,
             {"-o (word 3)", "as the output directory", "\"--enable_exmetric\" is not read"}},
            {"a b -o -i", 4, {"\"-i\" (word 4)", "as the output directory"}},
            {"a b -o \n", 4, {"empty", "space before the line end"}},
            {"a b -x --enable_exmetric",
             3,
             {"\"-x\" (word 3) is not a known option", "\"--enable_exmetric\" is not read"}},
            {"a b -I 2", 3, {"did you mean \"-i\""}},
            {"a b n- 2", 3, {"did you mean \"-n\""}},
            {"a b - 2", 3, {"the options with a value are -i, -n and -o"}},
            {"a b -abc 5", 3, {"\"-abc\" (word 3) is not an option", "\"5\" (word 4)"}},
            {"a b -in 5", 3, {"\"-in\" (word 3) is not an option (an option word is two"}},
            {"a b -n10 x", 3, {"write \"-n 10\""}},
            {"a b -enable_exmetric x", 3, {"did you mean \"--enable_exmetric\""}},
            {"a b -n 5 -n 6", 5, {"given again (first as word 3)", "last one wins: 6"}},
            {"a b -o /x -o /y", 5, {"given again (first as word 3)", "\"/y\""}},
            {"a b --enable_exmetric --enable_exmetric", 4, {"given again (first as word 3)"}},
            {"a b -i \t2", 4, {"white space that is skipped", "tab"}},
            {"a b -o /x\t", 4, {"control character", "tab"}},
            {"a b -n 1\n0", 4, {"second line"}},
            {"a b -n 10 \n-o /x", 5, {"second line, from word 5"}},
            {"a b -n 5\0junk"s, 0, {"NUL byte at byte 9", "the 4 bytes after it"}},
            {"-i 2 --enable_exmetric", 1, {"\"-i\" (word 1) is not read", "first two words"}},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(Show(c.text));
        ASSERT_NE(LoggingConfig::Create(c.text), nullptr) << "the parser rejects the case";
        const ConfigDiagnosis diagnosis = DiagnoseLoggingConfig(c.text);
        EXPECT_TRUE(diagnosis.accepted) << diagnosis.problem.message;
        // The count must be exactly one before the first element is read. A second warning for the
        // same mistake also fails the case.
        ASSERT_EQ(diagnosis.warnings.size(), 1u)
                << (diagnosis.warnings.empty() ? "" : diagnosis.warnings[0].message);
        EXPECT_EQ(diagnosis.warnings[0].word, c.word) << diagnosis.warnings[0].message;
        for (const std::string& part : c.says) {
            EXPECT_THAT(diagnosis.warnings[0].message, HasSubstr(part));
        }
    }
}

TEST_F(ConfigCheckTest, WarnsAboutNothingInAPlainConfiguration) {
    // The list holds C strings, and each pass builds a std::string from one of them, so a text
    // with a NUL byte would be cut short here. The texts cover what must stay silent: repeated and
    // trailing spaces, a CRLF ending, a negative -n, a hexadecimal -i within 0 to 3 and a path
    // with quotes.
    for (const std::string text :
         {"vesk_logging start -n 10 -o /data/vendor/modem_logs --enable_exmetric\n",
          "vesk_logging start -i 2 -n 5 -o /data/vendor/modem_logs/default\r\n",
          "  vesk_logging   start   -n -5  ", "vesk_logging start", "vesk_logging start -i 0x3",
          "a b --enable_exmetric --enable_exmetric_internal -o \"dir\""}) {
        const ConfigDiagnosis diagnosis = DiagnoseLoggingConfig(text);
        EXPECT_TRUE(diagnosis.accepted) << Show(text) << ": " << diagnosis.problem.message;
        // Reports each unexpected warning with its message, where a check on the count would only
        // give a number.
        for (const auto& warning : diagnosis.warnings) {
            ADD_FAILURE() << Show(text) << ": " << warning.message;
        }
    }
}

TEST_F(ConfigCheckTest, QuotesWhatATerminalDoesNotShow) {
    // Expected results include the surrounding quotes, so an empty word is still visible as a pair
    // of them. Quotes and backslashes inside a word are escaped. A control byte without a short
    // escape becomes \x and two hexadecimal digits, so the two bytes of that case turn into eight
    // characters between the quotes. The bytes of "é" pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
            {"", "\"\""},
            {"-n", "\"-n\""},
            {"a\tb\r\n", "\"a\\tb\\r\\n\""},
            {"say \"x\" \\", "\"say \\\"x\\\" \\\\\""},
            {"\x01\x7f", "\"\\x01\\x7f\""},
            {"é", "\"é\""},
    };
    for (const auto& [word, quoted] : cases) EXPECT_EQ(QuoteConfigWord(word), quoted);
}

}  // namespace
