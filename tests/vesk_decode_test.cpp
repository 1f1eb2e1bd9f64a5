// vesk-decode: its reading of input lines, and the program run as a person runs it, on captured
// requests and on vesk-host's own JSON output, whose requests it must read in vesk-host's words.
#include <ProgramRun.h>
#include <RequestInput.h>
#include <TestFiles.h>
#include <fcntl.h>
#include <gtest/gtest.h>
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
    const char* label;
    std::string text;
    RequestLine::Type type;
    bool has_pair;
    int32_t a;
    int32_t b;
    std::string service;
    std::vector<uint8_t> bytes;
    std::string error;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.label;
}

class RequestLineTest : public testing::TestWithParam<LineCase> {};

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

// ---- The program -----------------------------------------------------------------------------

using vesk_test::ProgramRun;
using vesk_test::ReadFile;

// Runs program with args, stdin_text on its standard input; standard output goes to out_path
// when one is given.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdin_text = "", const std::string& out_path = "") {
    return vesk_test::RunProgram(program, args, ".", stdin_text, out_path);
}

ProgramRun Decode(const std::vector<std::string>& args, const std::string& stdin_text = "") {
    return RunProgram(VESK_DECODE_PATH, args, stdin_text);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string kSetupCustom = "7f1200000f000000a0000000000000ff76655a7e";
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
    const std::string label = "  request       ";
    const std::string text = line.substr(label.size());
    return text.substr(0, text.rfind("  "));
}

TEST(VeskDecodeTest, ReadsVeskHostJsonInVeskHostsOwnWords) {
    TemporaryDir dir;
    WriteFile(dir, "t.mask", "trace_start immediate\nA 0 on\nB 9 on\n");
    WriteFile(dir, "m.metric", "group G1 0x102 0 7 8\nextended 1 2\n");
    WriteFile(dir, "c.cfg", "vesk_logging start -n 7 -o /logs/x --enable_exmetric\n");
    const std::string scenario =
            WriteFile(dir, "s.scenario", "register dm0\napply t.mask m.metric c.cfg\nstart\n");
    const std::string json = std::string(dir.path) + "/host.json";
    ASSERT_EQ(RunProgram(VESK_HOST_PATH, {"--json", scenario}, "", json).exit_code, 0);
    const ProgramRun human = RunProgram(VESK_HOST_PATH, {"--full", scenario});
    ASSERT_EQ(human.exit_code, 0) << human.err;

    std::vector<std::string> expected;
    for (const std::string& line : Lines(human.out)) {
        if (line.rfind("  request ", 0) == 0) expected.push_back(HumanRequest(line));
    }
    ASSERT_FALSE(expected.empty());
    const ProgramRun run = Decode({"--full", json});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> decoded;
    for (const std::string& line : Lines(run.out)) {
        const size_t colon = line.find(": ", json.size() + 1);
        ASSERT_EQ(line.rfind(json + ":", 0), 0u) << line;
        decoded.push_back(line.substr(colon + 2));
    }
    EXPECT_EQ(decoded, expected);
}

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

TEST(VeskDecodeTest, OutputThatCannotBeWrittenIsAnError) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"--help"}, {"--version"}}) {
        const ProgramRun run = RunProgram(VESK_DECODE_PATH, args, "02000000\n", "/dev/full");
        EXPECT_EQ(run.exit_code, 1) << (args.empty() ? "decoding" : args[0]);
        EXPECT_EQ(run.err, "vesk-decode: cannot write the output: No space left on device\n");
    }
}

TEST(VeskDecodeTest, HelpVersionAndBadUsage) {
    ProgramRun run = Decode({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("Usage: vesk-decode ", 0), 0u);
    for (const char* text : {"A,B: HEX", "vesk-host --json", "Exit status:"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
    run = Decode({"--version"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("vesk-decode ", 0), 0u);
    EXPECT_EQ(Lines(run.out).size(), 1u);

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--frobnicate"}, {"-x"}, {""}, {"--full=1"}}) {
        run = Decode(args, "02000000\n");
        EXPECT_EQ(run.exit_code, 2) << args[0];
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Try 'vesk-decode --help'."), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace vesk_decode
