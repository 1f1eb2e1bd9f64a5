// vesk-host run as a person runs it: on scenario files, with --json, checking the exact bytes
// and order of every request the modem receives, every status and every property change,
// against the frames as the modem documents them (written out here, not built by the library).
#include <Hex.h>
#include <ModemDecoder.h>
#include <ProgramRun.h>
#include <SelectionRequest.h>
#include <TestFiles.h>
#include <ToolText.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vesk_test::WriteFile;

// ---- Running vesk-host ----------------------------------------------------------------------

using HostRun = vesk_test::ProgramRun;
using vesk_test::ReadFile;

// Runs vesk-host with args in directory cwd, stdin_text on its standard input; its standard
// output goes to out_path when one is given.
HostRun RunHost(const std::vector<std::string>& args, const std::string& cwd = ".",
                const std::string& stdin_text = "", const std::string& out_path = "") {
    return vesk_test::RunProgram(VESK_HOST_PATH, args, cwd, stdin_text, out_path);
}

// getline drops the newline, so "a\nb\n" and "a\nb" both give two lines and an empty text gives
// none. An empty line in the middle is kept as an empty string, which Events then reports as a
// failure, since it is no JSON object.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---- The JSON lines -------------------------------------------------------------------------

// One event: a flat object of strings and integers, each kept as text.
using Event = std::map<std::string, std::string>;

// A parser for exactly the flat objects vesk-host prints; it fails the test on anything else.
class FlatJson {
  public:
    // Keeps a reference to the text and no copy, so the string has to outlive the parser. Events
    // meets this by parsing a named line within a single expression.
    explicit FlatJson(const std::string& text) : text_(text) {}

    // Reads the text once from left to right without backtracking. {"line":2,"step":"stop"} gives
    // line -> "2" and step -> "stop". No white space is accepted between tokens, and a repeated
    // key keeps its last value. When it returns false, the event may already hold the pairs read
    // before the bad spot.
    bool Parse(Event* event) {
        if (!Eat('{')) return false;
        // The empty object is handled here because the loop below insists on at least one pair.
        // The position check rejects text after the closing brace.
        if (Eat('}')) return pos_ == text_.size();
        // Each comma has to be followed by another pair: after a trailing comma String finds no
        // opening quote and the parse fails.
        do {
            std::string key, value;
            if (!String(&key) || !Eat(':')) return false;
            if (Peek() == '"') {
                if (!String(&value)) return false;
            } else {
                // Remembers where the number starts, so that its text can be cut out afterwards
                // without being converted. A value such as -2147483648 is thus compared digit for
                // digit, with no integer type in between.
                const size_t start = pos_;
                if (Peek() == '-') ++pos_;
                while (pos_ < text_.size() && isdigit(static_cast<unsigned char>(text_[pos_]))) {
                    ++pos_;
                }
                // Nothing was consumed, as in {"a":} or {"a":true}: the value is neither a string
                // nor an integer, so the object is refused.
                if (pos_ == start) return false;
                value = text_.substr(start, pos_ - start);
            }
            (*event)[key] = value;
        } while (Eat(','));
        // Both the closing brace and the end of the text are required, so two objects run together
        // on one line fail.
        return Eat('}') && pos_ == text_.size();
    }

  private:
    // Gives '\0' at the end of the text, so Eat and the tests in Parse need no bounds check of
    // their own: no character they look for is '\0'.
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    // Moves on only when the character matches. A failed call leaves the position alone, and Parse
    // relies on that when it tries '{' and then '}', or ',' and then '}'.
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++pos_;
        return true;
    }
    // Reads a quoted string and appends its unescaped characters to out, without clearing it
    // first. Parse declares key and value afresh for each pair, so nothing carries over from the
    // pair before.
    bool String(std::string* out) {
        if (!Eat('"')) return false;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c == '\\') {
                // A backslash as the last character has nothing to escape. Without this check the
                // next read would go past the end of the text.
                if (pos_ >= text_.size()) return false;
                const char e = text_[pos_++];
                if (e == 'n') {
                    c = '\n';
                } else if (e == 't') {
                    c = '\t';
                } else if (e == 'r') {
                    c = '\r';
                } else if (e == 'u') {
                    // Four digits have to follow the u. The check comes first because substr would
                    // quietly return a shorter piece near the end of the text.
                    if (pos_ + 4 > text_.size()) return false;
                    const unsigned long code = std::stoul(text_.substr(pos_, 4), nullptr, 16);
                    pos_ += 4;
                    if (code >= 0x80) return false;  // not needed by these tests
                    c = static_cast<char>(code);
                } else {
                    // A quote, a backslash or a slash after the backslash stands for itself.
                    c = e;
                }
            }
            *out += c;
        }
        // The loop also ends when the text runs out. In that case Eat sees '\0' and returns false,
        // so an unclosed string is an error.
        return Eat('"');
    }

    const std::string& text_;
    // Index of the next unread character. It only grows, and equals the text's size when all of it
    // has been consumed.
    size_t pos_ = 0;
};

// Turns each output line into one event, in the order printed. The check is an EXPECT because
// gtest's ASSERT macros need a function that returns void. A line that does not parse therefore
// still adds its partial event, and a later at() for an absent key throws.
std::vector<Event> Events(const std::string& out) {
    std::vector<Event> events;
    for (const std::string& line : Lines(out)) {
        Event event;
        EXPECT_TRUE(FlatJson(line).Parse(&event)) << "not a flat JSON object: " << line;
        events.push_back(event);
    }
    return events;
}

// The events of a run without its log lines: what the tests compare in full.
std::vector<std::string> Summary(const std::vector<Event>& events) {
    // Keeps the order of the events, which is what lets a test compare a whole run with a single
    // vector. Fields left out of these lines, such as size, kind, meaning and line, have to be
    // checked on the events themselves.
    std::vector<std::string> lines;
    for (const Event& e : events) {
        const std::string& type = e.at("event");
        if (type == "step") {
            // The step is repeated as the scenario wrote it, while notifications carry parsed
            // numbers: 0x7fffffff in a step line appears as 2147483647 in the notification line
            // that follows it.
            lines.push_back("step " + e.at("step"));
        } else if (type == "request") {
            lines.push_back("request " + e.at("service") + " " + e.at("a") + " " + e.at("b") + " " +
                            e.at("hex"));
        } else if (type == "notification") {
            lines.push_back("notification " + e.at("service") + " " + e.at("a") + " " + e.at("b") +
                            " " + e.at("hex"));
        } else if (type == "property") {
            lines.push_back("property " + e.at("name") + "=" + e.at("value"));
        } else if (type == "status") {
            lines.push_back("status " + e.at("call") + " " + e.at("status"));
        } else {
            // Log events are left out of the result on purpose. An event of any other type fails
            // the test here, so a new type cannot slip by without a line of its own above.
            EXPECT_EQ(type, "log");
        }
    }
    return lines;
}

// ---- The frames, byte by byte ----------------------------------------------------------------

const std::string kDmdMode2 = "02000000";
// Expected only after kDmStop, when a stop takes the modem out of the mode that kDmdMode2 set.
// Both mode commands travel with a and b equal to 0, unlike the frames.
const std::string kDmdMode1 = "01000000";
// Follows the setup frame when custom masks are applied. A vendor default mask does not send it.
const std::string kUpdatePeriod = "7f1000000d000000a000060000000005007e";
// The two symbol frames close the custom mask sequence, after every selection request, and go out
// in this order.
const std::string kSymbols1 = "7f1200000f000000a000f000000000000000007e";
const std::string kSymbols2 = "7f1200000f000000a000f00000000025494e407e";
// The first frame of every start that finds the control service. What follows depends on the last
// apply: nothing with a vendor default mask, otherwise one of the two frames below.
const std::string kTraceStart1 = "7f0f00000c000000a0005000000000017e";
// Expected when the applied trace mask holds the line "trace_start immediate".
const std::string kTraceStart2Immediate = "7f0e00000b000000a00070000000007e";
// Expected when no trace mask is in force, for instance after an apply whose configuration was
// refused.
const std::string kTraceStart2Deferred = "7f0e00000b000000a00072000000007e";
// Sent by a stop with a=1 and b=0, ahead of the return to kDmdMode1.
const std::string kDmStop = "7f0a000007000000a000027e";

// The logging-setup frame; mm is the vendor default mask's index, or ff for none.
std::string SetupFrame(const std::string& mm) {
    // mm has to be exactly two lower-case hex digits, that is one byte, so the frame is 20 bytes
    // long for every mask. A configuration with "-i 3" gives SetupFrame("03"), and one without -i
    // gives SetupFrame("ff").
    return "7f1200000f000000a0000000000000" + mm + "76655a7e";
}

// A selection request, in hex as vesk-host prints it.
std::string Selection(size_t size, uint8_t command, uint16_t field1, uint16_t field2,
                      const std::vector<size_t>& selected) {
    // size is the length of the whole request in bytes, the same number vesk-host reports: a size
    // of 1941 gives 3882 hex digits. selected lists the identifiers that are switched on, and an
    // empty list stands for a request that selects none.
    return vesk_tools::HexBytes(
            vesk_test::SelectionRequest(size, command, field1, field2, selected));
}

// The common start of the property names. It is a char array, so it has to be wrapped in
// std::string before + can join it to a literal.
constexpr char kProperty[] = "vendor.sys.modem.logging.";

// ---- The files a scenario uses ---------------------------------------------------------------

class VeskHostTest : public testing::Test {
  protected:
    // gtest builds a new fixture for each test, so these files are written afresh into a directory
    // of the test's own. Changing a line here changes the frames that CustomMaskRequests and the
    // scenario tests expect.
    void SetUp() override {
        // Three identifiers are on and one is off, so the trace selection has to be {0, 9, 15399}.
        // Identifier 100 checks that an "off" line leaves its entry out of the selection.
        WriteFile(dir_, "trace.mask",
                  "trace_start immediate\n"
                  "A 0 on\n"
                  "B 9 on\n"
                  "C 15399 on\n"
                  "D 100 off\n");
        // The first group has the id 0x102 and the metrics 0, 7 and 8, the second has the id 5 and
        // no metrics at all. Each group line becomes a request of its own, so the second one still
        // yields an empty selection.
        WriteFile(dir_, "metrics.metric",
                  "group G1 0x102 0 7 8\n"
                  "group G2 5\n"
                  "extended 1 2\n"
                  "internal 3\n");
        // Without -i the custom mask files are used. --enable_exmetric lets the "extended" metrics
        // through. No option here does the same for the "internal" ones, so their request goes out
        // empty even though the metric file lists 3.
        WriteFile(dir_, "custom.cfg", "vesk_logging start -n 7 -o /logs/x --enable_exmetric\n");
        // With -i the mask files are not needed at all, and several tests name files that do not
        // exist next to this configuration. The count 4 and the path differ from custom.cfg, so a
        // property shows which configuration was in force.
        WriteFile(dir_, "vendor.cfg", "vesk_logging start -i 3 -n 4 -o /logs/v\n");
        // Expected to be refused as a configuration, before the modem gets any request.
        WriteFile(dir_, "rejected.cfg", "vesk_logging start -i 9\n");
        WriteFile(dir_, "bad.mask", "A 0 maybe\n");
    }

    // Writes the scenario and runs it with --json; the run must succeed.
    std::vector<Event> RunJson(const std::string& scenario) {
        // The scenario lies next to the files it names, and vesk-host is started in the test's own
        // working directory. Bare names such as trace.mask are therefore found relative to the
        // scenario file, not to the current directory.
        const std::string path = WriteFile(dir_, "test.scenario", scenario);
        const HostRun run = RunHost({"--json", path});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // Standard error has to be empty too. A scenario that causes a warning cannot use this
        // helper and calls RunHost itself.
        EXPECT_EQ(run.err, "");
        return Events(run.out);
    }

    // Holds the files of one test. Its path is a C string, hence the std::string(dir_.path)
    // wherever a message is put together with +.
    TemporaryDir dir_;
};

// What the trace mask and metric file above make, in the order applyLogMask sends them.
std::vector<std::string> CustomMaskRequests() {
    // Order matters here: the mode command comes first, then setup and update period, the
    // selections, and the symbol frames. In the selections the first field is a count for commands
    // 0x30, 0x60 and 0x61 (3, 2 and 0 entries), while for 0x40 it is the group id and the second
    // field is the count: 0x0102 with 3, then 5 with 0.
    return {
            "request dm0 0 0 " + kDmdMode2,
            "request dm0 0 1 " + SetupFrame("ff"),
            "request dm0 0 1 " + kUpdatePeriod,
            "request dm0 0 1 " + Selection(1941, 0x30, 3, 0, {0, 9, 15399}),
            "request dm0 0 1 " + Selection(529, 0x40, 0x0102, 3, {0, 7, 8}),
            "request dm0 0 1 " + Selection(529, 0x40, 5, 0, {}),
            "request dm0 0 1 " + Selection(1941, 0x60, 2, 0, {1, 2}),  // enabled
            "request dm0 0 1 " + Selection(1941, 0x61, 0, 0, {}),      // not enabled
            "request dm0 0 1 " + kSymbols1,
            "request dm0 0 1 " + kSymbols2,
    };
}

// ---- The scenarios ----------------------------------------------------------------------------

TEST_F(VeskHostTest, CustomMasksThenStartSendEveryFrameInOrder) {
    const auto events =
            RunJson("register dm0\n"
                    "apply trace.mask metrics.metric custom.cfg\n"
                    "start\n");
    // Each step gives its own line first, then whatever it causes, and its status last. The
    // expected list is built up in that same order.
    std::vector<std::string> expected = {"step register dm0", "status registerService 0",
                                         "step apply trace.mask metrics.metric custom.cfg"};
    // The ten requests belong between the apply step and its status, because applyLogMask returns
    // after the last of them has been sent.
    for (const auto& request : CustomMaskRequests()) expected.push_back(request);
    // The elements are spelled as std::string so that the initializer list has a single element
    // type. Plain literals mixed with joined strings would not compile in a range-based for.
    for (const std::string& line : {
                 std::string("status applyLogMask 0"),
                 std::string("step start"),
                 "request dm0 0 1 " + kTraceStart1,
                 "request dm0 0 1 " + kTraceStart2Immediate,  // trace_start immediate
                 std::string(kProperty) + "status=true",
                 std::string(kProperty) + "log_count=7",
                 std::string(kProperty) + "log_path=/logs/x",
                 std::string("status startModemLogging 0"),
         }) {
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        // "vendor.sys.modem.logging.log_count=7" becomes "property
        // vendor.sys.modem.logging.log_count=7", and the other lines are added as they are.
        expected.push_back(line.rfind(kProperty, 0) == 0 ? "property " + line : line);
    }
    EXPECT_EQ(Summary(events), expected);

    // Summary drops kind, size and meaning, so they are checked here for every request. Two hex
    // digits make one byte, so a request of 1941 bytes has to carry 3882 digits. Sizes are
    // compared as text because events hold only strings.
    for (const Event& e : events) {
        if (e.at("event") != "request") continue;
        EXPECT_NE(e.at("kind"), "malformed") << e.at("meaning");
        EXPECT_EQ(std::to_string(e.at("hex").size() / 2), e.at("size"));
    }
}

TEST_F(VeskHostTest, AVendorDefaultMaskSendsOnlyTheSetUpAndStopRevertsTheMode) {
    // The mask files do not exist: with a vendor default mask they are not read.
    const auto events =
            RunJson("register dm0\n"
                    "apply none.mask none.metric vendor.cfg\n"
                    "start\n"
                    "stop\n");
    // The 3 of "-i 3" reaches the modem in the setup frame, and neither selections nor a second
    // trace start frame follow. On the stop, the DM frame has to come before the mode command. The
    // stop rewrites only the status property: log_count and log_path keep the values of the start.
    EXPECT_EQ(Summary(events), (std::vector<std::string>{
                                       "step register dm0",
                                       "status registerService 0",
                                       "step apply none.mask none.metric vendor.cfg",
                                       "request dm0 0 0 " + kDmdMode2,
                                       "request dm0 0 1 " + SetupFrame("03"),
                                       "status applyLogMask 0",
                                       "step start",
                                       "request dm0 0 1 " + kTraceStart1,
                                       "property vendor.sys.modem.logging.status=true",
                                       "property vendor.sys.modem.logging.log_count=4",
                                       "property vendor.sys.modem.logging.log_path=/logs/v",
                                       "status startModemLogging 0",
                                       "step stop",
                                       "request dm0 1 0 " + kDmStop,
                                       "request dm0 0 0 " + kDmdMode1,
                                       "property vendor.sys.modem.logging.status=false",
                                       "status stopModemLogging 0",
                               }));
}

// An unusable configuration sends nothing; an unusable mask file is read once the modem is in
// the DMD logging mode, which it then stays in.
TEST_F(VeskHostTest, UnusableFilesGiveBadValue) {
    // Three ways to fail, one after another in a single run, so that each also shows what state
    // the one before left behind. The last two steps check that vesk-host and the library still
    // work afterwards.
    const auto events =
            RunJson("register dm0\n"
                    "apply trace.mask metrics.metric missing.cfg\n"
                    "apply bad.mask metrics.metric custom.cfg\n"
                    "apply trace.mask metrics.metric rejected.cfg\n"
                    "start\n"
                    "dump the end\n");
    // -22 is -EINVAL, the value of Android's BAD_VALUE. The list shows where each failure strikes:
    // a missing or refused configuration stops before any request, while a bad mask file is
    // noticed after the mode command and the setup frame are already out. The start still returns
    // 0 without a configuration.
    EXPECT_EQ(Summary(events), (std::vector<std::string>{
                                       "step register dm0",
                                       "status registerService 0",
                                       "step apply trace.mask metrics.metric missing.cfg",
                                       "status applyLogMask -22",
                                       "step apply bad.mask metrics.metric custom.cfg",
                                       "request dm0 0 0 " + kDmdMode2,
                                       "request dm0 0 1 " + SetupFrame("ff"),
                                       "status applyLogMask -22",
                                       "step apply trace.mask metrics.metric rejected.cfg",
                                       "status applyLogMask -22",
                                       // No configuration and no trace mask any more: frame 2 is
                                       // deferred, and only the status property is written.
                                       "step start",
                                       "request dm0 0 1 " + kTraceStart1,
                                       "request dm0 0 1 " + kTraceStart2Deferred,
                                       "property vendor.sys.modem.logging.status=true",
                                       "status startModemLogging 0",
                                       "step dump the end",
                                       "status dumpLogBuffer 0",
                               }));
    // The library says why, and vesk-host passes it on as log events (libbase writes the two
    // lines of that message as two).
    std::vector<std::string> errors;
    for (const Event& e : events) {
        if (e.at("event") == "log" && e.at("priority") == "ERROR") {
            errors.push_back(e.at("tag") + ": " + e.at("message"));
        }
    }
    // An ASSERT, because the lines below index the vector and would read past its end if errors
    // were missing. More than three are allowed, as the later apply steps can log errors of their
    // own.
    ASSERT_GE(errors.size(), 3u);
    // The name in the message is the full path, which shows that missing.cfg was looked up in the
    // scenario's directory.
    EXPECT_EQ(errors[0], "libveskservice_proxy: Could not read contents from config file: " +
                                 std::string(dir_.path) + "/missing.cfg.");
    // The second half of the same message, split at its newline. The two spaces are right: one
    // comes from the ": " put in by the loop above, the other begins the library's own line.
    EXPECT_EQ(errors[1], "libveskservice_proxy:  Errorno is: No such file or directory");
    EXPECT_EQ(errors[2],
              "libveskservice_proxy: Invalid Logging Config. Will not attempt to apply any log "
              "mask.");
}

TEST_F(VeskHostTest, NotificationsReachOnlyTheServiceWithACallback) {
    // The steps depend on each other. radio1 stays without a callback throughout, while radio2
    // gets one, loses it through release and register, and gets it back. The last notify uses the
    // largest and smallest 32-bit integers, one in hexadecimal and one negative, to check that
    // neither is cut or changes sign.
    const auto events =
            RunJson("start\n"
                    "register radio1\n"
                    "register radio2\n"
                    "callback radio2\n"
                    "notify radio2 5 -6 00ff10\n"
                    "notify radio1 1 2 aa\n"
                    "callback nowhere\n"
                    "release radio2\n"
                    "register radio2\n"
                    "notify radio2 1 1 01\n"
                    "callback radio2\n"
                    "notify radio2 0x7fffffff -2147483648 01\n");
    // A notify to a service without a callback still returns 0, so the status alone does not tell
    // whether anything was delivered. The presence or absence of a notification line does.
    EXPECT_EQ(Summary(events), (std::vector<std::string>{
                                       // No "dm0" yet, so no control service to call.
                                       "step start",
                                       "status startModemLogging -2",
                                       "step register radio1",
                                       "status registerService 0",
                                       "step register radio2",
                                       "status registerService 0",
                                       "step callback radio2",
                                       "status setCallback 0",
                                       "step notify radio2 5 -6 00ff10",
                                       "notification radio2 5 -6 00ff10",
                                       "status notifyCallback 0",
                                       "step notify radio1 1 2 aa",
                                       "status notifyCallback 0",
                                       "step callback nowhere",
                                       "status setCallback -1",
                                       "step release radio2",
                                       "status releaseService 0",
                                       // A new servant, published in the old one's place,
                                       // without a callback until a client installs one.
                                       "step register radio2",
                                       "status registerService 0",
                                       "step notify radio2 1 1 01",
                                       "status notifyCallback 0",
                                       "step callback radio2",
                                       "status setCallback 0",
                                       "step notify radio2 0x7fffffff -2147483648 01",
                                       "notification radio2 2147483647 -2147483648 01",
                                       "status notifyCallback 0",
                               }));
}

TEST_F(VeskHostTest, EveryStatusComesLastInItsStepAndCarriesItsLine) {
    const auto events =
            RunJson("# comment\n"
                    "register dm0\n"
                    "\n"
                    "apply trace.mask metrics.metric custom.cfg   # trailing comment\n");
    std::vector<std::string> order;
    for (const Event& e : events) {
        if (e.at("event") == "step") order.push_back("step " + e.at("line"));
        if (e.at("event") == "status") order.push_back("status " + e.at("line"));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"step 2", "status 2", "step 4", "status 4"}));
    // The very last event of the run is the status of the last step, so no request or log line may
    // trail behind it.
    EXPECT_EQ(events.back().at("event"), "status");
    EXPECT_EQ(events[events.size() - 1].at("call"), "applyLogMask");
}

TEST_F(VeskHostTest, StandardInputTakesPathsFromTheCurrentDirectory) {
    // With "-" there is no scenario file whose directory could serve, so the run starts in
    // dir_.path. With any other working directory the apply step would not find its three files.
    const HostRun run = RunHost({"--json", "-"}, dir_.path,
                                "register dm0\napply trace.mask metrics.metric custom.cfg\n");
    // An ASSERT works here, unlike in the helpers, because a test body returns void. There is no
    // point in comparing requests if the run itself failed.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> requests;
    for (const std::string& line : Summary(Events(run.out))) {
        // Keeps the request lines alone, so that they can be compared with the same list the
        // file-based test uses. Equal lists mean that the way the scenario is read has no effect
        // on the frames.
        if (line.rfind("request", 0) == 0) requests.push_back(line);
    }
    EXPECT_EQ(requests, CustomMaskRequests());
}

TEST_F(VeskHostTest, HumanOutputShortensLongRequestsUnlessFull) {
    const std::string path = WriteFile(dir_, "h.scenario",
                                       "register dm0\n"
                                       "apply trace.mask metrics.metric custom.cfg\n");
    // The full hex of the request is 3882 digits long, since 1941 bytes take two digits each. Both
    // runs below are checked against this one string.
    const std::string trace = Selection(1941, 0x30, 3, 0, {0, 9, 15399});
    // The columns are compared exactly, spaces included, so a change to the layout of the human
    // output has to be repeated here.
    const std::string line_start =
            "  request       dm0 (0,1) 1941 bytes  trace selection: 3 trace identifiers (0 9 "
            "15399)  ";

    // No option at all: this is the default form, with long requests cut and log lines left out.
    const HostRun brief = RunHost({path});
    ASSERT_EQ(brief.exit_code, 0) << brief.err;
    const auto lines = Lines(brief.out);
    EXPECT_EQ(lines.front(), "line 1: register dm0");
    // The short form shows the first 64 digits, that is 32 bytes, followed by "...".
    EXPECT_NE(std::find(lines.begin(), lines.end(), line_start + trace.substr(0, 64) + "..."),
              lines.end())
            << brief.out;
    // The 4-byte mode command has 8 digits, fewer than the 64 that are shown, so it is printed
    // whole and without dots.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  request       dm0 (0,0) 4 bytes  DMD mode 2 (DMD logging)  02000000"),
              lines.end());
    EXPECT_EQ(lines.back(), "  status        applyLogMask: 0");
    EXPECT_EQ(brief.out.find("  log "), std::string::npos);

    // --full lifts the cut and --verbose adds the log lines. They are independent options, tried
    // together here to save a run.
    const HostRun full = RunHost({"--full", "--verbose", path});
    ASSERT_EQ(full.exit_code, 0) << full.err;
    const auto full_lines = Lines(full.out);
    EXPECT_NE(std::find(full_lines.begin(), full_lines.end(), line_start + trace), full_lines.end());
    EXPECT_NE(full.out.find("  log           INFO libveskservice_proxy: applyLogMask\n"),
              std::string::npos);
}

// What the README promises of --verbose: a refused mask file is named with its line, and its
// text stays out of the log.
TEST_F(VeskHostTest, VerboseNamesARefusedMaskFileAndLineButNotItsText) {
    // A run of its own rather than RunJson, because the human form of the log lines is what is
    // being checked.
    const std::string path = WriteFile(dir_, "v.scenario",
                                       "register dm0\n"
                                       "apply bad.mask metrics.metric custom.cfg\n");
    const HostRun run = RunHost({"--verbose", path});
    // A refused mask file makes the call fail but not the program: without --strict the exit code
    // stays 0.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> errors;
    for (const std::string& line : Lines(run.out)) {
        if (line.rfind("  log           ERROR ", 0) == 0) errors.push_back(line);
    }
    // Guards errors[0] below. An empty list would also let the loop at the end pass without
    // checking a thing.
    ASSERT_FALSE(errors.empty()) << run.out;
    // Looks for path, line number and colon as one piece, so a message that has the path and the
    // number in different places does not pass.
    EXPECT_NE(errors[0].find(std::string(dir_.path) + "/bad.mask:1: "), std::string::npos)
            << errors[0];
    // Every error line is searched, not just the first, since the mask text could leak through any
    // of them.
    for (const std::string& error : errors) {
        EXPECT_EQ(error.find("maybe"), std::string::npos) << error;
    }
}

TEST_F(VeskHostTest, TheSamplesRunAndTellTheirStory) {
    // The sample files are run where they lie, so editing a sample can fail this test. The
    // expectations below have to follow such an edit.
    const std::string samples = VESK_SAMPLES_DIR;
    const HostRun broken = RunHost({"--json", samples + "/broken-config.scenario"});
    ASSERT_EQ(broken.exit_code, 0) << broken.err;
    // The unusable configuration stops the apply before any request. The start then has no trace
    // mask to go by and sends the deferred frame.
    EXPECT_EQ(Summary(Events(broken.out)),
              (std::vector<std::string>{
                      "step register dm0",
                      "status registerService 0",
                      "step apply trace.mask metrics.metric broken.cfg",
                      "status applyLogMask -22",
                      "step start",
                      "request dm0 0 1 " + kTraceStart1,
                      "request dm0 0 1 " + kTraceStart2Deferred,
                      "property vendor.sys.modem.logging.status=true",
                      "status startModemLogging 0",
              }));

    // The demo is checked less closely than the sample above: by its statuses, the number of
    // notifications and the absence of malformed requests. Its frames can change without touching
    // this test.
    const HostRun demo = RunHost({"--json", samples + "/demo.scenario"});
    ASSERT_EQ(demo.exit_code, 0) << demo.err;
    std::vector<std::string> statuses;
    size_t notifications = 0;
    for (const Event& e : Events(demo.out)) {
        if (e.at("event") == "status") statuses.push_back(e.at("call") + " " + e.at("status"));
        if (e.at("event") == "notification") ++notifications;
        if (e.at("event") == "request") {
            EXPECT_NE(e.at("kind"), "malformed") << e.at("meaning");
        }
    }
    EXPECT_EQ(notifications, 1u);
    // The last apply is meant to fail with -22, yet the exit code above is 0, because a failed
    // call is a result of the run and not an error of vesk-host.
    EXPECT_EQ(statuses, (std::vector<std::string>{
                                "registerService 0", "registerService 0", "setCallback 0",
                                "notifyCallback 0", "applyLogMask 0", "startModemLogging 0",
                                "stopModemLogging 0", "applyLogMask 0", "applyLogMask -22"}));
}

// ---- Bad input and usage ----------------------------------------------------------------------

struct BadScenario {
    // Becomes the end of the test's name, as in
    // Cases/BadScenarioTest.NamesFileAndLineAndRunsNothing/bad_hex. gtest accepts only letters,
    // digits and underscores there, and each label has to be unique.
    const char* label;
    // The whole scenario. Each starts with a valid register step, so that empty output proves the
    // scenario is checked to its end before the first step runs.
    const char* text;
    const char* error;  // after "vesk-host: PATH"
};

// gtest finds this function by argument-dependent lookup, so it has to stay in the same namespace
// as BadScenario. Without it a failure would print the struct as raw bytes.
void PrintTo(const BadScenario& c, std::ostream* os) {
    *os << c.label;
}

// Not derived from VeskHostTest: the scenarios are refused before any mask or configuration is
// opened, so those files need not exist.
class BadScenarioTest : public testing::TestWithParam<BadScenario> {};

TEST_P(BadScenarioTest, NamesFileAndLineAndRunsNothing) {
    TemporaryDir dir;
    const std::string path = WriteFile(dir, "bad.scenario", GetParam().text);
    const HostRun run = RunHost({"--json", path});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");  // not even the valid first step ran
    // The whole of standard error is compared, so a scenario with an error gives exactly one
    // message.
    EXPECT_EQ(run.err, "vesk-host: " + path + GetParam().error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
        Cases, BadScenarioTest,
        testing::Values(
                BadScenario{"unknown_step", "register dm0\nregistre dm1\n",
                            ":2: unknown step \"registre\" (steps: register, release, callback, "
                            "notify, apply, start, stop, dump)"},
                BadScenario{"word_count", "register dm0\napply a b\n",
                            ":2: \"apply\" takes MASK METRIC CONFIG (3 words), found 2"},
                BadScenario{"bad_hex", "register dm0\n\nnotify dm0 1 2 0g\n",
                            ":3: notify: bad hex \"0g\": \"g\" is not a hexadecimal digit"},
                BadScenario{"unregistered", "register dm0\nrelease radio\n",
                            ":2: release \"radio\": no service of that name is registered at "
                            "this point of the scenario"}),
        [](const testing::TestParamInfo<BadScenario>& info) { return info.param.label; });

TEST(VeskHostUsageTest, AMissingScenarioIsOneLineNamingIt) {
    const HostRun run = RunHost({"/no/such/dir/x.scenario"});
    // Exit code 1 stands for input that cannot be used, 2 for a wrong command line, as the tests
    // below expect.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk-host: /no/such/dir/x.scenario: No such file or directory\n");
}

TEST(VeskHostUsageTest, BadStandardInputIsNamedAsSuch) {
    // The first step is valid and the second is not, so the line number 2 shows that lines of
    // standard input are counted just like those of a file.
    const HostRun run = RunHost({"-"}, ".", "start\nstart now\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "vesk-host: <stdin>:2: \"start\" takes no words after it, found 1\n");
}

TEST(VeskHostUsageTest, BadUsageExitsWithTwoAndSaysWhatIsWrong) {
    // A scenario that runs, so in the cases that use it the option alone can be what stops the
    // program.
    const std::string demo = std::string(VESK_SAMPLES_DIR) + "/demo.scenario";
    // Each entry pairs a command line with the text between "vesk-host: " and the hint to try
    // --help. An option without a value and one with an empty value are separate cases with
    // separate messages.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
            {{"--frobnicate", demo}, "unknown option --frobnicate"},
            {{"-x", demo}, "unknown option -x"},
            {{"a.scenario", "b.scenario"}, "at most one scenario"},
            {{"--library"}, "option --library needs a value"},
            {{"--manifest"}, "option --manifest needs a value"},
            {{"--library", "", demo}, "--library: an empty path"},
            {{"--manifest", "", demo}, "--manifest: an empty path"},
            {{""}, "an empty scenario path"},
            {{"--json"}, "no scenario (give a file, or - for standard input)"},
    };
    for (const auto& [args, problem] : cases) {
        const HostRun run = RunHost(args);
        EXPECT_EQ(run.exit_code, 2) << problem;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vesk-host: " + problem + "\nTry 'vesk-host --help'.\n");
    }
}

TEST(VeskHostUsageTest, NoArgumentsShowTheUsageAndRunNothing) {
    // The usage goes to standard error with exit code 2 here, while --help prints it on standard
    // output with exit code 0.
    const HostRun run = RunHost({});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 tests the beginning of the text, so nothing may come before the usage
    // line.
    EXPECT_EQ(run.err.rfind("Usage: vesk-host ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("SCENARIO"), std::string::npos);
    EXPECT_NE(run.err.find("Try 'vesk-host --help'."), std::string::npos);
}

TEST(VeskHostUsageTest, HelpDescribesStepsEventsKindsStatusesAndExitCodes) {
    const HostRun run = RunHost({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: vesk-host ", 0), 0u);
    // Samples of the help text, one or more for each topic, rather than the whole text. Rewording
    // the help is fine as long as these pieces survive.
    for (const char* text : {"notify NAME A B HEX", "apply MASK METRIC CONFIG", "--json",
                             "--strict", "--manifest FILE", "<fqname>@1.0::IVeskService/NAME",
                             "{\"event\":\"status\"", "Exit status:", "vesk-host --daemon PROGRAM",
                             "SCENARIO [-- ARGS...]", "--timeout S", "LD_PRELOAD"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
    // Every value a request event's "kind" can take, as the decoder names it.
    for (vesk_host::RequestKind kind : vesk_host::kAllRequestKinds) {
        const std::string name = vesk_host::RequestKindName(kind);
        bool listed = false;
        // A plain find is not enough, since a kind's name can also be part of a longer word or of
        // a sentence. Each hit is tried in turn until one stands as an item of a list: a space or
        // comma before it and a comma or newline after it. "malformed," counts after a space,
        // "malformed requests" does not.
        for (size_t at = run.out.find(name); at != std::string::npos && !listed;
             at = run.out.find(name, at + 1)) {
            const size_t end = at + name.size();
            // The two bounds are tested before the characters next to the hit are read, so a name
            // at the very start or end of the text does not cause a read outside it.
            listed = at > 0 && (run.out[at - 1] == ' ' || run.out[at - 1] == ',') &&
                     end < run.out.size() && (run.out[end] == ',' || run.out[end] == '\n');
        }
        EXPECT_TRUE(listed) << name;
    }

    const HostRun version = RunHost({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("vesk-host ", 0), 0u);
    // Scripts can take the version from a single line: more than one line of output fails here.
    EXPECT_EQ(Lines(version.out).size(), 1u);
}

// Strict or not, the scenario runs whole; --strict only changes the exit status.
TEST(VeskHostUsageTest, StrictFailsARunWhoseCallsFailed) {
    TemporaryDir dir;
    // With -i the mask files "a" and "b" of the last case need not exist, so that every call in it
    // succeeds.
    WriteFile(dir, "vendor.cfg", "vesk_logging start -i 1\n");
    struct Case {
        const char* scenario;
        // Just the count with its noun, to check singular and plural: "1 call" becomes "vesk-host:
        // 1 call returned a failure status (--strict)".
        const char* failures;  // the message of --strict, empty when every call succeeds
    };
    // In the first case the failing apply is followed by a dump that succeeds. In the second,
    // callback returns -1 and start returns -2, which makes two failures, and the register after
    // them still runs.
    for (const Case& c : {
                 Case{"register dm0\napply a b missing.cfg\ndump x\n", "1 call"},
                 Case{"callback nowhere\nstart\nregister dm0\n", "2 calls"},
                 Case{"register dm0\napply a b vendor.cfg\ndump x\n", ""},
         }) {
        const std::string path = WriteFile(dir, "s.scenario", c.scenario);
        const HostRun lenient = RunHost({"--json", path});
        EXPECT_EQ(lenient.exit_code, 0) << c.scenario << lenient.err;
        const HostRun strict = RunHost({"--json", "--strict", path});
        // The events are compared between the two runs instead of with a fixed list, which is what
        // shows that --strict changes nothing about the steps.
        EXPECT_EQ(Summary(Events(strict.out)), Summary(Events(lenient.out))) << c.scenario;
        if (std::string(c.failures).empty()) {
            EXPECT_EQ(strict.exit_code, 0) << c.scenario << strict.err;
            EXPECT_EQ(strict.err, "");
        } else {
            EXPECT_EQ(strict.exit_code, 1) << c.scenario;
            EXPECT_EQ(strict.err, std::string("vesk-host: ") + c.failures +
                                          " returned a failure status (--strict)\n");
        }
    }
}

// A FIFO would block the open for ever, a device read without end: each is refused, by name,
// before anything runs.
TEST(VeskHostUsageTest, FilesThatAreNotRegularFilesAreRefused) {
    TemporaryDir dir;
    const std::string fifo = std::string(dir.path) + "/pipe";
    // Nobody opens the other end of the pipe, so an open for reading that waits for a writer would
    // hang this test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string scenario = WriteFile(dir, "s.scenario", "register dm0\n");
    // Covers all three places where a path is taken: the scenario, --library and --manifest. In
    // the last five cases the scenario is a good one, so the message has to be about the option's
    // file.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
            {{fifo}, fifo + ": a FIFO, not a regular file"},
            {{dir.path}, std::string(dir.path) + ": a directory, not a regular file"},
            {{"/dev/zero"}, "/dev/zero: a character device, not a regular file"},
            {{"--library", fifo, scenario}, fifo + ": a FIFO, not a regular file"},
            {{"--library", dir.path, scenario},
             std::string(dir.path) + ": a directory, not a regular file"},
            {{"--manifest", fifo, scenario}, fifo + ": a FIFO, not a regular file"},
            {{"--manifest", "/dev/zero", scenario},
             "/dev/zero: a character device, not a regular file"},
    };
    for (const auto& [args, problem] : cases) {
        const HostRun run = RunHost(args);
        EXPECT_EQ(run.exit_code, 1) << problem;
        // Empty output even with a valid scenario: the file of an option is checked before the
        // first step.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vesk-host: " + problem + "\n");
    }
}

// Standard input is read only up to the scenario limit, however much it holds.
TEST(VeskHostUsageTest, AScenarioOnStandardInputIsReadUpToTheLimit) {
    // 1 << 20 is 1048576, so this input is exactly one byte over the limit. It consists of NUL
    // bytes, and the message has to be about the size and not about them, so the size is judged
    // before the content.
    const HostRun run = RunHost({"-"}, ".", std::string((1 << 20) + 1, '\0'));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk-host: <stdin>: larger than 1048576 bytes\n");
}

TEST(VeskHostUsageTest, OutputThatCannotBeWrittenIsAnError) {
    const std::string demo = std::string(VESK_SAMPLES_DIR) + "/demo.scenario";
    // /dev/full is a Linux device on which every write fails with "No space left on device". The
    // four command lines cover JSON, human output, help and version, since each could forget to
    // check its writes.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--json", demo}, {demo}, {"--help"}, {"--version"}}) {
        const HostRun run = RunHost(args, ".", "", "/dev/full");
        // --help and --version normally exit with 0, but a failed write has to turn that into 1.
        EXPECT_EQ(run.exit_code, 1) << args[0];
        EXPECT_EQ(run.err, "vesk-host: cannot write the output: No space left on device\n")
                << args[0];
    }
}

// ---- Declared instances ----------------------------------------------------------------------

// A device manifest fragment that declares the given IVeskService instances.
std::string ManifestOf(const std::vector<std::string>& instances) {
    // ManifestOf({"dm0"}) holds one <fqname> line, @1.0::IVeskService/dm0, inside a single <hal>.
    // An empty list gives a <hal> that declares no instance. The names are put in without XML
    // escaping, so they must not contain characters such as < or &.
    std::string text =
            "<?xml version=\"1.0\"?>\n"
            "<manifest version=\"1.0\" type=\"device\">\n"
            "  <!-- the modem daemon -->\n"
            "  <hal format=\"hidl\">\n"
            "    <name>vendor.trellan.telephony.hardware.veskservice</name>\n"
            "    <transport>hwbinder</transport>\n";
    for (const std::string& instance : instances) {
        text += "    <fqname>@1.0::IVeskService/" + instance + "</fqname>\n";
    }
    return text + "  </hal>\n</manifest>\n";
}

TEST_F(VeskHostTest, AManifestLetsOnlyItsInstancesRegister) {
    // radio1 is missing from the list on purpose, and dm0 and radio2 stand on either side of it in
    // the scenario. That shows that a refused name does not affect the ones registered before or
    // after it.
    const std::string manifest = WriteFile(dir_, "manifest.xml", ManifestOf({"dm0", "radio2"}));
    const std::string scenario = WriteFile(dir_, "m.scenario",
                                           "register dm0\n"
                                           "register radio1\n"
                                           "callback radio1\n"
                                           "notify radio1 1 2 00\n"
                                           "register radio2\n"
                                           "apply none.mask none.metric vendor.cfg\n");
    const HostRun run = RunHost({"--json", "--manifest", manifest, scenario});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto events = Events(run.out);
    EXPECT_EQ(Summary(events), (std::vector<std::string>{
                                       "step register dm0",
                                       "status registerService 0",
                                       // Not declared: refused as on a device.
                                       "step register radio1",
                                       "status registerService -1",
                                       "step callback radio1",
                                       "status setCallback -1",
                                       "step notify radio1 1 2 00",
                                       "status notifyCallback -1",
                                       "step register radio2",
                                       "status registerService 0",
                                       "step apply none.mask none.metric vendor.cfg",
                                       "request dm0 0 0 " + kDmdMode2,
                                       "request dm0 0 1 " + SetupFrame("03"),
                                       "status applyLogMask 0",
                               }));
    // The library says so in its own log lines, within the refused step.
    bool in_radio1 = false;
    std::vector<std::string> radio1_logs;
    for (const Event& e : events) {
        if (e.at("event") == "step") in_radio1 = e.at("step") == "register radio1";
        if (in_radio1 && e.at("event") == "log") radio1_logs.push_back(e.at("message"));
    }
    EXPECT_NE(std::find(radio1_logs.begin(), radio1_logs.end(),
                        "failed to registerService as \"radio1\""),
              radio1_logs.end());

    // Without the manifest every name is declared.
    const HostRun open = RunHost({"--json", scenario});
    ASSERT_EQ(open.exit_code, 0) << open.err;
    std::vector<std::string> statuses;
    for (const Event& e : Events(open.out)) {
        if (e.at("event") == "status") statuses.push_back(e.at("call") + " " + e.at("status"));
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"registerService 0", "registerService 0",
                                                  "setCallback 0", "notifyCallback 0",
                                                  "registerService 0", "applyLogMask 0"}));
}

// A client's lookup of a declared instance that is not registered must not wait for it.
TEST_F(VeskHostTest, AClientNeverWaitsForADeclaredInstance) {
    const std::string manifest = WriteFile(dir_, "manifest.xml", ManifestOf({"dm0", "radio1"}));
    // Both names are declared but neither is registered. HIDL's getService waits for a declared
    // instance to appear, so a client that used it this way would hang here. The statuses -1 and
    // -2 have to come back at once instead.
    const auto run = RunHost({"--json", "--manifest", manifest, "-"}, dir_.path,
                             "callback radio1\nstart\ncallback dm0\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Summary(Events(run.out)),
              (std::vector<std::string>{"step callback radio1", "status setCallback -1",
                                        "step start", "status startModemLogging -2",
                                        "step callback dm0", "status setCallback -1"}));
}

TEST_F(VeskHostTest, AManifestWithoutTheInterfaceDeclaresNoneOfIt) {
    // The <fqname> matches IVeskService/dm0, but it belongs to the package vendor.other.radio. The
    // instance is declared for another interface, so even dm0 is refused.
    const std::string manifest = WriteFile(dir_, "manifest.xml",
                                           "<manifest version=\"1.0\" type=\"device\">\n"
                                           "  <hal format=\"hidl\">\n"
                                           "    <name>vendor.other.radio</name>\n"
                                           "    <transport>hwbinder</transport>\n"
                                           "    <fqname>@1.0::IVeskService/dm0</fqname>\n"
                                           "  </hal>\n"
                                           "</manifest>\n");
    const auto run = RunHost({"--json", "--manifest", manifest, "-"}, dir_.path,
                             "register dm0\nregister radio1\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Summary(Events(run.out)),
              (std::vector<std::string>{"step register dm0", "status registerService -1",
                                        "step register radio1", "status registerService -1"}));
    // What went wrong is said before it runs.
    EXPECT_EQ(run.err, "vesk-host: " + manifest +
                               ": warning: no <hal> names "
                               "vendor.trellan.telephony.hardware.veskservice, the package of "
                               "IVeskService, so no instance of it is declared: registerService "
                               "returns NULL for every name\n");
}

// Messages quote names and words of the input, which reach the terminal escaped: a NUL does not
// cut a message short, and neither a control character nor a byte that is not UTF-8 is printed
// raw, in messages or in the human output's echo of a step.
TEST_F(VeskHostTest, InputBytesReachTheTerminalEscaped) {
    // The length is given because a std::string made from a plain literal would end at the NUL.
    // The three lines have 39, 22 and 28 characters, newlines and the NUL included, which makes
    // 89. Whoever edits them has to count again, or the text is cut short or read past its end.
    const std::string manifest =
            WriteFile(dir_, "nul.xml",
                      std::string("<manifest version=\"1.0\" type=\"device\">\n"
                                  "  <hal format=\"hidl\">\n    <name>vendor.x\0y</name>\n",
                                  89) +
                              "    <transport>hwbinder</transport>\n  </hal>\n</manifest>\n");
    // The literal is split before the 0 because a hex escape takes every hex digit that follows:
    // "\xff0" would be one escape too large for a char. The byte 0xff cannot occur in UTF-8, so it
    // has to be shown as \xff.
    const std::string scenario =
            WriteFile(dir_, "s\r.scenario", std::string("register dm\xff") + "0\n");
    HostRun run = RunHost({"--manifest", manifest, scenario});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "vesk-host: " + manifest +
                               ":3: hal name \"vendor.x\\x00y\" is not a package name (such as "
                               "vendor.foo.bar)\n");

    run = RunHost({scenario});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The doubled backslash stands for a real one in the output: the reader sees the four
    // characters \xff followed by 0, not the byte itself. The call still succeeds, so escaping
    // changes what is shown and not the step.
    const std::string echoed = "line 1: register dm\\xff0\n  status        registerService: 0\n";
    EXPECT_EQ(run.out.rfind(echoed, 0), 0u) << run.out;

    // ESC [2J is the terminal sequence that clears the screen. Printed raw, the error message
    // would wipe out what stands above it.
    run = RunHost({std::string(dir_.path) + "/gone\x1b[2J"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "vesk-host: " + std::string(dir_.path) +
                               "/gone\\x1b[2J: No such file or directory\n");
    // The bytes c2 9b are valid UTF-8, but they encode U+009B, a control character that some
    // terminals treat like ESC [. A check for valid UTF-8 alone would let it through.
    run = RunHost({"--\xc2\x9b", scenario});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.rfind("vesk-host: unknown option --\\xc2\\x9b\n", 0), 0u) << run.err;
}

TEST_F(VeskHostTest, ABadManifestIsNamedWithItsLineAndRunsNothing) {
    const std::string manifest =
            WriteFile(dir_, "bad.xml",
                      "<manifest version=\"1.0\" type=\"device\">\n"
                      "  <hal format=\"hidl\">\n"
                      "    <name>vendor.trellan.telephony.hardware.veskservice</name>\n"
                      "    <transport>hwbinder</transport>\n"
                      "    <fqname>IVeskService/dm0</fqname>\n"
                      "  </hal>\n"
                      "</manifest>\n");
    const std::string scenario = WriteFile(dir_, "s.scenario", "register dm0\n");
    HostRun run = RunHost({"--manifest", manifest, scenario});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk-host: " + manifest +
                               ":5: an instance without a version, and the hal has no <version>\n");

    // A manifest that does not exist gets the same wording as a missing scenario, and exit code 1
    // as well.
    run = RunHost({"--manifest", std::string(dir_.path) + "/none.xml", scenario});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "vesk-host: " + std::string(dir_.path) + "/none.xml: No such file or directory\n");
}

// The manifest of samples/ declares what the demo registers; the fragment a handset ships
// (device/template/) declares "dm0" alone.
TEST(VeskHostSampleTest, TheShippedManifestsDeclareWhatTheySay) {
    const std::string samples = VESK_SAMPLES_DIR;
    // One scenario with three names serves both manifests. The first has to declare dm0 and radio1
    // but not radio2, the second dm0 only. An instance added to either file shows up here as a 0
    // in place of a -1.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
            {samples + "/device-manifest.xml",
             {"registerService 0", "registerService 0", "registerService -1"}},
            {samples + "/../device/template/vesk_example_daemon.xml",
             {"registerService 0", "registerService -1", "registerService -1"}},
    };
    for (const auto& [manifest, expected] : cases) {
        // The three steps name no files, so they come on standard input and need no scenario file
        // on disk.
        const HostRun run = RunHost({"--json", "--manifest", manifest, "-"}, samples,
                                    "register dm0\nregister radio1\nregister radio2\n");
        EXPECT_EQ(run.exit_code, 0) << manifest << run.err;
        std::vector<std::string> statuses;
        for (const Event& e : Events(run.out)) {
            if (e.at("event") == "status") statuses.push_back(e.at("call") + " " + e.at("status"));
        }
        EXPECT_EQ(statuses, expected) << manifest;
    }
}

TEST(VeskHostUsageTest, ALibraryThatCannotBeLoadedOrLacksTheEntryPointsFails) {
    TemporaryDir dir;
    const std::string scenario = WriteFile(dir, "s.scenario", "register dm0\n");
    // The text after the last colon comes from the dynamic loader and varies between systems, so
    // only the beginning of the message is compared.
    HostRun run = RunHost({"--library", std::string(dir.path) + "/missing.so", scenario});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("vesk-host: cannot load " + std::string(dir.path) + "/missing.so: ", 0),
              0u)
            << run.err;

    // The C math library loads without trouble but has no registerService, which separates this
    // failure from the one above. The name has no slash, so the loader looks for it on its search
    // path and not in the current directory.
    run = RunHost({"--library", "libm.so.6", scenario});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err.rfind("vesk-host: libm.so.6 has no entry point registerService", 0), 0u)
            << run.err;
}

TEST(VeskHostUsageTest, MalformedRequestsAreReportedAndFailTheRun) {
    TemporaryDir dir;
    const std::string scenario = WriteFile(dir, "s.scenario", "register dm0\n");
    // The library under test is replaced by one that sends broken requests when a service is
    // registered. The run fails without --strict, since a malformed request is an error in its own
    // right and not a failed call.
    const HostRun run = RunHost({"--json", "--library", VESK_MALFORMED_LIBRARY_PATH, scenario});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "vesk-host: the modem received 3 malformed requests\n");
    std::vector<std::string> meanings;
    for (const Event& e : Events(run.out)) {
        if (e.at("event") == "request") meanings.push_back(e.at("kind") + ": " + e.at("meaning"));
    }
    // Three broken requests and then a good one: decoding goes on after an error, and the good one
    // does not count towards the 3. "malformed" appears twice because the kind is joined to a
    // meaning that starts with the same word. Five bytes is one too many for a mode command and
    // too few for a frame.
    EXPECT_EQ(meanings,
              (std::vector<std::string>{
                      "malformed: malformed: 5 bytes: neither a 4-byte DMD mode command nor a DM "
                      "frame (at least 12 bytes)",
                      "malformed: malformed: no end flag: the last byte is 0x00, expected 0x7e",
                      "malformed: malformed: an empty request",
                      "dmd-mode: DMD mode 2 (DMD logging)",
              }));
}

// A step's heading is out while the step runs: a reader of a stop sees what it waits for. The run
// is read as it goes, and ended as soon as the heading (and, for a person, the note of the wait)
// has come: the status of a stop, five seconds away, must not have come with it.
TEST(VeskHostUsageTest, AStepsHeadingComesBeforeTheStepRuns) {
    struct Case {
        // Put between the program and the scenario on the command line. Empty means the human
        // output.
        std::vector<std::string> options;
        std::string heading;  // what must be out while the stop waits
    };
    const Case cases[] = {
            {{}, "line 2: stop\n  waiting         5 s for the modem to settle (stopModemLogging)\n"},
            // JSON gets the step event and nothing new.
            {{"--json"}, "{\"event\":\"step\",\"line\":2,\"step\":\"stop\"}\n"},
    };
    TemporaryDir dir;
    const std::string scenario = WriteFile(dir, "s.scenario", "register dm0\nstop\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        // Unlike RunHost, RunningProgram takes the program itself as the first argument.
        std::vector<std::string> args = {VESK_HOST_PATH};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(scenario);
        vesk_test::RunningProgram host(args);
        ASSERT_GT(host.pid(), 0);
        // Has to be followed by Kill without delay. If the program were left running through the
        // wait of five seconds, the status could arrive and the checks for its absence below would
        // fail.
        host.ReadUntil(c.heading);
        host.Kill();
        const std::string& seen = host.seen();
        EXPECT_NE(seen.find(c.heading), std::string::npos) << seen;
        // The status is searched for in both its forms, JSON here and human below, whichever the
        // run uses. The heading contains neither text, although its waiting note does name
        // stopModemLogging.
        EXPECT_EQ(seen.find("stopModemLogging\",\"status\""), std::string::npos) << seen;
        EXPECT_EQ(seen.find("status        stopModemLogging"), std::string::npos) << seen;
        // Only the JSON case has options. A note of the wait there would break readers that expect
        // each line to be an event.
        if (!c.options.empty()) {
            EXPECT_EQ(seen.find("waiting"), std::string::npos) << seen;
        }
    }
}

}  // namespace
