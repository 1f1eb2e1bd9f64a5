// vesk-decode: its reading of input lines, and the program run as a person runs it, on captured
// requests and on vesk-host's own JSON output, whose requests it must read in vesk-host's words.
#include <ProgramRun.h>
#include <RequestInput.h>
#include <RequestJoiner.h>
#include <TestFiles.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vesk_decode {
namespace {

using vesk_test::WriteFile;

// ---- Input lines -----------------------------------------------------------------------------

struct LineCase {
    // Becomes the last part of the test's name through the lambda in the INSTANTIATE calls, so it
    // may hold letters, digits and underscores only and must differ from the other labels of the
    // same instantiation.
    const char* label;
    std::string text;
    // For kNothing and kError the test compares just this and the error; the pair, service and
    // bytes of such rows are fillers that nothing reads.
    RequestLine::Type type;
    // False when the line gave bytes alone, as "02000000" does. The test still compares a and b
    // then, so the parser has to leave both at 0.
    bool has_pair;
    int32_t a;
    int32_t b;
    std::string service;
    std::vector<uint8_t> bytes;
    // The whole message, compared for equality. It is empty for requests and for lines that are
    // passed over, so a row also shows that no error was set.
    std::string error;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of LineCase.
// Without it a failing case would be printed as a dump of the struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.label;
}

// The parameter carries all the data, so the fixture has no members. The suite is instantiated
// twice below, under the prefixes Good and Bad, which have to differ because they begin the test
// names.
class RequestLineTest : public testing::TestWithParam<LineCase> {};

// Type and error are compared for every row before the early return, so a row that should fail but
// parses is reported by both. The remaining fields mean something for a request alone.
TEST_P(RequestLineTest, ReadsTheLine) {
    const LineCase& c = GetParam();
    const RequestLine line = ParseRequestLine(c.text);
    EXPECT_EQ(line.type, c.type);
    EXPECT_EQ(line.error, c.error);
    if (c.type != RequestLine::Type::kRequest) return;
    EXPECT_EQ(line.has_pair, c.has_pair);
    EXPECT_EQ(line.a, c.a);
    EXPECT_EQ(line.b, c.b);
    EXPECT_EQ(line.service, c.service);
    EXPECT_EQ(line.bytes, c.bytes);
}

// Short names for the three outcomes, so that the tables below stay readable. kNothing stands for
// a line that is passed over without an error, such as a comment, a blank line or a JSON event of
// another kind.
constexpr auto kRequest = RequestLine::Type::kRequest;
constexpr auto kNothing = RequestLine::Type::kNothing;
constexpr auto kError = RequestLine::Type::kError;

INSTANTIATE_TEST_SUITE_P(
        Good, RequestLineTest,
        testing::Values(
                LineCase{"bare_hex", "02000000", kRequest, false, 0, 0, "", {2, 0, 0, 0}, ""},
                LineCase{"pair_and_spaced_bytes",
                         "  0,1:  7f 0A\tff\r",
                         kRequest,
                         true,
                         0,
                         1,
                         "",
                         {0x7F, 0x0A, 0xFF},
                         ""},
                LineCase{"pair_in_hex_and_negative",
                         "0x10 , -2: 00",
                         kRequest,
                         true,
                         16,
                         -2,
                         "",
                         {0},
                         ""},
                LineCase{"json_request",
                         "{\"event\":\"request\",\"service\":\"dm\\u00e9\\\"0\",\"a\":1,\"b\":0,"
                         "\"size\":2,\"kind\":\"malformed\",\"meaning\":\"x\",\"hex\":\"7e7F\"}",
                         kRequest,
                         true,
                         1,
                         0,
                         "dm\xC3\xA9\"0",
                         {0x7E, 0x7F},
                         ""},
                LineCase{"json_other_event",
                         "{\"event\":\"status\",\"line\":2,\"call\":\"applyLogMask\",\"status\":-"
                         "22}",
                         kNothing,
                         false,
                         0,
                         0,
                         "",
                         {},
                         ""},
                LineCase{"comment", "  # 0,1: 00", kNothing, false, 0, 0, "", {}, ""},
                LineCase{"blank", " \t\r", kNothing, false, 0, 0, "", {}, ""}),
        [](const testing::TestParamInfo<LineCase>& info) { return info.param.label; });

// Each row breaks one rule and expects the exact message. 2147483648 is one more than the largest
// 32-bit signed integer. Columns count from 1: in json_cut_short the quote that opens the
// unfinished "7e" is the 38th character, so the message points at where the string begins, not at
// where the text runs out. In json_text_after the closing brace is the 15th character and the
// second opening brace the 17th.
INSTANTIATE_TEST_SUITE_P(
        Bad, RequestLineTest,
        testing::Values(
                LineCase{"not_hex",
                         "7f 1g",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "bad hex \"1g\": \"g\" is not a hexadecimal digit"},
                LineCase{"odd_digits",
                         "7f 123",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "bad hex \"123\": an odd number of digits (two make a byte)"},
                LineCase{"pair_without_bytes",
                         "0,1: ",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "no bytes after the pair"},
                LineCase{"pair_not_two_integers",
                         "0;1: 00",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "the pair \"0;1\" is not A,B (two 32-bit integers, decimal or 0x hex)"},
                LineCase{"pair_out_of_range",
                         "2147483648,0: 00",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "the pair \"2147483648,0\" is not A,B (two 32-bit integers, decimal or "
                         "0x hex)"},
                LineCase{"json_cut_short",
                         "{\"event\":\"request\",\"a\":0,\"b\":1,\"hex\":\"7e",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "not a JSON event of vesk-host: a string that never ends at column 38"},
                LineCase{"json_without_hex",
                         "{\"event\":\"request\",\"a\":0,\"b\":1}",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "a request without \"hex\""},
                LineCase{"json_pair_as_string",
                         "{\"event\":\"request\",\"a\":\"0\",\"b\":1,\"hex\":\"00\"}",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "\"a\" is not a 32-bit integer"},
                LineCase{"json_size_disagrees",
                         "{\"event\":\"request\",\"a\":0,\"b\":1,\"size\":3,\"hex\":\"0000\"}",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "\"size\" is 3 but \"hex\" has 2 bytes"},
                LineCase{"json_without_event",
                         "{\"a\":0}",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "a JSON object without \"event\""},
                LineCase{"json_text_after",
                         "{\"event\":\"log\"} {",
                         kError,
                         false,
                         0,
                         0,
                         "",
                         {},
                         "not a JSON event of vesk-host: text after the object at column 17"}),
        [](const testing::TestParamInfo<LineCase>& info) { return info.param.label; });

// ---- Captured log lines ----------------------------------------------------------------------

// A daemon's request line inside each log format, and lines of the same formats that are not
// request lines.
struct LoggedCase {
    const char* label;
    std::string text;
    RequestLine::Type type;
    // The process id as text, taken from a different place in each format. RequestJoiner needs it
    // beside the number, because two processes may both log a request 1.
    std::string process;
    uint64_t number;
    // The size of the whole request as the message states it, not of the bytes on this line:
    // one_byte_part says 3 and carries 1.
    uint32_t size;
    // Counts from 1. Part and parts are both 0 for a request that was not split, so 0 can never be
    // mistaken for a first part.
    uint32_t part;
    uint32_t parts;
    uint32_t kept;  // cut to; 0 for no cut
    // The line ended before the bytes it promised. This differs from kept, where the message
    // itself says that bytes were left out: "cut to 2" followed by two bytes is a cut but is not
    // cut short.
    bool cut_short;
    int32_t a;
    int32_t b;
    std::vector<uint8_t> bytes;
    std::string error;
};

// A second overload for the second table; it has the same purpose as the one for LineCase.
void PrintTo(const LoggedCase& c, std::ostream* os) {
    *os << c.label;
}

class LoggedLineTest : public testing::TestWithParam<LoggedCase> {};

// Log lines go through the same ParseRequestLine as typed ones, so the parser has to recognise the
// log format by itself. The tests below rely on this when they feed captures to the program
// without naming a format.
TEST_P(LoggedLineTest, ReadsTheMessage) {
    const LoggedCase& c = GetParam();
    const RequestLine line = ParseRequestLine(c.text);
    EXPECT_EQ(line.type, c.type);
    EXPECT_EQ(line.error, c.error);
    // Rows of type kNothing and kError end here, and their numbers are fillers.
    if (c.type != RequestLine::Type::kRequest) return;
    EXPECT_TRUE(line.logged);
    // A logged request line in these tables has its pair written out, unlike a bare line of hex,
    // so this is expected of every request row without a column for it.
    EXPECT_TRUE(line.has_pair);
    EXPECT_EQ(line.log.process, c.process);
    EXPECT_EQ(line.log.number, c.number);
    EXPECT_EQ(line.log.size, c.size);
    EXPECT_EQ(line.log.part, c.part);
    EXPECT_EQ(line.log.parts, c.parts);
    // The table has no column for the flag. It is derived from kept, where 0 means no cut, so a
    // row for a request cut to 0 bytes could not be written with this table.
    EXPECT_EQ(line.log.cut, c.kept != 0);
    EXPECT_EQ(line.log.kept, c.kept);
    EXPECT_EQ(line.log.cut_short, c.cut_short);
    EXPECT_EQ(line.a, c.a);
    EXPECT_EQ(line.b, c.b);
    EXPECT_EQ(line.bytes, c.bytes);
}

// The bytes of "02000000", shared by the format rows so that they differ in the log format and not
// in the request. The program tests further down show it read as mode 2, low byte first.
const std::vector<uint8_t> kModeTwo = {2, 0, 0, 0};

// In the threadtime and host rows two numbers stand side by side, and the first is the process:
// "1234  1250" gives "1234". The brief rows pad it inside parentheses, so "(  812)" gives "812".
// An odd digit at the end is no error here, as it is for a typed line: "0200000" has seven digits,
// which leaves three whole bytes of the promised four and sets cut_short. The last three rows must
// give kNothing, because a real capture is full of lines that are not requests.
INSTANTIATE_TEST_SUITE_P(
        Formats, LoggedLineTest,
        testing::Values(
                LoggedCase{"threadtime",
                           "12-30 14:50:01.234  1234  1250 I vesk_example_daemon: request 1 (4 "
                           "bytes) 0,0: 02000000",
                           kRequest, "1234", 1, 4, 0, 0, 0, false, 0, 0, kModeTwo, ""},
                LoggedCase{"threadtime_with_year_and_short_tag",
                           "2026-12-30 14:50:01.234567   77   78 D mydmd   : request 9 (4 bytes) "
                           "0,0: 02000000\r",
                           kRequest, "77", 9, 4, 0, 0, 0, false, 0, 0, kModeTwo, ""},
                LoggedCase{"brief",
                           "I/vesk_example_daemon(  812): request 3 (4 bytes) 0,0: 02000000",
                           kRequest, "812", 3, 4, 0, 0, 0, false, 0, 0, kModeTwo, ""},
                LoggedCase{"host_stderr",
                           "vesk_example_daemon I 12-30 14:50:36   961   963 request 2 (4 bytes) "
                           "0,0: 02000000",
                           kRequest, "961", 2, 4, 0, 0, 0, false, 0, 0, kModeTwo, ""},
                LoggedCase{"host_stderr_of_libbase",
                           "mydmd I 12-30 14:50:36 13641 13641 Modem.cpp:42] request 2 (4 bytes) "
                           "0,0: 02000000",
                           kRequest, "13641", 2, 4, 0, 0, 0, false, 0, 0, kModeTwo, ""},
                LoggedCase{"one_byte_part",
                           "I/d(1): request 5 (3 bytes, part 2 of 2) 0,1: 7e",
                           kRequest,
                           "1",
                           5,
                           3,
                           2,
                           2,
                           0,
                           false,
                           0,
                           1,
                           {0x7E},
                           ""},
                LoggedCase{"cut_by_the_daemon",
                           "I/d(1): request 6 (40000 bytes, cut to 2) -1,0x10: 7F00",
                           kRequest,
                           "1",
                           6,
                           40000,
                           0,
                           0,
                           2,
                           false,
                           -1,
                           16,
                           {0x7F, 0x00},
                           ""},
                // The log cut the entry inside a byte, or before the bytes it promised.
                LoggedCase{"cut_short_inside_a_byte",
                           "I/d(1): request 7 (4 bytes) 0,0: 0200000",
                           kRequest,
                           "1",
                           7,
                           4,
                           0,
                           0,
                           0,
                           true,
                           0,
                           0,
                           {2, 0, 0},
                           ""},
                LoggedCase{"cut_short_between_bytes",
                           "I/d(1): request 7 (4 bytes) 0,0: 0200",
                           kRequest,
                           "1",
                           7,
                           4,
                           0,
                           0,
                           0,
                           true,
                           0,
                           0,
                           {2, 0},
                           ""},
                LoggedCase{"empty_request",
                           "I/d(1): request 8 (0 bytes) 0,1:",
                           kRequest,
                           "1",
                           8,
                           0,
                           0,
                           0,
                           0,
                           false,
                           0,
                           1,
                           {},
                           ""},
                // Other lines of a capture are no request.
                LoggedCase{"another_message",
                           "12-30 14:50:01.234  1234  1250 I libveskservice_proxy: applyLogMask",
                           kNothing,
                           "",
                           0,
                           0,
                           0,
                           0,
                           0,
                           false,
                           0,
                           0,
                           {},
                           ""},
                LoggedCase{"a_request_in_other_words",
                           "D/libveskservice( 12): request dropped: 0,1: 7f",
                           kNothing,
                           "",
                           0,
                           0,
                           0,
                           0,
                           0,
                           false,
                           0,
                           0,
                           {},
                           ""},
                LoggedCase{"logcat_divider",
                           "--------- beginning of main",
                           kNothing,
                           "",
                           0,
                           0,
                           0,
                           0,
                           0,
                           false,
                           0,
                           0,
                           {},
                           ""}),
        [](const testing::TestParamInfo<LoggedCase>& info) { return info.param.label; });

// These lines are request lines by their wording but contradict themselves, so they are errors and
// are not passed over. Holding fewer bytes than stated is accepted as cut short, while holding
// more is refused: "0200" is 2 bytes where the text says 1. A cut has to keep less than the whole,
// so "cut to 2" of 2 bytes is refused too. Bad digits are still reported as bad hex, now with the
// request's number in front.
INSTANTIATE_TEST_SUITE_P(
        Bad, LoggedLineTest,
        testing::Values(LoggedCase{"more_bytes_than_said",
                                   "I/d(1): request 4 (1 byte) 0,0: 0200",
                                   kError,
                                   "",
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   false,
                                   0,
                                   0,
                                   {},
                                   "request 4: holds 2 bytes, more than the 1 it says"},
                        LoggedCase{"part_beyond_the_parts",
                                   "I/d(1): request 4 (9 bytes, part 3 of 2) 0,0: 02",
                                   kError,
                                   "",
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   false,
                                   0,
                                   0,
                                   {},
                                   "request 4: part 3 of 2 is no part of a split request"},
                        LoggedCase{"cut_to_the_whole",
                                   "I/d(1): request 4 (2 bytes, cut to 2) 0,0: 0200",
                                   kError,
                                   "",
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   false,
                                   0,
                                   0,
                                   {},
                                   "request 4: cut to 2 of its 2 bytes, which is no cut"},
                        LoggedCase{
                                "not_hex",
                                "I/d(1): request 4 (2 bytes) 0,0: 02zz",
                                kError,
                                "",
                                0,
                                0,
                                0,
                                0,
                                0,
                                false,
                                0,
                                0,
                                {},
                                "request 4: bad hex \"02zz\": \"z\" is not a hexadecimal digit"}),
        [](const testing::TestParamInfo<LoggedCase>& info) { return info.param.label; });

// ---- Joining split requests ------------------------------------------------------------------

std::vector<CapturedRequest> Join(const std::vector<std::string>& lines) {
    // Feeds the lines to one joiner in order, as the lines of one capture. Requests land in done
    // when they are complete or given up, so the result follows the order of completion and not
    // that of the first lines.
    RequestJoiner joiner;
    std::vector<CapturedRequest> done;
    for (size_t i = 0; i < lines.size(); ++i) {
        const RequestLine line = ParseRequestLine(lines[i]);
        // The function returns a value, so a fatal ASSERT cannot be used here. On a line that does
        // not parse the test is marked as failed and the loop goes on; the message shows the line
        // and the parser's error.
        EXPECT_EQ(line.type, RequestLine::Type::kRequest) << lines[i] << ": " << line.error;
        // Line numbers count from 1, as in the program's output, and the expected first_line and
        // line values below depend on that.
        joiner.Add(line, i + 1, &done);
    }
    // Requests whose last part never came are still held by the joiner at this point. Finish
    // appends them to done; without it request 7 of WhatTheCaptureLacksIsSaid would be missing
    // from the result.
    joiner.Finish(&done);
    return done;
}

// What a captured request came to: its number, state, lines and bytes.
struct Joined {
    uint64_t number;
    CapturedRequest::State state;
    size_t first_line;
    size_t line;
    std::vector<uint8_t> bytes;
    // Says what is missing, in words, and is empty for a whole request.
    std::string why;

    // EXPECT_EQ on two vectors of Joined needs this. A member added to the struct has to be added
    // here as well, or differences in it pass unnoticed.
    bool operator==(const Joined& o) const {
        return number == o.number && state == o.state && first_line == o.first_line &&
               line == o.line && bytes == o.bytes && why == o.why;
    }
};

// Prints the state as its number and the bytes as a count, so a failure that differs in byte
// values alone shows two equal descriptions.
void PrintTo(const Joined& j, std::ostream* os) {
    *os << "request " << j.number << " state " << static_cast<int>(j.state) << " lines "
        << j.first_line << "-" << j.line << " " << j.bytes.size() << " bytes, " << j.why;
}

// Keeps just what the joiner tests compare. The process and the count of lines are dropped, so a
// test that cares about them has to look at the captured requests themselves.
std::vector<Joined> Summary(const std::vector<CapturedRequest>& done) {
    std::vector<Joined> out;
    for (const CapturedRequest& c : done) {
        // The values are assigned by position, so their order here has to follow the order of the
        // members of Joined. Swapping first_line and line would compile without complaint.
        out.push_back({c.request.log.number, c.state, c.first_line, c.line, c.request.bytes, c.why});
    }
    return out;
}

using State = CapturedRequest::State;

TEST(RequestJoinerTest, PartsAreJoinedAcrossOtherRequestsAndProcesses) {
    const std::vector<CapturedRequest> done = Join({
            "I/d(7): request 1 (5 bytes, part 1 of 3) 0,1: 7f01",
            "I/d(7): request 2 (4 bytes) 0,0: 02000000",
            // The same number from another process is another request.
            "I/d(8): request 1 (2 bytes, part 1 of 2) 0,1: aa",
            "I/d(7): request 1 (5 bytes, part 2 of 3) 0,1: 0203",
            "I/d(8): request 1 (2 bytes, part 2 of 2) 0,1: bb",
            "I/d(7): request 1 (5 bytes, part 3 of 3) 0,1: 7e",
    });
    EXPECT_EQ(Summary(done), (std::vector<Joined>{
                                     {2, State::kWhole, 2, 2, {2, 0, 0, 0}, ""},
                                     {1, State::kWhole, 3, 5, {0xAA, 0xBB}, ""},
                                     {1, State::kWhole, 1, 6, {0x7F, 1, 2, 3, 0x7E}, ""},
                             }));
    EXPECT_EQ(done[2].lines, 3u);
    EXPECT_EQ(done[2].request.log.process, "7");
}

// Each request is damaged in its own way, and the joiner has to return what it has along with the
// reason rather than drop it. The numbers differ from case to case, so one request's damage cannot
// affect the next.
TEST(RequestJoinerTest, WhatTheCaptureLacksIsSaid) {
    const std::vector<CapturedRequest> done = Join({
            // The capture begins after the first part.
            "I/d(7): request 1 (4 bytes, part 2 of 2) 0,1: 0304",
            // A part missing in the middle: the next part does not follow.
            "I/d(7): request 2 (6 bytes, part 1 of 3) 0,1: 0102",
            "I/d(7): request 2 (6 bytes, part 3 of 3) 0,1: 0506",
            // The parts hold fewer bytes than the request has.
            "I/d(7): request 3 (5 bytes, part 1 of 2) 0,1: 01",
            "I/d(7): request 3 (5 bytes, part 2 of 2) 0,1: 02",
            // The log cut a part short.
            "I/d(7): request 4 (4 bytes, part 1 of 2) 0,1: 010",
            "I/d(7): request 4 (4 bytes, part 2 of 2) 0,1: 0304",
            "I/d(7): request 5 (9 bytes, cut to 1) 0,1: 7f",
            "I/d(7): request 6 (2 bytes) 0,1: 7f",
            // The capture ends before the last part.
            "I/d(7): request 7 (4 bytes, part 1 of 2) 0,1: 0102",
    });
    // Request 2 appears twice. When part 3 arrives while part 2 is awaited, the collected bytes 1,
    // 2 are given out as incomplete, and part 3 is then reported by itself without its bytes. For
    // request 4, "010" leaves the single byte 01; part 2 still extends the lines to 7, but its
    // bytes are not appended, since they would no longer stand at their true position. Request 7
    // comes last because Finish gives it out.
    EXPECT_EQ(
            Summary(done),
            (std::vector<Joined>{
                    {1, State::kIncomplete, 1, 1, {}, "the capture lacks its parts before part 2"},
                    {2,
                     State::kIncomplete,
                     2,
                     2,
                     {1, 2},
                     "only 1 of its 3 parts are in the capture"},
                    {2, State::kIncomplete, 3, 3, {}, "the capture lacks its parts before part 3"},
                    {3, State::kIncomplete, 4, 5, {1, 2}, "its parts hold 2 bytes of its 5 bytes"},
                    {4, State::kCutShort, 6, 7, {1}, "the log cut part 1 short"},
                    {5, State::kCut, 8, 8, {0x7F}, "the daemon logged its first 1 byte only"},
                    {6, State::kCutShort, 9, 9, {0x7F}, "the log cut its line short after 1 byte"},
                    {7,
                     State::kIncomplete,
                     10,
                     10,
                     {1, 2},
                     "only 1 of its 2 parts are in the capture"},
            }));
}

// A damaged or endless capture could otherwise make the joiner hold an ever growing number of
// unfinished requests.
TEST(RequestJoinerTest, WaitingPartsStayBounded) {
    // Scattered first parts that never end: the longest waiting is given up for each new one.
    RequestJoiner joiner;
    std::vector<CapturedRequest> done;
    // Three more than the joiner may hold, so exactly three have to be given up while lines are
    // still being added. Taking the number from the constant keeps the test valid when the limit
    // changes.
    const size_t count = RequestJoiner::kMaxWaiting + 3;
    for (size_t i = 1; i <= count; ++i) {
        const RequestLine line = ParseRequestLine("I/d(7): request " + std::to_string(i) +
                                                  " (4 bytes, part 1 of 2) 0,1: 0102");
        joiner.Add(line, i, &done);
    }
    // Fatal, because the loop below expects entry i to be request i + 1. Numbers 1, 2 and 3 show
    // that the requests given up are the oldest ones and that they come out in order.
    ASSERT_EQ(done.size(), 3u);
    for (size_t i = 0; i < done.size(); ++i) {
        EXPECT_EQ(done[i].request.log.number, i + 1);
        EXPECT_EQ(done[i].state, State::kIncomplete);
    }
    // Finish appends, so the three requests given up earlier have to be cleared before the rest is
    // counted. What remains begins at request 4 and fills the limit exactly.
    done.clear();
    joiner.Finish(&done);
    EXPECT_EQ(done.size(), RequestJoiner::kMaxWaiting);
    EXPECT_EQ(done.front().request.log.number, 4u);
}

// ---- The program -----------------------------------------------------------------------------

using vesk_test::ProgramRun;
using vesk_test::ReadFile;

// Runs program with args, stdin_text on its standard input; standard output goes to out_path
// when one is given.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdin_text = "", const std::string& out_path = "") {
    return vesk_test::RunProgram(program, args, ".", stdin_text, out_path);
}

// Runs the built program, whose path the build passes in as a macro. With no file among the
// arguments it reads standard input and calls it <stdin> in its output, which many of the tests
// below use.
ProgramRun Decode(const std::vector<std::string>& args, const std::string& stdin_text = "") {
    return RunProgram(VESK_DECODE_PATH, args, stdin_text);
}

// A line end at the very end gives no extra empty line, so the size of the result is the number of
// lines printed. It also means that this helper cannot tell whether the last line was ended; tests
// that care compare the raw text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A whole frame of 20 bytes. The mode word in its expected text, 0x5a6576ff, is made of the bytes
// ff 76 65 5a just before the last one, low byte first.
const std::string kSetupCustom = "7f1200000f000000a0000000000000ff76655a7e";
// A frame of 12 bytes, the shortest length that the program's message for malformed input allows
// for a DM frame.
const std::string kDmStop = "7f0a000007000000a000027e";

TEST(VeskDecodeTest, CapturedRequestsReadAsTheModemReadsThem) {
    TemporaryDir dir;
    const std::string path = WriteFile(dir, "handler.log",
                                       "# what the daemon's handler received\n"
                                       "0,0: 02000000\n"
                                       "0,1: " +
                                               kSetupCustom +
                                               "\n"
                                               "\n" +
                                               kDmStop +
                                               "\r\n"
                                               "7f0e00000b000000a00072000000007e\n");
    const ProgramRun run = Decode({path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{
                      path + ":2: (0,0) 4 bytes  DMD mode 2 (DMD logging)",
                      path + ":3: (0,1) 20 bytes  logging setup: custom masks, no vendor default "
                             "(mode word 0x5a6576ff)",
                      // Without a pair, the one the modem takes the request with.
                      path + ":5: 12 bytes  DM stop",
                      path + ":6: 16 bytes  trace start 2: trace output deferred (0x72)",
              }));
}

// A malformed request can be read but is not one the modem would take, so its description goes to
// standard output among the others. The tally goes to standard error, and the exit status is 1
// although the third request is good. That third line also shows that no blank is needed after the
// colon.
TEST(VeskDecodeTest, MalformedRequestsSayWhatIsWrongAndFailTheRun) {
    // A DM stop sent with the pair of other frames, a frame cut short, and a good one.
    const ProgramRun run = Decode({}, "0,1: " + kDmStop + "\n7f12000000\n0,0:01000000\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{
                      "<stdin>:1: (0,1) 12 bytes  malformed: DM stop frame with the pair (0, 1); "
                      "the modem takes it with (1, 0)",
                      "<stdin>:2: 5 bytes  malformed: 5 bytes: neither a 4-byte DMD mode command "
                      "nor a DM frame (at least 12 bytes)",
                      "<stdin>:3: (0,0) 4 bytes  DMD mode 1 (external logging)",
              }));
    EXPECT_EQ(run.err, "vesk-decode: 2 malformed requests of 3\n");
}

// "-" names standard input and can stand among files; inputs are decoded in the order of the
// arguments. The bad second line is reported on standard error and skipped, and the line after it
// keeps its number 3.
TEST(VeskDecodeTest, ABadLineIsNamedAndTheRestIsStillDecoded) {
    TemporaryDir dir;
    const std::string path = WriteFile(dir, "mixed.txt", "02000000\n0,1: 7f0\n01000000\n");
    const ProgramRun run = Decode({"-", path}, "0,0:02000000\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                      "<stdin>:1: (0,0) 4 bytes  DMD mode 2 (DMD logging)",
                                      path + ":1: 4 bytes  DMD mode 2 (DMD logging)",
                                      path + ":3: 4 bytes  DMD mode 1 (external logging)",
                              }));
    EXPECT_EQ(run.err, "vesk-decode: " + path +
                               ":2: bad hex \"7f0\": an odd number of digits (two make a byte)\n");
}

// vesk-host's human --full line of a request, "  request       SERVICE (A,B) N bytes  MEANING
// HEX", less its label and its bytes.
std::string HumanRequest(const std::string& line) {
    // Label and text are separated by position: "  request       dm0 (0,0) 4 bytes  DMD mode 2
    // (DMD logging)  02000000" becomes "dm0 (0,0) 4 bytes  DMD mode 2 (DMD logging)". The search
    // for two blanks runs from the end, because the same two blanks also stand before the meaning,
    // and it relies on the bytes being printed without a double blank.
    const std::string label = "  request       ";
    const std::string text = line.substr(label.size());
    return text.substr(0, text.rfind("  "));
}

// Runs the same scenario twice, once for JSON and once for the human form, decodes the JSON and
// expects the human wording. This fails as soon as the two programs describe a request
// differently.
TEST(VeskDecodeTest, ReadsVeskHostJsonInVeskHostsOwnWords) {
    TemporaryDir dir;
    WriteFile(dir, "t.mask", "trace_start immediate\nA 0 on\nB 9 on\n");
    WriteFile(dir, "m.metric", "group G1 0x102 0 7 8\nextended 1 2\n");
    WriteFile(dir, "c.cfg", "vesk_logging start -n 7 -o /logs/x --enable_exmetric\n");
    const std::string scenario =
            WriteFile(dir, "s.scenario", "register dm0\napply t.mask m.metric c.cfg\nstart\n");
    const std::string json = std::string(dir.path) + "/host.json";
    // The JSON goes to a file because the decoder reads it from there afterwards. The run has to
    // succeed, or the comparison would be made on a partial list.
    ASSERT_EQ(RunProgram(VESK_HOST_PATH, {"--json", scenario}, "", json).exit_code, 0);
    const ProgramRun human = RunProgram(VESK_HOST_PATH, {"--full", scenario});
    ASSERT_EQ(human.exit_code, 0) << human.err;

    std::vector<std::string> expected;
    for (const std::string& line : Lines(human.out)) {
        // With a start position of 0, rfind can match at the beginning of the line only, which
        // makes this a test for the prefix. Other lines of vesk-host's output are left out.
        if (line.rfind("  request ", 0) == 0) expected.push_back(HumanRequest(line));
    }
    // Without this, two empty lists would compare equal and the test would pass without having
    // compared a single request.
    ASSERT_FALSE(expected.empty());
    const ProgramRun run = Decode({"--full", json});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> decoded;
    for (const std::string& line : Lines(run.out)) {
        // The search starts behind the path and its colon, so a ": " inside the path cannot be
        // taken for the one that follows the line number. For "PATH:12: dm0 (0,0) ..." it finds
        // the colon after 12, and the text from two characters on is kept.
        const size_t colon = line.find(": ", json.size() + 1);
        ASSERT_EQ(line.rfind(json + ":", 0), 0u) << line;
        decoded.push_back(line.substr(colon + 2));
    }
    EXPECT_EQ(decoded, expected);
}

// Neither a missing file nor a directory may stop the run: the good file named last is still
// decoded, while the exit status stays 1. On Linux a directory can be opened for reading and fails
// at the read, so the two messages exercise different points of failure.
TEST(VeskDecodeTest, UnreadableFilesAreNamedAndFailTheRun) {
    TemporaryDir dir;
    const std::string good = WriteFile(dir, "good.txt", "02000000\n");
    const ProgramRun run = Decode({std::string(dir.path) + "/missing.txt", dir.path, good});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, good + ":1: 4 bytes  DMD mode 2 (DMD logging)\n");
    EXPECT_EQ(run.err, "vesk-decode: " + std::string(dir.path) +
                               "/missing.txt: No such file or directory\n"
                               "vesk-decode: " +
                               std::string(dir.path) + ": Is a directory\n");
}

// On /dev/full every write fails with "No space left on device". Output is usually buffered, so
// such a failure may not show before the final flush, and a program that ignores it would exit
// with 0 after losing its output. Help and version text are held to the same rule as decoded
// requests.
TEST(VeskDecodeTest, OutputThatCannotBeWrittenIsAnError) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"--help"}, {"--version"}}) {
        // The request on standard input gives the run without arguments something to write; with
        // empty input there might be no output to fail.
        const ProgramRun run = RunProgram(VESK_DECODE_PATH, args, "02000000\n", "/dev/full");
        EXPECT_EQ(run.exit_code, 1) << (args.empty() ? "decoding" : args[0]);
        EXPECT_EQ(run.err, "vesk-decode: cannot write the output: No space left on device\n");
    }
}

// Asks for a few key phrases of the help text and not for the whole of it, so the wording can
// change while each input form, option and the exit status stay documented.
TEST(VeskDecodeTest, HelpVersionAndBadUsage) {
    ProgramRun run = Decode({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("Usage: vesk-decode ", 0), 0u);
    for (const char* text :
         {"A,B: HEX", "vesk-host --json", "threadtime", "brief", "standard error through liblog",
          "part K of PARTS", "cut to KEPT", "--json", "Exit status:"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
    run = Decode({"--version"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("vesk-decode ", 0), 0u);
    EXPECT_EQ(Lines(run.out).size(), 1u);

    // Bad usage exits with 2, apart from the 1 for input that could not be read or decoded. The
    // valid request on standard input must leave no output, which shows that the arguments are
    // checked before anything is decoded. An empty argument counts as bad usage, and so does a
    // value given to --full, which takes none.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--frobnicate"}, {"-x"}, {""}, {"--full=1"}}) {
        run = Decode(args, "02000000\n");
        EXPECT_EQ(run.exit_code, 2) << args[0];
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Try 'vesk-decode --help'."), std::string::npos) << run.err;
    }
}

// ---- Captures of a daemon's log ----------------------------------------------------------------

// The same requests in each format a capture comes in: a whole one, one split over two lines
// with other lines between them, one the daemon cut, and one the log cut short.
struct CaptureFormat {
    const char* name;
    // Builds one log line without a line end, so a caller can add "\n" or "\r\n" as the case
    // needs.
    std::string (*line)(const std::string& tag, const std::string& message);
};

// The three builders use the same process id, 4711, so one expected output serves all formats. The
// second number is the thread, which must not be taken for the process.
std::string Threadtime(const std::string& tag, const std::string& message) {
    return "12-30 14:50:01.234  4711  4712 I " + tag + ": " + message;
}
// This format has no time and no thread. The blank before the id imitates its padding, which the
// parser has to skip.
std::string Brief(const std::string& tag, const std::string& message) {
    return "I/" + tag + "( 4711): " + message;
}
// The tag comes first here and no colon separates the numbers from the message, so the message
// begins right after the thread id.
std::string HostStderr(const std::string& tag, const std::string& message) {
    return tag + " I 12-30 14:50:01  4711  4712 " + message;
}

// With kSplitRest this makes up the 20 bytes of kSetupCustom, cut after the tenth. The joined
// request is therefore expected to read just as the whole one does.
const std::string kSplitFirst = "7f1200000f000000a000";
const std::string kSplitRest = "0000000000ff76655a7e";

TEST(VeskDecodeTest, CapturesOfEachFormatAreJoinedAndDecoded) {
    for (const CaptureFormat& format :
         {CaptureFormat{"threadtime", Threadtime}, CaptureFormat{"brief", Brief},
          CaptureFormat{"host", HostStderr}}) {
        const auto line = format.line;
        const std::string daemon = "vesk_example_daemon";
        const std::string capture =
                "--------- beginning of main\n" + line("libveskservice", "sendRequestRaw") + "\n" +
                line(daemon, "request 1 (4 bytes) 0,0: 02000000") + "\n" +
                line(daemon, "request 2 (20 bytes, part 1 of 2) 0,1: " + kSplitFirst) + "\n" +
                line("libveskservice", "sendRequestRaw") + "\n" +
                line(daemon, "request 3 (12 bytes) 1,0: " + kDmStop) + "\n" +
                line(daemon, "request 2 (20 bytes, part 2 of 2) 0,1: " + kSplitRest) + "\n" +
                line(daemon, "request 4 (40000 bytes, cut to 2) 0,1: 7f93") + "\r\n" +
                line(daemon, "request 5 (12 bytes) 1,0: 7f0a000007") + "\n";
        const ProgramRun run = Decode({}, capture);
        // Requests 4 and 5 are not whole, which fails the run. Neither is decoded nor called
        // malformed, as the bytes present say nothing about what the daemon received.
        EXPECT_EQ(run.exit_code, 1) << format.name;
        EXPECT_EQ(Lines(run.out),
                  (std::vector<std::string>{
                          "<stdin>:3: request 1 (0,0) 4 bytes  DMD mode 2 (DMD logging)",
                          "<stdin>:6: request 3 (1,0) 12 bytes  DM stop",
                          "<stdin>:7: request 2 (0,1) 20 bytes, joined from 2 lines (4 to 7)  "
                          "logging setup: custom masks, no vendor default (mode word 0x5a6576ff)",
                          "<stdin>:8: request 4 (0,1) 40000 bytes  cut: the daemon logged its "
                          "first 2 bytes only; not decoded",
                          "<stdin>:9: request 5 (1,0) 12 bytes  cut short: the log cut its line "
                          "short after 5 bytes; not decoded",
                  }))
                << format.name;
        EXPECT_EQ(run.err,
                  "vesk-decode: 2 requests of 5 not whole in the capture (cut, or parts missing)\n")
                << format.name;
    }
}

// The five input lines give four events: the joined request, the bare one, the bad line and the
// cut one. A request typed without a pair gets the one the modem expects and is marked
// "pair":"expected", so a reader can tell it from a pair that was in the input.
TEST(VeskDecodeTest, JsonIsOneObjectALineAndReadsBack) {
    const std::string capture =
            Brief("d", "request 1 (20 bytes, part 1 of 2) 0,1: " + kSplitFirst) + "\n" +
            Brief("d", "request 1 (20 bytes, part 2 of 2) 0,1: " + kSplitRest) + "\n" +
            "02000000\n"
            "0,1: 7f\xff\n" +
            Brief("d", "request 2 (9 bytes, cut to 1) 0,1: 7f") + "\n";
    const ProgramRun run = Decode({"--json"}, capture);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{
                      R"J({"event":"request","file":"<stdin>","line":2,"first_line":1,"lines":2,)J"
                      R"J("request":1,"a":0,"b":1,"size":20,"kind":"logging-setup","meaning":)J"
                      R"J("logging setup: custom masks, no vendor default (mode word 0x5a6576ff)",)J"
                      R"J("hex":")J" +
                              kSplitFirst + kSplitRest + "\"}",
                      R"J({"event":"request","file":"<stdin>","line":3,"a":0,"b":0,)J"
                      R"J("pair":"expected","size":4,"kind":"dmd-mode","meaning":)J"
                      R"J("DMD mode 2 (DMD logging)","hex":"02000000"})J",
                      R"J({"event":"problem","file":"<stdin>","line":4,"problem":)J"
                      R"J("bad hex \"7f\u00ff\": \"\u00ff\" is not a hexadecimal digit"})J",
                      R"J({"event":"cut","file":"<stdin>","line":5,"request":2,"a":0,"b":1,)J"
                      R"J("size":9,"why":"the daemon logged its first 1 byte only","hex":"7f"})J",
              }));
    // Its request events read back as vesk-host's do.
    TemporaryDir dir;
    // The events for the problem and the cut are not of the kind "request", so the second reading
    // passes over them without an error. That leaves two decoded lines and an exit status of 0.
    const ProgramRun again = Decode({WriteFile(dir, "decoded.json", run.out)});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(Lines(again.out).size(), 2u);
}

// The daemon of device/template/ logs what its handler receives; run under vesk-host --daemon,
// its lines, put in each capture format among the library's own, decode to the very requests
// that vesk-host saw it receive, the long trace selection request joined from its parts.
TEST(VeskDecodeTest, TheExampleDaemonsLogDecodesToWhatItReceived) {
    TemporaryDir dir;
    WriteFile(dir, "t.mask", "trace_start immediate\nA 0 on\nB 9 on\n");
    WriteFile(dir, "m.metric", "group G1 0x102 0 7 8\nextended 1 2\n");
    WriteFile(dir, "c.cfg", "vesk_logging start -n 7 -o /logs/x --enable_exmetric\n");
    const std::string scenario =
            WriteFile(dir, "s.scenario", "apply t.mask m.metric c.cfg\nstart\n");
    const std::string json = std::string(dir.path) + "/host.json";
    // The JSON output holds two accounts of the same run: the requests vesk-host saw arrive, and
    // the log lines in which the daemon reported them. The test rebuilds captures from the second
    // and compares them with the first.
    const ProgramRun host = RunProgram(
            VESK_HOST_PATH, {"--json", "--daemon", VESK_EXAMPLE_DAEMON_PATH, scenario}, "", json);
    ASSERT_EQ(host.exit_code, 0) << host.err;

    // vesk-host's request events, and the log events of the run, as vesk-decode reads them.
    std::vector<std::string> expected;
    // Holds the library's lines as well as the daemon's, in the order they were logged, so the
    // captures below have unrelated lines among the requests.
    std::vector<std::pair<std::string, std::string>> log;  // tag, message
    for (const std::string& text : Lines(ReadFile(json))) {
        const RequestLine event = ParseRequestLine(text);
        if (event.type == RequestLine::Type::kRequest) {
            // Pair and size are all that is kept, in the shape cut out of the decoder's output
            // below. Meanings are compared in ReadsVeskHostJsonInVeskHostsOwnWords.
            expected.push_back("(" + std::to_string(event.a) + "," + std::to_string(event.b) +
                               ") " + std::to_string(event.bytes.size()) + " bytes");
        }
        const size_t tag = text.find("\"tag\":\"");
        const size_t message = text.find("\",\"message\":\"");
        if (text.rfind("{\"event\":\"log\"", 0) == 0 && tag != std::string::npos &&
            message != std::string::npos) {
            // 7 and 13 are the lengths of the two markers searched for above, and 15 is 13 plus
            // the closing quote and brace. This holds as long as message follows tag directly and
            // is the last field. The text is copied as it stands in the JSON, so escapes in it are
            // not undone.
            log.emplace_back(text.substr(tag + 7, message - tag - 7),
                             text.substr(message + 13, text.size() - message - 15));
        }
    }
    // Keeps the comparison from passing on an almost empty run, and stops the test before the
    // captures are built.
    ASSERT_GT(expected.size(), 5u);
    for (const CaptureFormat& format :
         {CaptureFormat{"threadtime", Threadtime}, CaptureFormat{"brief", Brief},
          CaptureFormat{"host", HostStderr}}) {
        std::string capture;
        for (const auto& [tag, message] : log) capture += format.line(tag, message) + "\n";
        const ProgramRun run = Decode({}, capture);
        // An exit status of 0 already means that no request was malformed, cut or short of a part;
        // the checks below add that the right ones came out.
        EXPECT_EQ(run.exit_code, 0) << format.name << ": " << run.err;
        std::vector<std::string> decoded;
        bool joined = false;
        for (const std::string& line : Lines(run.out)) {
            // "<stdin>:N: request K (A,B) SIZE bytes[, joined ...]  MEANING"
            const size_t pair = line.find(" (", line.find(": request "));
            const size_t end = line.find(" bytes", pair);
            ASSERT_NE(end, std::string::npos) << line;
            // Cuts "(0,1) 20 bytes" out of "<stdin>:7: request 2 (0,1) 20 bytes, joined from 2
            // lines ...". The 6 is the length of " bytes", which is kept, and the 1 skips the
            // blank before the parenthesis.
            decoded.push_back(line.substr(pair + 1, end + 6 - pair - 1));
            joined = joined || line.find(", joined from 2 lines") != std::string::npos;
            EXPECT_EQ(line.find("malformed"), std::string::npos) << line;
        }
        // Compares order too. Joined requests are printed when their last part is read, so this
        // holds because the daemon's parts of one request are not mixed with a later request that
        // ends first.
        EXPECT_EQ(decoded, expected) << format.name;
        // Without a split request in the log the joining would go untested here, however well the
        // lists agree.
        EXPECT_TRUE(joined) << format.name << ": the trace selection request is split";
    }
}

// ---- Input that must not grow without bound, and what reaches the terminal -------------------

// Runs vesk-decode with its standard input a pipe that this test fills with zeros, until the
// program stops reading or limit bytes are written; its peak memory in *max_rss_kb.
ProgramRun DecodeZeros(size_t limit, long* max_rss_kb) {
    // Both outputs go to files and not to pipes. This function is busy writing until the child
    // stops reading, so a child blocked on a full output pipe would leave the two waiting for each
    // other.
    TemporaryDir io;
    const std::string out = std::string(io.path) + "/out";
    const std::string err = std::string(io.path) + "/err";
    int pipe_fds[2];
    // Close-on-exec matters for the write end: if the program kept a copy of it, its own standard
    // input would never reach the end. The copy that dup2 makes as descriptor 0 does not inherit
    // the flag, so the read end survives the exec.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(pipe_fds[0], 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // A pending alarm carries over the exec, so a program that hangs is killed after 60
        // seconds. It then has not exited normally, and exit_code keeps its initial value.
        alarm(60);
        execl(VESK_DECODE_PATH, VESK_DECODE_PATH, static_cast<char*>(nullptr));
        // Reached when the exec fails. _exit leaves without running the exit handlers or flushing
        // the stdio buffers that the child copied from the test process.
        _exit(127);
    }
    // While this process holds a read end, a write to the pipe never fails, even after the program
    // is gone, and the loop below would block for ever on a full pipe.
    close(pipe_fds[0]);
    // Makes the write return an error instead of killing the test process. It is set after the
    // fork because an ignored signal stays ignored across an exec, and the program is to run with
    // the usual handling. The setting stays in force for the rest of the test process.
    signal(SIGPIPE, SIG_IGN);
    const std::vector<char> zeros(1 << 16, '\0');
    for (size_t written = 0; written < limit;) {
        const ssize_t n = write(pipe_fds[1], zeros.data(), zeros.size());
        if (n <= 0) break;  // the program closed its end: it stopped reading
        // A write to a pipe may take fewer bytes than offered, so the count follows the return
        // value. The total can pass the limit by less than one block of 64 KiB.
        written += static_cast<size_t>(n);
    }
    // Gives the program the end of its input. It has to come before the wait, or a program that
    // reads everything would wait for more while this function waits for it to exit.
    close(pipe_fds[1]);
    int status = 0;
    rusage usage{};
    ProgramRun run;
    // wait4 reports the resources of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest of all children waited for so far, including those of earlier tests. On Linux
    // ru_maxrss is in KiB.
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
        run.exit_code = WEXITSTATUS(status);
    }
    *max_rss_kb = usage.ru_maxrss;
    // Read after the child has been waited for, so the files hold everything it wrote.
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// The input is zero bytes without a single line end, so a reader that collects a whole line before
// checking its length would have to hold all of it. The unfinished line must not be decoded
// either: standard output stays empty.
TEST(VeskDecodeTest, InputWithoutLineEndsStopsAtTheLineLimit) {
    // 512 MiB offered; the program reads past its limit of 4 MiB a line, says so and stops.
    long max_rss_kb = 0;
    const ProgramRun run = DecodeZeros(size_t{512} << 20, &max_rss_kb);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vesk-decode: <stdin>:1: longer than 4194304 bytes, more than any request line; the "
              "rest of the input is not read\n");
    // The line limit and a read buffer, whatever the sanitizers add; not the half gigabyte.
    EXPECT_LT(max_rss_kb, 160 * 1024);
}

// Covers both sides of the limit, which counts the characters of a line without its line end.
// 4194304 digits make 2097152 bytes, and the line after them is still read.
TEST(VeskDecodeTest, ALineAtTheLimitIsReadAndOneBeyondEndsTheFile) {
    TemporaryDir dir;
    const size_t limit = 4 << 20;
    // A request of 2 MiB of zeros: hex of exactly the limit, read and found malformed.
    const std::string at_limit = WriteFile(dir, "at.txt", std::string(limit, '0') + "\n02000000\n");
    ProgramRun run = Decode({at_limit});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Lines(run.out).size(), 2u);
    EXPECT_NE(run.out.find(at_limit + ":1: 2097152 bytes  malformed: "), std::string::npos);
    EXPECT_NE(run.out.find(at_limit + ":2: 4 bytes  DMD mode 2"), std::string::npos);
    EXPECT_EQ(run.err, "vesk-decode: 1 malformed request of 2\n");

    // One digit more than the limit. That also makes the number of digits odd, but the message has
    // to be about the length, as the line is given up before it is parsed. The line after it is
    // not read, whereas the next file is.
    const std::string beyond = WriteFile(
            dir, "beyond.txt", "02000000\n" + std::string(limit + 1, '0') + "\n02000000\n");
    const std::string good = WriteFile(dir, "good.txt", "01000000\n");
    run = Decode({beyond, good});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                      beyond + ":1: 4 bytes  DMD mode 2 (DMD logging)",
                                      good + ":1: 4 bytes  DMD mode 1 (external logging)",
                              }));
    EXPECT_EQ(run.err, "vesk-decode: " + beyond +
                               ":2: longer than 4194304 bytes, more than any request line; the "
                               "rest of the input is not read\n");
}

// Control characters and stray bytes are put in each place whose text is echoed: a file name, a
// hex word, a JSON string and an option. Printed raw, a carriage return could overwrite part of a
// message, and an escape sequence could change the terminal.
TEST(VeskDecodeTest, MessagesShowNoRawByteOfTheInput) {
    TemporaryDir dir;
    // The carriage return in the first line is not at its end, so it is neither a blank nor part
    // of the line end and counts as a bad digit. In the third line the control characters arrive
    // as JSON escapes and turn into real ones when the string is read, so they have to be escaped
    // again on the way out.
    const std::string path =
            WriteFile(dir, "odd\rname\xff.txt",
                      "0,1: 7f\r00\n"
                      "7f\xff\n"
                      "{\"event\":\"request\",\"service\":\"d\\r\\u001b[2J\",\"a\":0,"
                      "\"b\":0,\"hex\":\"02000000\"}\n");
    // The name as it has to appear in every message: backslash and letter for the carriage return,
    // backslash, x and two digits for the stray byte. The file itself is opened under its true
    // name.
    const std::string shown = std::string(dir.path) + "/odd\\rname\\xff.txt";
    const ProgramRun run = Decode({path, std::string(dir.path) + "/gone\x1b"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, shown + ":3: d\\r\\x1b[2J (0,0) 4 bytes  DMD mode 2 (DMD logging)\n");
    EXPECT_EQ(run.err, "vesk-decode: " + shown +
                               ":1: bad hex \"7f\\r00\": \"\\r\" is not a hexadecimal digit\n"
                               "vesk-decode: " +
                               shown +
                               ":2: bad hex \"7f\\xff\": \"\\xff\" is not a hexadecimal digit\n" +
                               "vesk-decode: " + std::string(dir.path) +
                               "/gone\\x1b: No such file or directory\n");
    // The check for an unknown option comes before any file handling, so its message has to escape
    // the text as well. Just the start of standard error is compared, because more usage text may
    // follow it.
    const ProgramRun usage = Decode({"--\xff"});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(usage.err.rfind("vesk-decode: unknown option --\\xff\n", 0), 0u) << usage.err;
}

}  // namespace
}  // namespace vesk_decode
