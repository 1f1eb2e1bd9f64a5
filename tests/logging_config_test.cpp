// The logging configuration parser: texts in, records (or rejection) and log lines out.
#include <android-base/logging.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "LoggingConfig.h"

namespace quelt_modem::dovrin {

// Test-only: the record has no comparison or printer of its own.
bool operator==(const LoggingConfig& a, const LoggingConfig& b) {
    return a.enable_exmetric == b.enable_exmetric &&
           a.enable_exmetric_internal == b.enable_exmetric_internal &&
           a.logging_index == b.logging_index && a.log_count == b.log_count &&
           a.log_path == b.log_path;
}

bool operator!=(const LoggingConfig& a, const LoggingConfig& b) {
    return !(a == b);
}

void PrintTo(const LoggingConfig& c, std::ostream* os) {
    *os << "{enable_exmetric=" << c.enable_exmetric
        << ", enable_exmetric_internal=" << c.enable_exmetric_internal
        << ", logging_index=" << c.logging_index << ", log_count=" << c.log_count << ", log_path=\""
        << c.log_path << "\"}";
}

}  // namespace quelt_modem::dovrin

namespace {

using namespace std::string_literals;
using quelt_modem::dovrin::LoggingConfig;
using vesk_test::LogCapture;
using vesk_test::LogLine;

constexpr int kInfo = 4;
constexpr int kError = 6;

struct Line {
    int priority;
    std::string message;
};

Line Info(std::string message) {
    return {kInfo, std::move(message)};
}
Line Error(std::string message) {
    return {kError, std::move(message)};
}

const char kOpening[] = "Creating new LoggingConfig instance.";
const char kNeither[] =
        "Failed to parse modem logging command. Argument is neither a short option nor long "
        "option.";
const char kShortNotRecognized[] = "Short argument not recognized.";

Line IndexError(int error) {
    return Error("Could not parse logging_index with error: "s + strerror(error) +
                 ". Please choose an integer value in [0, 3].");
}
Line CountError(int error) {
    return Error("Could not parse log_count with error: "s + strerror(error));
}
Line TooBig(const std::string& option, const std::string& value) {
    return Error("Short argument size is too big: " + std::to_string(option.size()) +
                 ". Will ignore pair: <" + option + ", " + value + ">.");
}

// The lines a call should write: the opening line, then the given ones, all under the
// process's default tag.
std::vector<LogLine> Expected(const std::vector<Line>& after_opening) {
    std::vector<LogLine> lines = {{kInfo, vesk_test::DefaultLogTag(), kOpening}};
    for (const Line& line : after_opening) {
        lines.push_back({line.priority, vesk_test::DefaultLogTag(), line.message});
    }
    return lines;
}

LoggingConfig With(void (*set)(LoggingConfig&)) {
    LoggingConfig config;
    set(config);
    return config;
}

const LoggingConfig kDefaults;

std::optional<LoggingConfig> Parse(std::string_view text) {
    std::unique_ptr<LoggingConfig> config = LoggingConfig::Create(text);
    if (config == nullptr) return std::nullopt;
    return *config;
}

// Parses with the threshold raised above ERROR, so that no line is written at all.
std::optional<LoggingConfig> ParseQuietly(std::string_view text) {
    android::base::ScopedLogSeverity quiet(android::base::FATAL_WITHOUT_ABORT);
    return Parse(text);
}

std::string NameOf(const std::string& name) {
    return name;
}

// ---------------------------------------------------------------------------------------------
// Tokenising and the argument walk.

struct ParseCase {
    std::string name;
    std::string text;
    std::optional<LoggingConfig> expected;  // nullopt: rejected
    std::vector<Line> lines;                // after the opening line
};

std::vector<ParseCase> ParseCases() {
    return {
            {"EmptyText", "", std::nullopt, {}},
            {"OnlySpaces", "   ", std::nullopt, {}},
            {"SingleWord", "vesk_logging", std::nullopt, {}},
            {"SingleWordAndLineBreak", "vesk_logging\n", std::nullopt, {}},
            {"LoneLineBreakIsOneWord", "\n", std::nullopt, {}},
            {"TwoWordsGiveDefaults", "vesk_logging start", kDefaults, {}},
            {"FirstTwoWordsAreNotInterpreted", "-i 3", kDefaults, {}},
            {"FullCommand",
             "vesk_logging start -i 2 -n 5 -o /data/vendor/modem_logs --enable_exmetric",
             With([](LoggingConfig& c) {
                 c.logging_index = 2;
                 c.log_count = 5;
                 c.log_path = "/data/vendor/modem_logs";
                 c.enable_exmetric = true;
             }),
             {Info("Set default mask to: 2"), Info("Set log count to: 5"),
              Info("Set modem logging output directory to: /data/vendor/modem_logs")}},
            {"InternalFlag",
             "a b --enable_exmetric_internal",
             With([](LoggingConfig& c) { c.enable_exmetric_internal = true; }),
             {}},
            {"FlagsRepeated",
             "a b --enable_exmetric --enable_exmetric_internal --enable_exmetric",
             With([](LoggingConfig& c) {
                 c.enable_exmetric = true;
                 c.enable_exmetric_internal = true;
             }),
             {}},
            {"RunsOfSpacesAddNoWords",
             "  a   b  -i  2   ",
             With([](LoggingConfig& c) { c.logging_index = 2; }),
             {Info("Set default mask to: 2")}},
            {"FinalLineBreakAfterWord",
             "a b -i 2\n",
             With([](LoggingConfig& c) { c.logging_index = 2; }),
             {Info("Set default mask to: 2")}},
            {"FinalCrLfAfterWord",
             "a b -n 7\r\n",
             With([](LoggingConfig& c) { c.log_count = 7; }),
             {Info("Set log count to: 7")}},
            {"FinalLineBreakAfterSpaceIsAnEmptyWord",
             "a b -i 2 \n",
             std::nullopt,
             {Info("Set default mask to: 2"), Error(kNeither)}},
            {"FinalCrAfterSpaceIsAnEmptyWord",
             "a b --enable_exmetric \r",
             std::nullopt,
             {Error(kNeither)}},
            {"EmptyWordCountsAsSecondWord", "a \n", kDefaults, {}},
            {"EmptyWordAsOutputDirectory",
             "a b -o \r\n",
             With([](LoggingConfig& c) { c.log_path = ""; }),
             {Info("Set modem logging output directory to: ")}},
            {"EmptyWordAsCount", "a b -n \n", std::nullopt, {CountError(EINVAL)}},
            {"LineBreakInsideValueJoinsHalves",
             "a b -n 1\n0",
             With([](LoggingConfig& c) { c.log_count = 10; }),
             {Info("Set log count to: 10")}},
            {"LineBreakInsideOptionJoinsHalves",
             "a b -\r\ni 3",
             With([](LoggingConfig& c) { c.logging_index = 3; }),
             {Info("Set default mask to: 3")}},
            {"TabDoesNotSplitWords", "a\tb -i 2", std::nullopt, {Error(kNeither)}},
            {"TabStaysInPath",
             "a b -o /x\ty",
             With([](LoggingConfig& c) { c.log_path = "/x\ty"; }),
             {Info("Set modem logging output directory to: /x\ty")}},
            {"NulEndsText",
             "a b -i 2\0 -i 3 junk"s,
             With([](LoggingConfig& c) { c.logging_index = 2; }),
             {Info("Set default mask to: 2")}},
            {"NulBeforeSecondWord", "a\0 b -i 2"s, std::nullopt, {}},
            {"WordWithoutHyphenRejects", "a b abc", std::nullopt, {Error(kNeither)}},
            {"WordWithoutHyphenDiscardsSettings",
             "a b -i 1 --enable_exmetric abc",
             std::nullopt,
             {Info("Set default mask to: 1"), Error(kNeither)}},
            {"UnknownLongOptionIsSkipped",
             "a b --verbose -i 1",
             With([](LoggingConfig& c) { c.logging_index = 1; }),
             {Info("Did not recognize: --verbose"), Info("Set default mask to: 1")}},
            {"FlagWithValueIsNotTheFlag",
             "a b --enable_exmetric=1",
             kDefaults,
             {Info("Did not recognize: --enable_exmetric=1")}},
            {"DoubleHyphenInsideWordIsLongOption",
             "a b a--b",
             kDefaults,
             {Info("Did not recognize: a--b")}},
            {"HyphenInsideWordIsShortOption",
             "a b x-yz 5 -n 3",
             With([](LoggingConfig& c) { c.log_count = 3; }),
             {TooBig("x-yz", "5"), Info("Set log count to: 3")}},
            {"ShortOptionTooBigSkipsPair",
             "a b -abc 5 --enable_exmetric",
             With([](LoggingConfig& c) { c.enable_exmetric = true; }),
             {TooBig("-abc", "5")}},
            {"ThreeCharacterShortOptionIsTooBig", "a b -in 5", kDefaults, {TooBig("-in", "5")}},
            {"UnknownShortOptionConsumesFlag",
             "a b -x --enable_exmetric",
             kDefaults,
             {Error(kShortNotRecognized)}},
            {"LoneHyphenIsUnknownShortOption",
             "a b - 1 -i 0",
             With([](LoggingConfig& c) { c.logging_index = 0; }),
             {Error(kShortNotRecognized), Info("Set default mask to: 0")}},
            {"TrailingHyphenIsUnknownShortOption",
             "a b x- 1",
             kDefaults,
             {Error(kShortNotRecognized)}},
            {"OutputTakesOptionWord",
             "a b -o -i",
             With([](LoggingConfig& c) { c.log_path = "-i"; }),
             {Info("Set modem logging output directory to: -i")}},
            {"OutputTakesFlagWord",
             "a b -o --enable_exmetric",
             With([](LoggingConfig& c) { c.log_path = "--enable_exmetric"; }),
             {Info("Set modem logging output directory to: --enable_exmetric")}},
            {"IndexTakesOptionWordAsValue", "a b -i -n 5", std::nullopt, {IndexError(EINVAL)}},
            {"ShortOptionLastRejectsSilently", "a b --enable_exmetric -n", std::nullopt, {}},
            {"ShortOptionLastBeforeLineBreak", "a b -o\n", std::nullopt, {}},
            {"TooBigShortOptionLastRejectsSilently", "a b -abc", std::nullopt, {}},
            {"LastIndexWins",
             "a b -i 1 -i 2",
             With([](LoggingConfig& c) { c.logging_index = 2; }),
             {Info("Set default mask to: 1"), Info("Set default mask to: 2")}},
            {"LastPathWins",
             "a b -o /a -o /b",
             With([](LoggingConfig& c) { c.log_path = "/b"; }),
             {Info("Set modem logging output directory to: /a"),
              Info("Set modem logging output directory to: /b")}},
            {"LastCountWins",
             "a b -n 7 -n -3",
             With([](LoggingConfig& c) { c.log_count = -3; }),
             {Info("Set log count to: 7"), Info("Set log count to: -3")}},
            {"FailedConversionDiscardsRecord",
             "a b -i 1 -i 9",
             std::nullopt,
             {Info("Set default mask to: 1"), IndexError(ERANGE)}},
    };
}

// Shown by name in test listings, not as bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class LoggingConfigParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(LoggingConfigParseTest, GivesRecordAndLines) {
    const ParseCase& c = GetParam();
    LogCapture capture;
    EXPECT_EQ(Parse(c.text), c.expected);
    EXPECT_EQ(capture.lines(), Expected(c.lines));

    // Whether the lines are written must not change the outcome.
    capture.clear();
    EXPECT_EQ(ParseQuietly(c.text), c.expected);
    EXPECT_THAT(capture.lines(), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(logging_config, LoggingConfigParseTest, testing::ValuesIn(ParseCases()),
                         [](const auto& info) { return NameOf(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Number conversion for "-i" (0..3) and "-n" (signed 32-bit).

struct NumberCase {
    std::string name;
    std::string option;  // "-i" or "-n"
    std::string value;
    std::optional<int32_t> expected;  // nullopt: rejected with `error`
    int error;                        // errno after the call: 0 when accepted
};

std::vector<NumberCase> NumberCases() {
    return {
            {"IndexZero", "-i", "0", 0, 0},
            {"IndexThree", "-i", "3", 3, 0},
            {"IndexHexLowerPrefix", "-i", "0x3", 3, 0},
            {"IndexHexUpperPrefix", "-i", "0X2", 2, 0},
            {"IndexLeadingZeroIsDecimal", "-i", "03", 3, 0},
            {"IndexPlusSign", "-i", "+3", 3, 0},
            {"IndexLeadingTab", "-i", "\t3", 3, 0},
            {"IndexLeadingFormFeed", "-i", "\f1", 1, 0},
            {"IndexLeadingVerticalTab", "-i", "\v2", 2, 0},
            {"IndexAboveRange", "-i", "4", std::nullopt, ERANGE},
            {"IndexHexAboveRange", "-i", "0x4", std::nullopt, ERANGE},
            {"IndexEightIsNotBadOctal", "-i", "08", std::nullopt, ERANGE},
            {"IndexNegative", "-i", "-1", std::nullopt, ERANGE},
            {"IndexBeyond64Bits", "-i", "99999999999999999999", std::nullopt, ERANGE},
            {"IndexBarePrefix", "-i", "0x", std::nullopt, EINVAL},
            {"IndexTrailingLetters", "-i", "3abc", std::nullopt, EINVAL},
            {"IndexNoDigits", "-i", "abc", std::nullopt, EINVAL},
            {"IndexTrailingTab", "-i", "3\t", std::nullopt, EINVAL},
            {"IndexOnlyWhiteSpace", "-i", "\t", std::nullopt, EINVAL},
            {"CountZero", "-n", "0", 0, 0},
            {"CountNegative", "-n", "-5", -5, 0},
            {"CountPlusSign", "-n", "+7", 7, 0},
            {"CountLeadingZeroIsDecimal", "-n", "010", 10, 0},
            {"CountLeadingTab", "-n", "\t42", 42, 0},
            {"CountInt32Max", "-n", "2147483647", 2147483647, 0},
            {"CountInt32Min", "-n", "-2147483648", INT32_MIN, 0},
            {"CountHexInt32Max", "-n", "0x7fffffff", 2147483647, 0},
            {"CountAboveInt32", "-n", "2147483648", std::nullopt, ERANGE},
            {"CountBelowInt32", "-n", "-2147483649", std::nullopt, ERANGE},
            {"CountHexAboveInt32", "-n", "0x80000000", std::nullopt, ERANGE},
            {"CountBeyond64Bits", "-n", "9223372036854775808", std::nullopt, ERANGE},
            {"CountBelow64Bits", "-n", "-9223372036854775809", std::nullopt, ERANGE},
            // The base is chosen before the sign: "-0x5" is read in base 10 and stops at the x.
            {"CountSignedHex", "-n", "-0x5", std::nullopt, EINVAL},
            {"CountFraction", "-n", "1.5", std::nullopt, EINVAL},
            {"CountNoDigits", "-n", "abc", std::nullopt, EINVAL},
            {"CountTrailingTab", "-n", "42\t", std::nullopt, EINVAL},
    };
}

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class LoggingConfigNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(LoggingConfigNumberTest, ConvertsOrRejects) {
    const NumberCase& c = GetParam();
    const bool index = c.option == "-i";
    const std::string text = "vesk_logging start " + c.option + " " + c.value;

    std::optional<LoggingConfig> expected;
    Line line;
    if (c.expected) {
        expected = kDefaults;
        (index ? expected->logging_index : expected->log_count) = *c.expected;
        line = Info((index ? "Set default mask to: " : "Set log count to: ") +
                    std::to_string(*c.expected));
    } else {
        line = index ? IndexError(c.error) : CountError(c.error);
    }

    LogCapture capture;
    errno = EBADF;
    EXPECT_EQ(Parse(text), expected);
    EXPECT_EQ(errno, c.error) << strerror(errno);
    EXPECT_EQ(capture.lines(), Expected({line}));

    capture.clear();
    errno = EBADF;
    EXPECT_EQ(ParseQuietly(text), expected);
    EXPECT_EQ(errno, c.error) << strerror(errno);
    EXPECT_THAT(capture.lines(), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(logging_config, LoggingConfigNumberTest, testing::ValuesIn(NumberCases()),
                         [](const auto& info) { return NameOf(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The thread's error number.

// A logger that spoils errno on every line, as a real sink writing to a closed descriptor might.
class ErrnoSpoilingLogger {
  public:
    ErrnoSpoilingLogger() {
        android::base::SetLogger([this](android::base::LogId, android::base::LogSeverity,
                                        const char*, const char*, unsigned int,
                                        const char* message) {
            messages_.push_back(message);
            errno = EIO;
        });
        previous_ = android::base::SetMinimumLogSeverity(android::base::VERBOSE);
    }
    ~ErrnoSpoilingLogger() {
        android::base::SetMinimumLogSeverity(previous_);
        android::base::SetLogger(android::base::StderrLogger);
    }
    std::vector<std::string> messages_;

  private:
    android::base::LogSeverity previous_;
};

struct ErrnoCase {
    std::string name;
    std::string text;
    bool accepted;
    int error;  // errno after the call; kUntouched when the parser must not change it
};

constexpr int kUntouched = ENOTTY;

std::vector<ErrnoCase> ErrnoCases() {
    return {
            {"AcceptedWithoutConversion",
             "a b --enable_exmetric --verbose -x 1 -abc 2 -o /data/logs", true, kUntouched},
            {"RejectedTooFewWords", "a", false, kUntouched},
            {"RejectedNeitherOption", "a b -o /x abc", false, kUntouched},
            {"RejectedShortOptionLast", "a b -o", false, kUntouched},
            // A conversion zeroes errno first; the lines written after it keep it at zero.
            {"AcceptedAfterConversion", "a b -i 2 -o /data/logs", true, 0},
            {"RejectedIndexConversion", "a b -i 3abc", false, EINVAL},
            {"RejectedCountConversion", "a b -n 2147483648", false, ERANGE},
    };
}

void PrintTo(const ErrnoCase& c, std::ostream* os) {
    *os << c.name;
}

class LoggingConfigErrnoTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(LoggingConfigErrnoTest, LogLinesLeaveErrnoAlone) {
    const ErrnoCase& c = GetParam();
    ErrnoSpoilingLogger logger;
    errno = kUntouched;
    const bool accepted = LoggingConfig::Create(c.text) != nullptr;
    const int error = errno;
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(error, c.error) << strerror(error);
    // The logger did run, so a missing restore would have shown.
    ASSERT_THAT(logger.messages_, testing::Contains(kOpening));
    if (c.error != kUntouched && c.error != 0) {
        EXPECT_THAT(logger.messages_.back(), testing::HasSubstr(strerror(c.error)));
    }
}

INSTANTIATE_TEST_SUITE_P(logging_config, LoggingConfigErrnoTest, testing::ValuesIn(ErrnoCases()),
                         [](const auto& info) { return NameOf(info.param.name); });

// ---------------------------------------------------------------------------------------------

// The parameter is the number of threads calling at once.
class LoggingConfigConcurrencyTest : public testing::TestWithParam<int> {};

TEST_P(LoggingConfigConcurrencyTest, CallsAreIndependent) {
    const std::vector<ParseCase> cases = ParseCases();
    LogCapture capture;  // keeps the lines off stderr; its sink is locked
    // libbase is not built with the thread sanitizer, so the lazy set-up of its log lock on the
    // first line would be reported as a race; let that happen before the threads start.
    LOG(INFO) << "warm-up";
    capture.clear();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < GetParam(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (size_t i = 0; i < cases.size(); ++i) {
                    // Each thread walks the table from a different place.
                    const ParseCase& c = cases[(i + t * 5) % cases.size()];
                    if (Parse(c.text) != c.expected) ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Every call wrote its opening line, none lost or torn.
    const std::vector<std::string> messages = capture.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), kOpening),
              static_cast<long>(GetParam() * 50 * cases.size()));
}

INSTANTIATE_TEST_SUITE_P(logging_config, LoggingConfigConcurrencyTest, testing::Values(2, 8),
                         [](const auto& info) { return std::to_string(info.param) + "Threads"; });

}  // namespace
