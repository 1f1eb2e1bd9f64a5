// The mask library: trace mask and metric files in, exact selection request bytes out, and one
// ERROR line for every file it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "DmLogMask.h"
#include "DmMaskArena.h"
#include "DmMaskNameHash.h"
#include "DmMaskNameTable.h"
#include "DmMetricMask.h"
#include "LogCapture.h"
#include "MaskListSyntax.h"
#include "MaskMessages.h"
#include "MaskProblems.h"
#include "MetricMaskParser.h"
#include "Samples.h"
#include "TestFiles.h"
#include "TraceMaskParser.h"

// The heap this program holds, and the most it held since the last reset: what a parse costs at
// its peak.
namespace {
std::atomic<int64_t> g_live_bytes{0};
std::atomic<int64_t> g_peak_bytes{0};

void CountAllocation(void* p) {
    const int64_t live = g_live_bytes += static_cast<int64_t>(malloc_usable_size(p));
    for (int64_t peak = g_peak_bytes.load(); live > peak;) {
        if (g_peak_bytes.compare_exchange_weak(peak, live)) break;
    }
}
}  // namespace

// Not inlined: g++ -O3 otherwise sees the replaced delete's free() meet a new it takes for its
// own and warns (-Wmismatched-new-delete), which fails a Release build of the tests.
__attribute__((noinline)) void* operator new(size_t size) {
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    CountAllocation(p);
    return p;
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    g_live_bytes -= static_cast<int64_t>(malloc_usable_size(p));
    free(p);
}
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

using quelt_modem::dovrin::DescribeMaskProblemKind;
using quelt_modem::dovrin::DmLogMask;
using quelt_modem::dovrin::DmMetricMask;
using quelt_modem::dovrin::MaskProblemKind;
using quelt_modem::dovrin::MaskProblems;
using quelt_modem::dovrin::MetricMaskContent;
using quelt_modem::dovrin::TraceMaskContent;
using K = quelt_modem::dovrin::MaskProblemKind;
using vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using Bytes = std::vector<uint8_t>;

constexpr int kError = 6;  // ANDROID_LOG_ERROR

// The frame of a request with every parameter byte zero, written out from the frame layout:
// start flag, N-2, 0x00, N-5, 00 00, A0 00, command ... end flag.
Bytes EmptyFrame(size_t size, uint8_t command) {
    Bytes frame(size, 0);
    if (size == 1941) {
        frame = {0x7F, 0x93, 0x07, 0x00, 0x90, 0x07, 0x00, 0x00, 0xA0, 0x00, command};
    } else if (size == 529) {
        frame = {0x7F, 0x0F, 0x02, 0x00, 0x0C, 0x02, 0x00, 0x00, 0xA0, 0x00, command};
    } else {
        ADD_FAILURE() << "no frame of " << size << " bytes";
    }
    frame.resize(size, 0);
    frame[size - 1] = 0x7E;
    return frame;
}

// Identifier id is bit id % 8 (least significant first) of byte 15 + id / 8.
void Select(Bytes* frame, unsigned id) {
    (*frame)[15 + id / 8] |= static_cast<uint8_t>(1u << (id % 8));
}

void Header(Bytes* frame, uint16_t first, uint16_t second) {
    (*frame)[11] = first & 0xFF;
    (*frame)[12] = first >> 8;
    (*frame)[13] = second & 0xFF;
    (*frame)[14] = second >> 8;
}

class DmMaskTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& content) {
        return vesk_test::WriteFile(dir_, name, content);
    }

    std::unique_ptr<DmLogMask> Trace(const std::string& content) {
        return DmLogMask::tryCreate(Write("t.mask", content).c_str(), nullptr);
    }
    std::unique_ptr<DmMetricMask> Metric(const std::string& content) {
        return DmMetricMask::tryCreate(Write("m.metric", content).c_str());
    }

    std::vector<vesk_test::LogLine> Errors() const {
        std::vector<vesk_test::LogLine> errors;
        for (const auto& line : log_.lines()) {
            if (line.priority == kError) errors.push_back(line);
        }
        return errors;
    }

    TemporaryDir dir_;
    vesk_test::LogCapture log_;
};

// --- Trace mask files ---------------------------------------------------------------------

TEST_F(DmMaskTest, TraceMaskBecomesBitmapOfGroupsThatAreOn) {
    const auto mask =
            Trace("trace_start immediate\n"
                  "FIRST   0     on\n"
                  "OFF     7     off\n"
                  "NINTH   9     on\n"
                  "LAST    15399 on\n");
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->trace_start_flag);

    Bytes expected = EmptyFrame(1941, 0x30);
    Header(&expected, 3, 0);
    expected[15] = 0x01;    // 0
    expected[16] = 0x02;    // 9
    expected[1939] = 0x80;  // 15399, the last bit before the end flag
    EXPECT_EQ(mask->getDmTraceSelectRequest(), expected);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DmMaskTest, TraceStartIsDeferredUnlessTheFileSaysImmediate) {
    EXPECT_FALSE(Trace("A 1 on\n")->trace_start_flag);
    EXPECT_FALSE(Trace("trace_start deferred\nA 1 on\n")->trace_start_flag);
    EXPECT_TRUE(Trace("A 1 on\ntrace_start immediate\n")->trace_start_flag);
}

TEST_F(DmMaskTest, TraceMaskWithoutGroupsSelectsNothing) {
    for (const char* content : {"", "# nothing selected\n\n", "A 1 off\nB 2 off\n"}) {
        const auto mask = Trace(content);
        ASSERT_NE(mask, nullptr) << content;
        EXPECT_EQ(mask->getDmTraceSelectRequest(), EmptyFrame(1941, 0x30)) << content;
    }
}

// Hand-edited files come with Windows line ends, a byte order mark, tabs, comments and hex.
TEST_F(DmMaskTest, TextRulesAreTolerant) {
    const std::string plain = "trace_start immediate\nA 1 on\nB 300 off\nC 4096 on\n";
    const Bytes reference = Trace(plain)->getDmTraceSelectRequest();
    const std::vector<std::string> variants = {
            "trace_start immediate\r\nA 1 on\r\nB 300 off\r\nC 4096 on\r\n",
            "\xEF\xBB\xBFtrace_start immediate\nA 1 on\nB 300 off\nC 4096 on\n",
            "# header\n\n   \t\ntrace_start immediate # now\n\tA\t1\ton\nB 300 off\nC 4096 on",
            "trace_start immediate\nA 0x1 on\nB 0x12C off\nC 0X1000 on\n",
            "trace_start immediate\nA 001 on # comment with # and \xC3\xA4\nB 300 off\nC 4096 "
            "on\n",
    };
    for (const std::string& variant : variants) {
        const auto mask = Trace(variant);
        ASSERT_NE(mask, nullptr) << variant;
        EXPECT_TRUE(mask->trace_start_flag) << variant;
        EXPECT_EQ(mask->getDmTraceSelectRequest(), reference) << variant;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DmMaskTest, TraceMaskKeepsNoReferenceToTheService) {
    struct FakeService : IVeskService {
        ::android::hardware::Return<void> sendRequestRaw(
                int32_t, int32_t, const ::android::hardware::hidl_vec<uint8_t>&) override {
            return {};
        }
        ::android::hardware::Return<void>
        setCallback(const ::android::sp<
                    vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback>&)
                override {
            return {};
        }
        ::android::hardware::Return<void> close() override { return {}; }
    };
    const ::android::sp<FakeService> service = new FakeService();
    const std::string path = Write("t.mask", "A 1 on\n");
    const auto strong = service->getStrongCount();
    const auto weak = service->getWeakRefs()->getWeakCount();
    const auto mask = DmLogMask::tryCreate(path.c_str(), service);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(service->getStrongCount(), strong);
    EXPECT_EQ(service->getWeakRefs()->getWeakCount(), weak);
}

// --- Metric files -------------------------------------------------------------------------

TEST_F(DmMaskTest, MetricFileBecomesOneRequestPerGroupAndTwoExtendedRequests) {
    const auto mask =
            Metric("group FIRST  7      0 1 8-9\n"
                   "group SECOND 0x1234 4103\n"
                   "group EMPTY  65535\n"
                   "extended 0 15399\n"
                   "internal 5\n"
                   "internal 6\n");
    ASSERT_NE(mask, nullptr);

    Bytes first = EmptyFrame(529, 0x40);
    Header(&first, 7, 4);
    first[15] = 0x03;
    first[16] = 0x03;
    Bytes second = EmptyFrame(529, 0x40);
    Header(&second, 0x1234, 1);
    second[527] = 0x80;  // 4103, the last bit before the end flag
    Bytes empty = EmptyFrame(529, 0x40);
    Header(&empty, 0xFFFF, 0);
    EXPECT_EQ(mask->getDmMetricSelectRequests(), (std::vector<Bytes>{first, second, empty}));

    Bytes extended = EmptyFrame(1941, 0x60);
    Header(&extended, 2, 0);
    extended[15] = 0x01;
    extended[1939] = 0x80;
    EXPECT_EQ(mask->getDmExMetricSelectRequest(true), extended);
    Bytes internal = EmptyFrame(1941, 0x61);
    Header(&internal, 2, 0);
    internal[15] = 0x60;
    EXPECT_EQ(mask->getDmExMetricInternalSelectRequest(true), internal);

    EXPECT_EQ(mask->getDmExMetricSelectRequest(false), EmptyFrame(1941, 0x60));
    EXPECT_EQ(mask->getDmExMetricInternalSelectRequest(false), EmptyFrame(1941, 0x61));
}

// The groups live in a hash table; the requests must still come in the file's order.
TEST_F(DmMaskTest, MetricRequestsComeInFileOrder) {
    std::string content;
    std::vector<Bytes> expected;
    for (int i = 0; i < 60; ++i) {
        const int id = (i * 37) % 61;
        content += "group G" + std::to_string(60 - i) + " " + std::to_string(id) + " " +
                   std::to_string(i) + "\n";
        Bytes frame = EmptyFrame(529, 0x40);
        Header(&frame, id, 1);
        Select(&frame, i);
        expected.push_back(frame);
    }
    const auto mask = Metric(content);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->getDmMetricSelectRequests(), expected);
}

// Each group selects only its own metrics, whatever the groups before it held: groups of a few
// metrics and groups of many, in turn, each request against the test's own frame.
TEST_F(DmMaskTest, MetricGroupsSelectNothingOfTheGroupsBefore) {
    const std::vector<std::pair<unsigned, unsigned>> groups = {
            {0, 200}, {300, 300}, {0, 4103}, {5, 5}, {1000, 1300}, {7, 8}, {4103, 4103}, {64, 64}};
    std::string content;
    std::vector<Bytes> expected;
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto [low, high] = groups[i];
        content += "group G" + std::to_string(i) + " " + std::to_string(i) + " " +
                   std::to_string(low) + "-" + std::to_string(high) + "\n";
        Bytes frame = EmptyFrame(529, 0x40);
        Header(&frame, static_cast<uint16_t>(i), static_cast<uint16_t>(high - low + 1));
        for (unsigned id = low; id <= high; ++id) Select(&frame, id);
        expected.push_back(frame);
    }
    const auto mask = Metric(content);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->getDmMetricSelectRequests(), expected);
}

TEST_F(DmMaskTest, MetricFileWithoutEntriesSendsOnlyEmptyExtendedRequests) {
    const auto mask = Metric("# no metrics this time\r\n\r\n");
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->getDmMetricSelectRequests().empty());
    EXPECT_EQ(mask->getDmExMetricSelectRequest(true), EmptyFrame(1941, 0x60));
    EXPECT_EQ(mask->getDmExMetricInternalSelectRequest(true), EmptyFrame(1941, 0x61));
}

// Identifiers, ranges within and across the 64-bit words of the bitmaps, and hex, each checked
// against the identifiers the test expands itself.
TEST_F(DmMaskTest, IdentifierListsSelectExactlyWhatTheyName) {
    struct Range {
        unsigned low, high;
    };
    struct ListCase {
        const char* list;
        std::vector<Range> ranges;
    };
    const ListCase cases[] = {
            {"0", {{0, 0}}},
            {"0-63", {{0, 63}}},
            {"63-64", {{63, 64}}},
            {"1-62", {{1, 62}}},
            {"64 0-63 65-127", {{0, 127}}},
            {"0-4103", {{0, 4103}}},
            {"4103 4040-4102", {{4040, 4103}}},
            {"100-199 0x10-0x1F 7", {{100, 199}, {16, 31}, {7, 7}}},
            {"130-130 129 128", {{128, 130}}},
            // A group of up to 256 metrics is kept as their numbers, one of more as a bitmap.
            {"0-255", {{0, 255}}},
            {"0-256", {{0, 256}}},
            {"4103 20-273 5", {{4103, 4103}, {20, 273}, {5, 5}}},
            {"4103 20-274 5", {{4103, 4103}, {20, 274}, {5, 5}}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.list);
        const auto mask = Metric(std::string("group G 0x0203 ") + c.list + "\n" + "extended " +
                                 c.list + "\ninternal 15399 " + c.list + "\n");
        ASSERT_NE(mask, nullptr);
        Bytes group = EmptyFrame(529, 0x40);
        Bytes extended = EmptyFrame(1941, 0x60);
        Bytes internal = EmptyFrame(1941, 0x61);
        Select(&internal, 15399);
        unsigned count = 0;
        for (const Range& r : c.ranges) {
            for (unsigned id = r.low; id <= r.high; ++id, ++count) {
                Select(&group, id);
                Select(&extended, id);
                Select(&internal, id);
            }
        }
        Header(&group, 0x0203, count);
        Header(&extended, count, 0);
        Header(&internal, count + 1, 0);
        EXPECT_EQ(mask->getDmMetricSelectRequests(), std::vector<Bytes>{group});
        EXPECT_EQ(mask->getDmExMetricSelectRequest(true), extended);
        EXPECT_EQ(mask->getDmExMetricInternalSelectRequest(true), internal);
    }
}

// A line's parse stops at its first problem: the identifiers before the one listed twice count
// as listed for the lines after it, those after it do not.
TEST(MetricParseTest, ALineStopsAtItsFirstProblem) {
    MaskProblems problems;
    MetricMaskContent content;
    EXPECT_FALSE(quelt_modem::dovrin::ParseMetricMask(
            "extended 5\nextended 1-9\nextended 3\nextended 4-4\nextended 6-9\n", &content,
            &problems));
    std::vector<std::pair<size_t, std::string>> found;
    for (const auto& problem : problems.kept()) found.emplace_back(problem.line, problem.message);
    EXPECT_EQ(found, (std::vector<std::pair<size_t, std::string>>{
                             {2, "extended metric identifier 5 is listed twice"},
                             {3, "extended metric identifier 3 is listed twice"},
                             {4, "extended metric identifier 4 is listed twice"}}));
}

// The words of an identifier list: plain numbers and ranges are taken as the line is scanned,
// every other word by the full path, and both must read each word as the format says.
TEST(MetricParseTest, IdentifierListWordsOfEveryForm) {
    struct Case {
        const char* list;
        const char* result;  // the identifiers, or the first problem's message
    };
    const Case cases[] = {
            {"1", "1"},
            {"0 15399", "0, 15399"},
            {"007 0x10 0X0a-0x0c", "7, 10-12, 16"},
            {"1-3\t5-5  \t 9", "1-3, 5, 9"},
            {"0-15399", "0-15399"},
            {"15400", "extended metric identifier \"15400\" is out of range (0 to 15399)"},
            {"99999999999999999999",
             "extended metric identifier \"99999999999999999999\" is out of range (0 to 15399)"},
            {"1-15400", "extended metric identifier \"15400\" is out of range (0 to 15399)"},
            {"3-1", "range \"3-1\" runs backwards"},
            {"1-", "extended metric identifier \"1-\" is neither a number nor a range FIRST-LAST"},
            {"-1", "extended metric identifier \"-1\" is neither a number nor a range FIRST-LAST"},
            {"1--2",
             "extended metric identifier \"1--2\" is neither a number nor a range FIRST-LAST"},
            {"1-2-3",
             "extended metric identifier \"1-2-3\" is neither a number nor a range FIRST-LAST"},
            {"12x",
             "extended metric identifier \"12x\" is neither a number nor a range FIRST-LAST"},
            {"4 2-5", "extended metric identifier 4 is listed twice"},
            {"2-5 9 4", "extended metric identifier 4 is listed twice"},
            {"8 0x8", "extended metric identifier 8 is listed twice"},
    };
    for (const Case& c : cases) {
        MaskProblems problems;
        MetricMaskContent content;
        const bool ok = quelt_modem::dovrin::ParseMetricMask(
                std::string("extended ") + c.list + "\n", &content, &problems);
        const std::string result = ok ? quelt_modem::dovrin::DescribeIdentifiers(content.extended)
                                      : problems.kept().at(0).message;
        EXPECT_EQ(result, c.result) << c.list;
    }
}

// One request at a time in one buffer gives the bytes of the whole sequence.
TEST_F(DmMaskTest, MetricRequestsOneAtATimeMatchTheSequence) {
    const auto mask = Metric("group A 1 0-3\ngroup B 2\ngroup C 0xFFFF 4103 17\n");
    ASSERT_NE(mask, nullptr);
    const std::vector<Bytes> all = mask->getDmMetricSelectRequests();
    ASSERT_EQ(mask->getDmMetricSelectRequestCount(), 3u);
    ASSERT_EQ(all.size(), 3u);
    Bytes request(7, 0xEE);  // storage of another size and content is reused, not kept
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(mask->getDmMetricSelectRequest(i, &request)) << i;
        EXPECT_EQ(request, all[i]) << i;
    }
    EXPECT_FALSE(mask->getDmMetricSelectRequest(3, &request));
    EXPECT_TRUE(request.empty());
}

// A trace group line in its plainest form is read in one pass, any other line by the general
// path: every line must come out the same either way. A comment after the line sends it down
// the general path without changing its entry, so each line is parsed with and without one, as
// the last line of a file with and without its line end, after a group that its name or
// identifier may repeat.
// The ends a line is tried with: its line feed, the text's end, and a line feed with more text
// after it, which leaves room for the reads of the quickest path (tens of bytes past the line).
const char* const kLineEnds[] = {"\n", "", "\n# more text after the line, for reads past its end\n"};

std::string DescribeTraceParse(const std::string& text) {
    MaskProblems problems;
    TraceMaskContent content;
    std::string out = quelt_modem::dovrin::ParseTraceMask(text, &content, &problems) ? "ok" : "no";
    out += content.trace_start_flag ? " immediate" : "";
    for (const auto& g : content.groups) {
        out += " [" + g.name + " " + std::to_string(g.id) + (g.enabled ? " on " : " off ") +
               std::to_string(g.line) + "]";
    }
    for (const auto& problem : problems.kept()) {
        out += " {" + std::to_string(problem.line) + " " + DescribeMaskProblemKind(problem.kind) +
               ": " + problem.message + "}";
    }
    return out;
}

// Whether line, with each of kLineEnds, reads as it does with a comment after it (which sends it
// down the general path), each difference a failure; false at the first, for callers that stop.
bool ReadsAsTheGeneralPath(std::string (*describe)(const std::string&), const std::string& line) {
    for (const char* end : kLineEnds) {
        const std::string plain = describe(line + end);
        const std::string general = describe(line + " # general" + end);
        EXPECT_EQ(plain, general) << testing::PrintToString(line);
        if (plain != general) return false;
    }
    return true;
}

TEST(TraceParseTest, PlainLinesReadAsTheGeneralPathReadsThem) {
    const std::string long_name(64, 'N');
    // clang-format off
    const std::vector<std::string> lines = {
            "A 1 on", "A 1 off", "a\t1\ton", "_x.y-z 15399 on", "A  1   on", "A \t 2 \t off",
            "A 0 on", "A 00012 on", "A 000012 on", "A 15400 on", "A 99999 on", "A 123456 on",
            "A 0x10 on", "A 0X1f off", "A 0x on", "A 1 onn", "A 1 of", "A 1 On", "A 1 on ",
            "A 1 on\r", "A 1on", "A1 on", "1A 1 on", ".A 1 on", "A$ 1 on", "A 1", "A", "A 1 on x",
            "P 2 on", "Q 7 on", "trace_start 5 on", "trace_start immediate", "trace_start",
            long_name + " 1 on", long_name + "N 1 on", "A 1 o\x80", "A\x7f 1 on"};
    // clang-format on
    for (const std::string& line : lines) {
        // The comment goes before a carriage return, which belongs to the line end.
        const bool cr = !line.empty() && line.back() == '\r';
        const std::string bare = cr ? line.substr(0, line.size() - 1) : line;
        const std::string cr_text = cr ? "\r" : "";
        for (const char* end : kLineEnds) {
            const std::string prefix = "P 7 on\n";
            EXPECT_EQ(DescribeTraceParse(prefix + line + end),
                      DescribeTraceParse(prefix + bare + " # general" + cr_text + end))
                    << line;
            EXPECT_EQ(DescribeTraceParse(line + end), DescribeTraceParse(bare + "#" + cr_text + end))
                    << line;
        }
    }
    // Spaces may make a plain line too long, which the general path reports.
    EXPECT_EQ(DescribeTraceParse("A" + std::string(5000, ' ') + "1 on\n"),
              "no {1 line is longer than the limit of 4096 bytes: line is 5005 bytes long, more "
              "than the limit of 4096}");
}

// A name is scanned sixteen bytes at a time while sixteen are left, then byte by byte: every byte
// at every place of a name, on both sides of a step and of the text's end, ends or continues it
// as the general path says.
TEST(TraceParseTest, EveryByteInANameReadsAsTheGeneralPathReadsIt) {
    for (size_t at = 0; at < 36; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
            if (byte == '\n') continue;
            const std::string name =
                    "A" + std::string(at, 'x') + static_cast<char>(byte) + std::string(20, 'y');
            ReadsAsTheGeneralPath(DescribeTraceParse, name + " 7 on");
        }
    }
    // Names that run to the end of the text, of every length around a step.
    for (size_t size = 1; size <= 40; ++size)
        ReadsAsTheGeneralPath(DescribeTraceParse, std::string(size, 'N'));
}

std::string DescribeMetricParse(const std::string& text) {
    MaskProblems problems;
    MetricMaskContent content;
    std::string out = quelt_modem::dovrin::ParseMetricMask(text, &content, &problems) ? "ok" : "no";
    for (const auto& g : content.groups) {
        out += " [" + g.name + " " + std::to_string(g.id) + " " +
               quelt_modem::dovrin::DescribeIdentifiers(g.metrics) + " " + std::to_string(g.line) +
               "]";
    }
    for (const auto& problem : problems.kept()) {
        out += " {" + std::to_string(problem.line) + " " + DescribeMaskProblemKind(problem.kind) +
               ": " + problem.message + "}";
    }
    return out;
}

// Group lines of every near-plain form read alike with and without a comment (which sends a line
// down the general path), after a group whose name and identifier some of them repeat.
TEST(MetricParseTest, PlainLinesReadAsTheGeneralPathReadsThem) {
    const std::string long_name(64, 'N');
    // clang-format off
    const std::vector<std::string> lines = {
            "group A 1", "group A 1 2", "group A 1 2 3 4", "group\tA\t1\t2-3", "group  A  1  5  ",
            "group A 1 0-4103", "group A 1 4103", "group A 1 4104", "group A 1 0-4104",
            "group A 1 5-3", "group A 1 3-", "group A 1 -3", "group A 1 1-2-3", "group A 1 2 2",
            "group A 1 1-5 3", "group A 1 0x10", "group A 0x10 1", "group A 65535 1",
            "group A 65536 1", "group A 000001 1", "group A 00001 1", "group A 1 00004103",
            "group A 1 99999999999999999999", "group A 1 2x", "group A 1x 2", "group A", "group",
            "groupA 1 2", "group 1A 1 2", "group .A 1 2", "group A$ 1 2", "group P 2 1",
            "group Q 7 1", "group A 1 2\r", "grou A 1 2", "group " + long_name + " 1 2",
            "group " + long_name + "N 1 2", "group A 1 \x80", "extended 1 2", "internal 1-5"};
    // clang-format on
    for (const std::string& line : lines) {
        const bool cr = !line.empty() && line.back() == '\r';
        const std::string bare = cr ? line.substr(0, line.size() - 1) : line;
        const std::string cr_text = cr ? "\r" : "";
        for (const char* end : kLineEnds) {
            const std::string prefix = "group P 7 1\n";
            EXPECT_EQ(DescribeMetricParse(prefix + line + end),
                      DescribeMetricParse(prefix + bare + " # general" + cr_text + end))
                    << line;
            EXPECT_EQ(DescribeMetricParse(line + end),
                      DescribeMetricParse(bare + "#" + cr_text + end))
                    << line;
        }
    }
    // Spaces may make a plain line too long, which the general path reports.
    EXPECT_EQ(DescribeMetricParse("group A 1" + std::string(5000, ' ') + "2\n"),
              "no {1 line is longer than the limit of 4096 bytes: line is 5010 bytes long, more "
              "than the limit of 4096}");
}

// The metric parser's plain lines scan names as the trace parser's do.
TEST(MetricParseTest, EveryByteInANameReadsAsTheGeneralPathReadsIt) {
    for (size_t at = 0; at < 36; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
            if (byte == '\n') continue;
            const std::string name =
                    "A" + std::string(at, 'x') + static_cast<char>(byte) + std::string(20, 'y');
            ReadsAsTheGeneralPath(DescribeMetricParse, "group " + name + " 7 1 2");
        }
    }
    for (size_t size = 1; size <= 40; ++size)
        ReadsAsTheGeneralPath(DescribeMetricParse, "group " + std::string(size, 'N'));
}

// Spaces and decimal numbers are read eight bytes at a time while eight are left, then byte by
// byte: every byte at every place of a trace group's identifier and of the spaces around it, for
// identifiers of every width around the limit of five digits and spacing on both sides of a
// step, reads as the general path reads it, in the middle of a text and at its end.
TEST(TraceParseTest, EveryByteAroundAnIdentifierReadsAsTheGeneralPathReadsIt) {
    struct Spacing {
        size_t before;
        size_t after;
    };
    for (const size_t width : {1, 4, 5, 6, 8}) {
        for (const Spacing spacing : {Spacing{1, 1}, Spacing{8, 2}, Spacing{3, 9}}) {
            const std::string field = std::string(spacing.before, ' ') +
                                      std::string("15399012").substr(0, width) +
                                      std::string(spacing.after, ' ');
            for (size_t at = 0; at <= field.size(); ++at) {
                for (int byte = 0; byte < 256; ++byte) {
                    if (byte == '\n' || byte == '#') continue;
                    std::string line = "NAME" + field + "on";
                    line[4 + at] = static_cast<char>(byte);  // at == field.size(): the 'o'
                    ASSERT_TRUE(ReadsAsTheGeneralPath(DescribeTraceParse, line));
                }
            }
        }
    }
}

// The count of lines that may hold an entry, which sizes the tables, against a byte-by-byte
// count: at every length around the 64-byte steps, with line starts of every kind, and up to
// its cap.
TEST(MaskLinesTest, CountsTheLinesThatStartWithAnEntrysFirstByte) {
    using quelt_modem::dovrin::ByteIs;
    using quelt_modem::dovrin::CountLinesStartingWith;
    using quelt_modem::dovrin::NameStartBytes;
    const std::string starts = "aZ_g#0 \n-";  // name starts, a 'g', and others
    for (size_t size = 0; size <= 300; ++size) {
        std::string text;
        for (size_t i = 0; text.size() < size; ++i) {
            text += starts[i * 7 % starts.size()];
            text += i % 3 == 0 ? "\n" : "x\n";
        }
        text.resize(size);
        size_t names = 0;
        size_t gs = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (i != 0 && text[i - 1] != '\n') continue;
            names += NameStartBytes::Byte(static_cast<unsigned char>(text[i])) ? 1 : 0;
            gs += text[i] == 'g' ? 1 : 0;
        }
        EXPECT_EQ(CountLinesStartingWith<NameStartBytes>(text, 1000), names) << size;
        EXPECT_EQ(CountLinesStartingWith<ByteIs<'g'>>(text, 1000), gs) << size;
        EXPECT_EQ(CountLinesStartingWith<NameStartBytes>(text, 3), std::min<size_t>(names, 3));
    }
    // A line in every other byte: more lines than a byte's counter holds between its sums.
    std::string lines;
    for (int i = 0; i < 10000; ++i) lines += "a\n";
    EXPECT_EQ(CountLinesStartingWith<NameStartBytes>(lines, 100000), 10000u);
}

// The eight-byte readers of the plain lines, where eight bytes are left and where fewer are.
TEST(MaskWordsTest, SpacesAndDecimalNumbers) {
    using quelt_modem::dovrin::MaskDecimalAt;
    using quelt_modem::dovrin::MaskSpacesAt;
    struct Case {
        std::string text;
        size_t max_digits;
        size_t digits;  // what MaskDecimalAt says; 0: no number
        uint32_t value;
    };
    const Case cases[] = {
            {"0", 5, 1, 0},
            {"7 on", 5, 1, 7},
            {"15399 on", 5, 5, 15399},
            {"00012\n", 5, 5, 12},
            {"123456 on", 5, 0, 0},
            {"1234567", 7, 7, 1234567},
            {"9999999 ", 7, 7, 9999999},
            {"12345678", 7, 0, 0},
            {"4103-4104", 4, 4, 4103},
            {"", 5, 0, 0},
            {"x1", 5, 0, 0},
            {" 1", 5, 0, 0},
            {"\xB1\xB2", 5, 0, 0},  // '1' and '2' with the high bit set
            {"1\xB2", 5, 1, 1},
            {"9/:0", 5, 1, 9},  // the bytes on either side of the digits
    };
    for (const Case& c : cases) {
        // The number at the text's end, and followed by padding that the word reads too.
        for (const std::string& text : {c.text, c.text + std::string(16, 'z')}) {
            uint32_t value = 12345;
            EXPECT_EQ(MaskDecimalAt(text.data(), text.data() + text.size(), c.max_digits, &value),
                      c.digits)
                    << testing::PrintToString(text);
            EXPECT_EQ(value, c.digits == 0 ? 12345u : c.value) << testing::PrintToString(text);
        }
    }
    // The two ways of taking a comparison's bytes as a mask agree, on every byte in every place
    // and on patterns of all sixteen.
    std::vector<std::array<uint8_t, 16>> patterns;
    for (int at = 0; at < 16; ++at) {
        std::array<uint8_t, 16> one{};
        one[at] = 0xFF;
        patterns.push_back(one);
        std::array<uint8_t, 16> all_but_one;
        all_but_one.fill(0xFF);
        all_but_one[at] = 0;
        patterns.push_back(all_but_one);
    }
    for (uint32_t seed = 1; patterns.size() < 300; seed = seed * 1103515245 + 12345) {
        std::array<uint8_t, 16> random{};
        for (int i = 0; i < 16; ++i) random[i] = (seed >> (i + 8)) & 1 ? 0xFF : 0;
        patterns.push_back(random);
    }
    for (const auto& pattern : patterns) {
        quelt_modem::dovrin::MaskTextBytes v;
        memcpy(&v, pattern.data(), sizeof(v));
        uint32_t expected = 0;
        for (int i = 0; i < 16; ++i) expected |= pattern[i] != 0 ? 1u << i : 0;
        EXPECT_EQ(quelt_modem::dovrin::MaskGatherHighBits(v), expected);
        EXPECT_EQ(quelt_modem::dovrin::MaskBitsOf(v), expected);
    }
    for (size_t spaces = 0; spaces <= 20; ++spaces) {
        for (const char* after : {"", "x", "\n", "\x80", "\xA0"}) {
            std::string text;
            for (size_t i = 0; i < spaces; ++i) text += i % 3 == 2 ? '\t' : ' ';
            text += after;
            EXPECT_EQ(MaskSpacesAt(text.data(), text.data() + text.size()), spaces)
                    << testing::PrintToString(text);
        }
    }
}

// A refused line leaves nothing behind: a file of many lines refused for an identifier used
// before costs, at its peak, its own text and what a file of few such lines costs, whatever the
// number of lines (each once kept a table node and a copy of its name).
TEST(TraceParseTest, RefusedLinesCostNothingButTheirText) {
    TemporaryDir dir;
    const auto peak_of = [&](size_t lines, size_t* file_bytes) {
        static constexpr char kCharacters[] =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
        std::string text = "FIRST 0 on\n";
        for (size_t i = 0; i < lines; ++i) {  // distinct names of three characters, all on 0
            text += kCharacters[(i / 4096) % 52];
            text += kCharacters[(i / 64) % 64];
            text += kCharacters[i % 64];
            text += " 0 on\n";
        }
        *file_bytes = text.size();
        const std::string path = vesk_test::WriteFile(dir, "refused.mask", text);
        text = std::string();
        // Both parses make their block: none takes what the other left as a spare.
        quelt_modem::dovrin::DmMaskArena::DropSpare();
        const int64_t before = g_live_bytes;
        g_peak_bytes = before;
        EXPECT_EQ(DmLogMask::tryCreate(path.c_str(), nullptr), nullptr);
        return g_peak_bytes - before;
    };
    // Both past the 15 400 lines for which the tables are sized.
    size_t few_bytes = 0;
    size_t many_bytes = 0;
    const int64_t few = peak_of(16000, &few_bytes);
    const int64_t many = peak_of(110000, &many_bytes);
    EXPECT_LE(many - few, static_cast<int64_t>(many_bytes - few_bytes) + 64 * 1024)
            << "peak " << few << " bytes for " << few_bytes << " bytes of text, " << many << " for "
            << many_bytes;
}

// --- The name hash ------------------------------------------------------------------------

// Names chosen to share a bucket under one key (here all zeros, as an attacker who guesses the
// key would choose them) spread over the buckets under the process's key.
TEST(NameHashTest, NamesBuiltToCollideWithoutTheKeySpread) {
    using quelt_modem::dovrin::DmMaskHashKey;
    using quelt_modem::dovrin::DmMaskNameHash;
    constexpr size_t kBuckets = 61;
    constexpr size_t kNames = 300;
    const DmMaskNameHash guessed{DmMaskHashKey{}};
    std::vector<std::string> names;
    for (uint64_t n = 0; names.size() < kNames; ++n) {
        std::string name = "GROUP_" + std::to_string(n * 2654435761u);
        if (guessed(name) % kBuckets == 0) names.push_back(std::move(name));
    }
    const DmMaskNameHash process;
    std::unordered_map<size_t, size_t> buckets;
    size_t fullest = 0;
    for (const std::string& name : names)
        fullest = std::max(fullest, ++buckets[process(name) % kBuckets]);
    // About 5 a bucket; even 30 is beyond any chance of a good key.
    EXPECT_LT(fullest, 30u);
}

// The key is drawn from the random source: two draws differ, and the process keeps its first.
TEST(NameHashTest, KeyIsRandomAndKeptForTheProcess) {
    using quelt_modem::dovrin::DmMaskDrawHashKey;
    using quelt_modem::dovrin::DmMaskProcessHashKey;
    const auto first = DmMaskDrawHashKey();
    const auto second = DmMaskDrawHashKey();
    EXPECT_NE(memcmp(first.words, second.words, sizeof(first.words)), 0);
    EXPECT_EQ(&DmMaskProcessHashKey(), &DmMaskProcessHashKey());
    // Every byte of the name counts, at every length a name may have.
    const quelt_modem::dovrin::DmMaskNameHash hash;
    for (size_t length = 1; length <= 64; ++length) {
        const std::string name(length, 'a');
        for (size_t i = 0; i < length; ++i) {
            std::string other = name;
            other[i] = 'b';
            EXPECT_NE(hash(name), hash(other)) << "length " << length << ", byte " << i;
        }
        EXPECT_NE(hash(name), hash(name + "a")) << "length " << length;
    }
}

// The arena takes back its last allocation, and only that.
TEST(MaskArenaTest, ReleaseGivesBackOnlyTheLastAllocation) {
    quelt_modem::dovrin::DmMaskArena arena(1024);
    void* first = arena.allocate(16, 8);
    void* second = arena.allocate(16, 8);
    arena.Release(first, 16);  // not the last: stays
    EXPECT_NE(arena.allocate(16, 8), first);
    void* last = arena.allocate(24, 8);
    arena.Release(last, 24);
    EXPECT_EQ(arena.allocate(24, 8), last);
    EXPECT_NE(second, last);
}

// The reserved block of an arena that goes is kept for the next reservation it fits, and only
// for one it fits not more than twice over; the others make their own.
TEST(MaskArenaTest, AGoneArenaLeavesItsReservedBlockToTheNext) {
    using quelt_modem::dovrin::DmMaskArena;
    constexpr size_t kBig = 1 << 20;
    DmMaskArena::DropSpare();
    void* first = nullptr;
    {
        DmMaskArena arena(1024);
        arena.Reserve(kBig);
        first = arena.allocate(64, 8);
    }
    const int64_t with_spare = g_live_bytes;
    {
        DmMaskArena small(1024);
        small.Reserve(kBig / 4);  // the spare is four times too large: a block of its own
        EXPECT_GE(g_live_bytes - with_spare, static_cast<int64_t>(kBig / 4));
        EXPECT_NE(small.allocate(64, 8), first);
    }
    {
        const int64_t before = g_live_bytes;
        DmMaskArena again(1024);
        again.Reserve(kBig - 4096);
        EXPECT_LT(g_live_bytes - before, static_cast<int64_t>(kBig / 2)) << "the spare was taken";
        EXPECT_EQ(again.allocate(64, 8), first);
    }
    const int64_t before_drop = g_live_bytes;
    DmMaskArena::DropSpare();
    EXPECT_LE(g_live_bytes, before_drop - static_cast<int64_t>(kBig)) << "the spares are freed";
}

// A refused file replaces no mask, so its mask's block is freed with it, not kept as a spare.
TEST(MaskArenaTest, ARefusedFileLeavesNoSpare) {
    TemporaryDir dir;
    std::string trace;  // 10 000 groups, then a name listed twice
    for (int i = 0; i < 10000; ++i)
        trace += "G" + std::to_string(i) + " " + std::to_string(i) + " on\n";
    trace += "G1 10001 on\n";
    std::string metric;  // 1 000 groups, then an identifier listed twice
    for (int i = 0; i < 1000; ++i)
        metric += "group G" + std::to_string(i) + " " + std::to_string(i) + " 0-4103\n";
    metric += "group LAST 1 2\n";
    const std::string trace_path = vesk_test::WriteFile(dir, "refused.mask", trace);
    const std::string metric_path = vesk_test::WriteFile(dir, "refused.metric", metric);
    trace = metric = std::string();
    quelt_modem::dovrin::DmMaskArena::DropSpare();
    const int64_t before = g_live_bytes;
    EXPECT_EQ(DmLogMask::tryCreate(trace_path.c_str(), nullptr), nullptr);
    EXPECT_EQ(DmMetricMask::tryCreate(metric_path.c_str()), nullptr);
    EXPECT_LT(g_live_bytes - before, 16 * 1024) << "the blocks of 700 KB and more stayed";
}

// --- The name tables ------------------------------------------------------------------------

using quelt_modem::dovrin::DmMaskNameTable;

// A name is found by its bytes, not by where they are: a copy of a name is the same name, and
// names that differ in length or in one byte are not.
TEST(MaskNameTableTest, NamesAreTheirBytes) {
    quelt_modem::dovrin::DmMaskArena arena(1024);
    DmMaskNameTable<uint16_t> table(&arena);
    EXPECT_EQ(table.Find("A"), nullptr) << "an empty table";
    const std::vector<std::string> names = {
            "A", "AB", "AC", "", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPR", std::string("A\0B", 3)};
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(table.TryEmplace(names[i], static_cast<uint16_t>(i))) << names[i];
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string copy = names[i];  // other bytes at another place
        EXPECT_FALSE(table.TryEmplace(copy, 999)) << "listed twice: " << names[i];
        const uint16_t* value = table.Find(copy);
        ASSERT_NE(value, nullptr) << names[i];
        EXPECT_EQ(*value, i) << names[i] << ": its first value stays";
    }
    EXPECT_EQ(table.size(), names.size());
    for (const char* absent : {"B", "ABC", "a", "ABCDEFGHIJKLMNOP"}) {
        EXPECT_EQ(table.Find(absent), nullptr) << absent;
    }
}

// A table reserved for its names is sized once; past that, or without it, it grows, keeps every
// name with its value and always leaves at least half of its slots free.
TEST(MaskNameTableTest, GrowsKeepingNamesAndHalfTheSlotsFree) {
    struct Case {
        size_t reserved;
        size_t names;
    };
    for (const Case& c : std::vector<Case>{{0, 1000}, {100, 100}, {100, 1000}, {5000, 3000}}) {
        SCOPED_TRACE(testing::Message() << c.reserved << " reserved, " << c.names << " names");
        quelt_modem::dovrin::DmMaskArena arena(1024);
        DmMaskNameTable<uint32_t> table(&arena);
        table.Reserve(c.reserved);
        const size_t reserved_slots = table.slot_count();
        EXPECT_GE(reserved_slots, 2 * c.reserved);
        std::vector<std::string> names;
        for (size_t i = 0; i < c.names; ++i) names.push_back("TRACE_GROUP_" + std::to_string(i));
        for (size_t i = 0; i < c.names; ++i) {
            ASSERT_TRUE(table.TryEmplace(names[i], static_cast<uint32_t>(i))) << names[i];
            ASSERT_GE(table.slot_count(), 2 * table.size());
        }
        if (c.names <= c.reserved) {
            EXPECT_EQ(table.slot_count(), reserved_slots);
        }
        const size_t slots = table.slot_count();
        EXPECT_EQ(slots & (slots - 1), 0u) << slots << " slots";
        EXPECT_LE(slots, 4 * std::max<size_t>({c.names, c.reserved, 8}));
        for (size_t i = 0; i < c.names; ++i) {
            const uint32_t* value = table.Find(names[i]);
            ASSERT_NE(value, nullptr) << names[i];
            EXPECT_EQ(*value, i) << names[i];
            EXPECT_FALSE(table.TryEmplace(names[i], 0)) << names[i];
        }
    }
}

// Names that collide under the table's key (known here, all zeros) stay apart: names that all
// start their probe at one slot, and two names of the very same 32-bit hash.
TEST(MaskNameTableTest, CollidingNamesStayApart) {
    const quelt_modem::dovrin::DmMaskHashKey key{};
    const quelt_modem::dovrin::DmMaskNameHash hash(key);
    constexpr size_t kNames = 200;
    const size_t slots = DmMaskNameTable<int>::SlotsFor(kNames);
    std::vector<std::string> names;
    for (uint64_t n = 0; names.size() < kNames; ++n) {
        std::string name = "GROUP_" + std::to_string(n);
        if (hash(name) % slots == 0) names.push_back(std::move(name));
    }
    // Two names of one hash, by the birthday bound among some hundred thousand.
    std::unordered_map<size_t, std::string> seen;
    for (uint64_t n = 0; names.size() == kNames; ++n) {
        std::string name = "PAIR_" + std::to_string(n);
        auto [it, inserted] = seen.try_emplace(hash(name), name);
        if (!inserted) {
            names.push_back(it->second);
            names.push_back(std::move(name));
        }
    }
    quelt_modem::dovrin::DmMaskArena arena(1024);
    DmMaskNameTable<int> table(&arena, hash);
    table.Reserve(names.size());
    ASSERT_EQ(table.slot_count(), slots);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(table.TryEmplace(names[i], static_cast<int>(i))) << names[i];
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const int* value = table.Find(names[i]);
        ASSERT_NE(value, nullptr) << names[i];
        EXPECT_EQ(*value, static_cast<int>(i)) << names[i];
    }
    EXPECT_EQ(table.Find("GROUP_x"), nullptr);
}

// A table made from another holds the same names with values of its own, found as in the other:
// by the other's slots under the same key, by its own probe under another. Either table then
// takes names of its own without the other seeing them, whichever takes one first (under the
// same key they shared their slots until then).
TEST(MaskNameTableTest, ACopyOfTheNamesFindsEachName) {
    const quelt_modem::dovrin::DmMaskHashKey other_key{{1, 2, 3, 4}};
    std::vector<std::string> names;
    for (uint16_t i = 0; i < 3000; ++i) names.push_back("GROUP_" + std::to_string(i * 7));
    const std::string kNew = "NEW_GROUP";
    for (const bool same_key : {true, false}) {
        for (const bool copy_first : {true, false}) {
            SCOPED_TRACE(std::string(same_key ? "same key" : "another key") +
                         (copy_first ? ", the copy takes a name first" : ", the first does"));
            quelt_modem::dovrin::DmMaskArena arena(1024);
            DmMaskNameTable<uint16_t> ids(&arena);
            for (uint16_t i = 0; i < names.size(); ++i) ASSERT_TRUE(ids.TryEmplace(names[i], i));
            DmMaskNameTable<bool> odd =
                    same_key ? DmMaskNameTable<bool>(&arena)
                             : DmMaskNameTable<bool>(
                                       &arena, quelt_modem::dovrin::DmMaskNameHash(other_key));
            odd.CopyNamesOf(ids, [](uint16_t id) { return id % 2 == 1; });
            EXPECT_EQ(odd.size(), names.size());
            EXPECT_EQ(odd.Find("GROUP_1"), nullptr);

            // Each table's new name, looked for in the other at once.
            const auto copy_takes = [&] {
                EXPECT_TRUE(odd.TryEmplace("GROUP_1", true));
                EXPECT_EQ(ids.Find("GROUP_1"), nullptr);
            };
            const auto first_takes = [&] {
                EXPECT_TRUE(ids.TryEmplace(kNew, 9999));
                EXPECT_EQ(odd.Find(kNew), nullptr);
            };
            if (copy_first) {
                copy_takes();
                first_takes();
            } else {
                first_takes();
                copy_takes();
            }
            EXPECT_FALSE(odd.TryEmplace(names[5], false)) << "a copied name is in the table";
            EXPECT_EQ(ids.size(), names.size() + 1);
            EXPECT_EQ(odd.size(), names.size() + 1);
            for (uint16_t i = 0; i < names.size(); ++i) {
                const uint16_t* id = ids.Find(names[i]);
                const bool* value = odd.Find(names[i]);
                ASSERT_TRUE(id != nullptr && value != nullptr) << names[i];
                EXPECT_EQ(*id, i);
                EXPECT_EQ(*value, i % 2 == 1);
            }
        }
    }
}

// Every problem is counted, the first hundred are kept with their messages, and no message is
// made for a problem that is not kept.
TEST(MaskProblemsTest, CountsAllKeepsFewMakesOnlyKeptMessages) {
    std::string content;
    for (int i = 0; i < 250; ++i) content += "x\n";
    content += "A 1 on\nA 2 on\n";  // a name listed twice after the bad lines is still found
    MaskProblems problems;
    TraceMaskContent parsed;
    EXPECT_FALSE(quelt_modem::dovrin::ParseTraceMask(content, &parsed, &problems));
    EXPECT_EQ(problems.count(), 251u);
    ASSERT_EQ(problems.kept().size(), MaskProblems::kMaxKept);
    EXPECT_EQ(problems.kept()[99].line, 100u);
    EXPECT_NE(problems.kept()[99].message.find("found 1 word"), std::string::npos);

    int made = 0;
    auto message = [&made] {
        ++made;
        return std::string("m");
    };
    MaskProblems all;
    for (int i = 0; i < 150; ++i) all.add(1 + i, MaskProblemKind::kBadState, message);
    EXPECT_EQ(made, 100);
    EXPECT_EQ(all.count(), 150u);

    made = 0;
    MaskProblems first = MaskProblems::FirstOnly();
    for (int i = 0; i < 150; ++i) first.add(1 + i, MaskProblemKind::kBadState, message);
    EXPECT_EQ(made, 0);  // a line's message is never made for the log
    ASSERT_EQ(first.kept().size(), 1u);
    EXPECT_EQ(first.kept()[0].kind, MaskProblemKind::kBadState);
    EXPECT_EQ(first.count(), 150u);
    MaskProblems whole = MaskProblems::FirstOnly();
    whole.add(0, MaskProblemKind::kCannotOpen, message);
    EXPECT_EQ(made, 1);  // a whole-file message comes from metadata and is kept
    EXPECT_EQ(whole.kept()[0].message, "m");
}

// --- Unusable files: one ERROR line naming the file, the line and the problem -------------

enum class Kind { kTrace, kMetric };

struct TextCase {
    const char* name;
    Kind kind;
    std::string content;
    size_t line;
    MaskProblemKind problem_kind;  // what the log line says
    const char* problem;           // what the checker's message says, quoting the file
};

std::string ManyGroups(size_t count) {
    std::string content;
    for (size_t i = 0; i < count; ++i) {
        content += "group G" + std::to_string(i) + " " + std::to_string(i) + " 1\n";
    }
    return content;
}

std::vector<TextCase> TextCases() {
    return {
            {"state neither on nor off", Kind::kTrace, "A 1 on\nB 2 maybe\n", 2, K::kBadState,
             "state \"maybe\" of B is not on or off"},
            {"missing state", Kind::kTrace, "A 1\n", 1, K::kBadTraceGroup,
             "NAME IDENTIFIER on|off, found 2 words"},
            {"name alone", Kind::kTrace, "A\n", 1, K::kBadTraceGroup, "found 1 word"},
            {"extra word", Kind::kTrace, "A 1 on now\n", 1, K::kBadTraceGroup, "found 4 words"},
            {"name starting with a digit", Kind::kTrace, "1024 A on\n", 1, K::kBadName,
             "name \"1024\" must start with"},
            {"name with a bad character", Kind::kTrace, "A/B 1 on\n", 1, K::kBadName,
             "name \"A/B\" may hold only"},
            {"name too long", Kind::kTrace, "A" + std::string(64, 'x') + " 1 on\n", 1, K::kBadName,
             "longer than 64"},
            {"trace identifier out of range", Kind::kTrace, "A 15400 on\n", 1,
             K::kTraceIdentifierOutOfRange, "\"15400\" is out of range (0 to 15399)"},
            {"hex trace identifier out of range", Kind::kTrace, "A 0x3C28 on\n", 1,
             K::kTraceIdentifierOutOfRange, "\"0x3C28\" is out of range"},
            {"identifier overflowing 64 bits", Kind::kTrace, "A 99999999999999999999999 on\n", 1,
             K::kTraceIdentifierOutOfRange, "out of range"},
            {"negative identifier", Kind::kTrace, "A -1 on\n", 1, K::kTraceIdentifierNotANumber,
             "\"-1\" is not a number"},
            {"bare hex prefix", Kind::kTrace, "A 0x on\n", 1, K::kTraceIdentifierNotANumber,
             "not a number"},
            {"hex digit in a decimal identifier", Kind::kTrace, "A 1f on\n", 1,
             K::kTraceIdentifierNotANumber, "\"1f\" is not a number"},
            {"duplicate trace group", Kind::kTrace, "A 1 on\n# again\nA 2 off\n", 3,
             K::kTraceGroupTwice, "A is listed twice (first on line 1)"},
            {"trace group and its identifier again", Kind::kTrace, "A 1 on\nA 1 off\n", 2,
             K::kTraceGroupTwice, "A is listed twice (first on line 1)"},
            {"duplicate trace identifier", Kind::kTrace, "A 1 on\nB 0x1 off\n", 2,
             K::kTraceIdentifierTwice, "trace identifier 1 of B is already used on line 1"},
            {"unknown trace start", Kind::kTrace, "trace_start soon\n", 1, K::kBadTraceStart,
             "immediate or deferred"},
            {"trace start without its word", Kind::kTrace, "trace_start\n", 1, K::kBadTraceStart,
             "immediate or deferred"},
            {"trace start twice", Kind::kTrace, "trace_start immediate\ntrace_start deferred\n", 2,
             K::kTraceStartTwice, "set twice (first on line 1)"},
            {"line too long", Kind::kTrace, "A 1 on" + std::string(4091, ' ') + "\n", 1,
             K::kLineTooLong, "4097 bytes long, more than the limit of 4096"},
            {"NUL byte", Kind::kTrace, std::string("A 1 on\nB 2 o\0n\n", 15), 2, K::kNulByte, "NUL"},
            {"NUL byte in a comment", Kind::kTrace, std::string("A 1 on # \0\n", 11), 1,
             K::kNulByte, "NUL"},
            {"control character", Kind::kTrace, "A 1\x01 on\n", 1, K::kBadCharacter,
             "0x01 in column 4"},
            {"delete character", Kind::kTrace, "ABCDEFGHIJ 1 o\x7Fn\n", 1, K::kBadCharacter,
             "0x7F in column 15"},
            {"lone carriage return", Kind::kTrace, "A 1 on\rB 2 on\n", 1, K::kBadCharacter,
             "0x0D in column 7"},
            {"non-ASCII name", Kind::kTrace, "\xC3\x84 1 on\n", 1, K::kBadCharacter,
             "0xC3 in column 1"},
            {"non-ASCII after eight plain bytes", Kind::kTrace, "ABCDEFGH\tIJ \xFF on\n", 1,
             K::kBadCharacter, "0xFF in column 13"},
            {"line number counts CRLF, blank and comment lines", Kind::kTrace,
             "# c\r\n\r\nA 1 on\r\nB x on\r\n", 4, K::kTraceIdentifierNotANumber, "not a number"},

            {"unknown entry", Kind::kMetric, "grp A 1 2\n", 1, K::kUnknownEntry,
             "unknown entry \"grp\""},
            {"group without identifier", Kind::kMetric, "group A\n", 1, K::kBadMetricGroup,
             "name and an identifier"},
            {"group with a bad name", Kind::kMetric, "group 9A 1 1\n", 1, K::kBadName,
             "name \"9A\" must start with"},
            {"group identifier out of range", Kind::kMetric, "group A 65536 1\n", 1,
             K::kGroupIdentifierOutOfRange, "\"65536\" is out of range (0 to 65535)"},
            {"group identifier not a number", Kind::kMetric, "group A one 1\n", 1,
             K::kGroupIdentifierNotANumber, "group identifier \"one\" is not a number"},
            {"metric identifier out of range", Kind::kMetric, "group A 1 4104\n", 1,
             K::kMetricIdentifierOutOfRange, "\"4104\" is out of range (0 to 4103)"},
            {"range end out of range", Kind::kMetric, "group A 1 4000-4104\n", 1,
             K::kMetricIdentifierOutOfRange, "metric identifier \"4104\" is out of range"},
            {"range start out of range", Kind::kMetric, "group A 1 5000-4000\n", 1,
             K::kMetricIdentifierOutOfRange, "metric identifier \"5000\" is out of range"},
            {"duplicate metric group", Kind::kMetric, "group A 1 1\ngroup B 2 1\ngroup A 3 1\n", 3,
             K::kMetricGroupTwice, "A is listed twice (first on line 1)"},
            {"duplicate group identifier", Kind::kMetric, "group A 1 1\ngroup B 0x01 1\n", 2,
             K::kGroupIdentifierTwice, "group identifier 1 of B is already used on line 1"},
            {"metric listed twice in a group", Kind::kMetric, "group A 1 2 0-3\n", 1,
             K::kMetricIdentifierTwice, "metric identifier 2 is listed twice"},
            {"ranges overlapping across a word of the bitmap", Kind::kMetric,
             "group A 1 60-70 0-64\n", 1, K::kMetricIdentifierTwice,
             "metric identifier 60 is listed twice"},
            // A range that covers identifiers listed before it reports the lowest of them,
            // wherever it lies among the range's 64-bit words.
            {"range over an identifier listed in its middle", Kind::kMetric,
             "group A 1 3900 300 0-4103\n", 1, K::kMetricIdentifierTwice,
             "metric identifier 300 is listed twice"},
            {"range over an identifier listed near its end", Kind::kMetric,
             "group A 1 3900 0-4103\n", 1, K::kMetricIdentifierTwice,
             "metric identifier 3900 is listed twice"},
            {"range over an identifier listed in its last word", Kind::kMetric,
             "group A 1 4100 64-4103\n", 1, K::kMetricIdentifierTwice,
             "metric identifier 4100 is listed twice"},
            {"backwards range", Kind::kMetric, "group A 1 5-3\n", 1, K::kBackwardsRange,
             "range \"5-3\" runs backwards"},
            {"half a range", Kind::kMetric, "group A 1 3-\n", 1, K::kMetricIdentifierNotANumber,
             "\"3-\" is neither a number nor a range"},
            {"range of ranges", Kind::kMetric, "group A 1 1-2-3\n", 1,
             K::kMetricIdentifierNotANumber, "neither a number"},
            {"extended without identifiers", Kind::kMetric, "extended\n", 1,
             K::kNoExtendedIdentifiers, "extended needs at least one"},
            {"extended identifier out of range", Kind::kMetric, "extended 15400\n", 1,
             K::kExtendedIdentifierOutOfRange, "out of range (0 to 15399)"},
            {"extended identifier on two lines", Kind::kMetric, "extended 1-4\nextended 4\n", 2,
             K::kExtendedIdentifierTwice, "extended metric identifier 4 is listed twice"},
            {"internal identifier twice", Kind::kMetric, "internal 9 9\n", 1,
             K::kInternalIdentifierTwice, "internal extended metric identifier 9 is listed twice"},
            {"internal identifier not a number", Kind::kMetric, "internal x\n", 1,
             K::kInternalIdentifierNotANumber, "internal extended metric identifier \"x\""},
            {"too many groups", Kind::kMetric, ManyGroups(1025), 1025, K::kTooManyGroups,
             "more than 1024"},
            {"NUL byte in metric file", Kind::kMetric, std::string("\0", 1), 1, K::kNulByte, "NUL"},
    };
}

// The library's log line names the file, the line and the kind of problem, and nothing more.
TEST_F(DmMaskTest, UnusableTextGivesOneErrorLineWithFileLineAndKind) {
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.name);
        log_.clear();
        const bool trace = c.kind == Kind::kTrace;
        const std::string path = Write(trace ? "bad.mask" : "bad.metric", c.content);
        const bool created = trace ? DmLogMask::tryCreate(path.c_str(), nullptr) != nullptr
                                   : DmMetricMask::tryCreate(path.c_str()) != nullptr;
        EXPECT_FALSE(created);
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].tag, "dm_mask");
        EXPECT_EQ(errors[0].message, std::string("Unusable ") +
                                             (trace ? "trace mask file " : "metric file ") + path +
                                             ":" + std::to_string(c.line) + ": " +
                                             DescribeMaskProblemKind(c.problem_kind));
    }
}

// The mask checker reads the same problems with messages that quote the file.
TEST_F(DmMaskTest, CheckerMessagesQuoteTheFile) {
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.name);
        MaskProblems problems;
        if (c.kind == Kind::kTrace) {
            TraceMaskContent content;
            EXPECT_FALSE(quelt_modem::dovrin::ParseTraceMask(c.content, &content, &problems));
        } else {
            MetricMaskContent content;
            EXPECT_FALSE(quelt_modem::dovrin::ParseMetricMask(c.content, &content, &problems));
        }
        ASSERT_EQ(problems.count(), 1u);
        ASSERT_EQ(problems.kept().size(), 1u);
        EXPECT_EQ(problems.kept()[0].line, c.line);
        EXPECT_EQ(problems.kept()[0].kind, c.problem_kind);
        EXPECT_NE(problems.kept()[0].message.find(c.problem), std::string::npos)
                << problems.kept()[0].message;
    }
}

// A client names the path and the daemon reads it with its own rights: whatever word of the
// file a problem is about, the log does not show it.
TEST_F(DmMaskTest, LogLineHoldsNothingOfTheFile) {
    const std::string secret = "Secret_Pass.Word-42";
    const std::vector<std::pair<Kind, std::string>> files = {
            {Kind::kTrace, secret + " 1 maybe\n"},
            {Kind::kTrace, "A " + secret + " on\n"},
            {Kind::kTrace, "A 1 " + secret + "\n"},
            {Kind::kTrace, secret + " 1 on\n" + secret + " 2 on\n"},
            {Kind::kTrace, secret + "/x 1 on\n"},
            {Kind::kTrace, secret + " 1 on now\n"},
            {Kind::kTrace, "trace_start " + secret + "\n"},
            {Kind::kTrace, secret + "\x01 1 on\n"},
            {Kind::kMetric, secret + " 1 2\n"},
            {Kind::kMetric, "group " + secret + " " + secret + "\n"},
            {Kind::kMetric, "group A 1 " + secret + "\n"},
            {Kind::kMetric, "extended " + secret + "\n"},
            {Kind::kMetric, "group " + secret + " 1 1\ngroup " + secret + " 2 2\n"},
    };
    for (const auto& [kind, content] : files) {
        SCOPED_TRACE(content);
        log_.clear();
        const std::string path = Write(kind == Kind::kTrace ? "t.mask" : "m.metric", content);
        const bool created = kind == Kind::kTrace
                                     ? DmLogMask::tryCreate(path.c_str(), nullptr) != nullptr
                                     : DmMetricMask::tryCreate(path.c_str()) != nullptr;
        EXPECT_FALSE(created);
        for (const auto& line : log_.lines()) {
            EXPECT_EQ(line.message.find("Secret"), std::string::npos) << line.message;
            EXPECT_EQ(line.message.find("Word-42"), std::string::npos) << line.message;
        }
        EXPECT_EQ(Errors().size(), 1u);
    }
}

TEST_F(DmMaskTest, ErrorLineCountsTheOtherProblems) {
    const std::string path = Write("bad.mask", "A 1 on\nB x on\nC 2 of\nD 3 on\nE 4\n");
    EXPECT_EQ(DmLogMask::tryCreate(path.c_str(), nullptr), nullptr);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find(path + ":2: "), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].message.find("(and 2 more problems)"), std::string::npos)
            << errors[0].message;
}

// The library and the checker find the same problems in a metric file, also where a group is
// refused after its name was taken in: the name and the identifier of a refused group are free
// for a later line.
TEST_F(DmMaskTest, RefusedMetricGroupsLeaveTheirNamesAndIdentifiersFree) {
    const std::vector<std::string> texts = {
            "group A 1 5-3\ngroup A 2 1\n",
            "group A 1 x\ngroup B 1 2\ngroup A 1 3\n",
            "group A 1 1\ngroup B 1 2\ngroup B 2 3\n",
            "group A 1 1 1\ngroup A 1 1\ngroup A 2 1\n",
            "group A 1 1\ngroup A 2 1\ngroup C 1 1\n",
            ManyGroups(1024) + "group LAST 60000 1\ngroup LAST 60001 1\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        log_.clear();
        MaskProblems all;
        MetricMaskContent parsed;
        EXPECT_FALSE(quelt_modem::dovrin::ParseMetricMask(text, &parsed, &all));
        EXPECT_EQ(Metric(text), nullptr);
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        const size_t more = all.count() - 1;
        const std::string count = more == 0   ? ""
                                  : more == 1 ? " (and 1 more problem)"
                                              : " (and " + std::to_string(more) + " more problems)";
        EXPECT_NE(errors[0].message.find(DescribeMaskProblemKind(all.kept()[0].kind) + count),
                  std::string::npos)
                << errors[0].message;
    }
}

// The library counts up to a bound and reads no further: the log line then says "at least", and
// a problem past the bound is never looked for (the tables it would fill are not made). The
// checker still counts every problem.
TEST_F(DmMaskTest, ErrorLineCountsProblemsUpToABound) {
    constexpr size_t kBound = MaskProblems::kMaxCountedByLibrary;
    for (const size_t bad : {kBound - 2, kBound - 1, 5 * kBound}) {
        SCOPED_TRACE(bad);
        log_.clear();
        std::string content;
        for (size_t i = 0; i < bad; ++i) content += "x\n";
        content += "A 1 on\nA 2 on\n";  // one more problem, past the bad lines
        const std::string path = Write("bad.mask", content);
        EXPECT_EQ(DmLogMask::tryCreate(path.c_str(), nullptr), nullptr);
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        const std::string expected =
                bad + 1 < kBound
                        ? "(and " + std::to_string(bad) + " more problems)"
                        : "(and at least " + std::to_string(kBound - 1) + " more problems)";
        EXPECT_NE(errors[0].message.find(expected), std::string::npos) << errors[0].message;

        MaskProblems all;
        TraceMaskContent parsed;
        EXPECT_FALSE(quelt_modem::dovrin::ParseTraceMask(content, &parsed, &all));
        EXPECT_EQ(all.count(), bad + 1);
    }
}

// Groups read the quick way are checked a few lines at a time, but their problems still come in
// line order with those of the lines read the long way, and count to the same bound.
TEST_F(DmMaskTest, ProblemsOfGroupsComeInLineOrder) {
    constexpr size_t kBound = MaskProblems::kMaxCountedByLibrary;
    std::string groups;  // 20 plain group lines
    for (int i = 0; i < 20; ++i)
        groups += "G" + std::to_string(i) + " " + std::to_string(i) + " on\n";
    std::string twice;  // kBound lines that each list G0 again (one problem a line), after G0
    for (size_t i = 1; i <= kBound; ++i) twice += "G0 " + std::to_string(i) + " on\n";
    struct Case {
        const char* what;
        std::string text;
        size_t first_line;
        MaskProblemKind first_kind;
        std::string count;  // in the library's log line
    };
    const Case cases[] = {
            {"a name listed twice, then a bad line", groups + "G3 99 on\nx\n", 21,
             MaskProblemKind::kTraceGroupTwice, "(and 1 more problem)"},
            {"an identifier listed twice, then a bad state", groups + "H 7 on\nH2 100 maybe\n", 21,
             MaskProblemKind::kTraceIdentifierTwice, "(and 1 more problem)"},
            {"a bad line, then a name listed twice", groups + "x\nG3 99 on\n", 21,
             MaskProblemKind::kBadTraceGroup, "(and 1 more problem)"},
            {"the bound reached by names listed twice, then bad lines",
             "G0 0 on\n" + twice + "x\nx\n", 2, MaskProblemKind::kTraceGroupTwice,
             "(and at least " + std::to_string(kBound - 1) + " more problems)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MaskProblems all;
        TraceMaskContent parsed;
        EXPECT_FALSE(quelt_modem::dovrin::ParseTraceMask(c.text, &parsed, &all));
        ASSERT_FALSE(all.kept().empty());
        EXPECT_EQ(all.kept()[0].line, c.first_line);
        EXPECT_EQ(all.kept()[0].kind, c.first_kind);
        for (size_t i = 1; i < all.kept().size(); ++i) {
            EXPECT_LT(all.kept()[i - 1].line, all.kept()[i].line);
        }

        log_.clear();
        EXPECT_EQ(DmLogMask::tryCreate(Write("order.mask", c.text).c_str(), nullptr), nullptr);
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].message.find(DescribeMaskProblemKind(c.first_kind) + std::string(" ") +
                                         c.count),
                  std::string::npos)
                << errors[0].message;
    }
}

// Files that are refused before their contents are read.
struct FileCase {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // returns the path
    const char* problem;
};

std::vector<FileCase> FileCases() {
    return {
            {"missing", [](const std::string& dir) { return dir + "/none"; },
             "cannot open: No such file or directory"},
            {"symbolic link to a good file",
             [](const std::string& dir) {
                 std::ofstream(dir + "/target") << "";
                 const std::string path = dir + "/link";
                 EXPECT_EQ(symlink((dir + "/target").c_str(), path.c_str()), 0);
                 return path;
             },
             "symbolic link"},
            {"directory",
             [](const std::string& dir) {
                 EXPECT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
                 return dir + "/sub";
             },
             "is a directory"},
            // Opening a FIFO for reading would block until a writer came; it is never opened.
            {"FIFO",
             [](const std::string& dir) {
                 EXPECT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
                 return dir + "/fifo";
             },
             "is a FIFO"},
            {"character device", [](const std::string&) { return std::string("/dev/zero"); },
             "is a character device"},
            {"one byte above the size limit",
             [](const std::string& dir) {
                 std::ofstream(dir + "/big", std::ios::binary)
                         << "#" << std::string(1024 * 1024 - 2, 'x') << "\n\n";
                 return dir + "/big";
             },
             "is 1048577 bytes, more than the limit of 1048576"},
    };
}

TEST_F(DmMaskTest, UnusableFilesGiveOneErrorLineWithThePath) {
    int round = 0;
    for (const FileCase& c : FileCases()) {
        for (Kind kind : {Kind::kTrace, Kind::kMetric}) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::kTrace ? " (trace)" : " (metric)"));
            log_.clear();
            const std::string sub = std::string(dir_.path) + "/" + std::to_string(round++);
            ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
            const std::string path = c.make(sub);
            const bool created = kind == Kind::kTrace
                                         ? DmLogMask::tryCreate(path.c_str(), nullptr) != nullptr
                                         : DmMetricMask::tryCreate(path.c_str()) != nullptr;
            EXPECT_FALSE(created);
            const auto errors = Errors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].tag, "dm_mask");
            EXPECT_NE(errors[0].message.find(path + ": "), std::string::npos) << errors[0].message;
            EXPECT_NE(errors[0].message.find(c.problem), std::string::npos) << errors[0].message;
        }
    }
}

TEST_F(DmMaskTest, FileOfExactlyTheSizeLimitIsRead) {
    std::string content = "A 1 on\n";
    while (content.size() < 1024 * 1024) {
        const size_t room = 1024 * 1024 - content.size();
        content += "#" + std::string(std::min<size_t>(room, 1000) - 2, 'x') + "\n";
    }
    ASSERT_EQ(content.size(), 1024u * 1024u);
    const auto mask = Trace(content);
    ASSERT_NE(mask, nullptr);
    Bytes expected = EmptyFrame(1941, 0x30);
    Header(&expected, 1, 0);
    Select(&expected, 1);
    EXPECT_EQ(mask->getDmTraceSelectRequest(), expected);
}

TEST_F(DmMaskTest, UnreadableFileIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
    const std::string path = Write("locked.metric", "group A 1 1\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    EXPECT_EQ(DmMetricMask::tryCreate(path.c_str()), nullptr);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find(path + ": cannot open: Permission denied"), std::string::npos)
            << errors[0].message;
}

TEST_F(DmMaskTest, NullPathIsRefused) {
    EXPECT_EQ(DmLogMask::tryCreate(nullptr, nullptr), nullptr);
    EXPECT_EQ(DmMetricMask::tryCreate(nullptr), nullptr);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].message.find("no path given"), std::string::npos);
}

// --- The samples that ship with the project ---------------------------------------------

TEST_F(DmMaskTest, SamplesParse) {
    const auto trace = DmLogMask::tryCreate(vesk_test::SamplePath("trace.mask").c_str(), nullptr);
    ASSERT_NE(trace, nullptr);
    const Bytes request = trace->getDmTraceSelectRequest();
    EXPECT_EQ(request.size(), 1941u);
    EXPECT_NE(request, EmptyFrame(1941, 0x30));

    const auto metric = DmMetricMask::tryCreate(vesk_test::SamplePath("metrics.metric").c_str());
    ASSERT_NE(metric, nullptr);
    const auto requests = metric->getDmMetricSelectRequests();
    EXPECT_GE(requests.size(), 10u);
    for (const Bytes& r : requests) EXPECT_EQ(r.size(), 529u);
    EXPECT_NE(metric->getDmExMetricSelectRequest(true), EmptyFrame(1941, 0x60));
    EXPECT_NE(metric->getDmExMetricInternalSelectRequest(true), EmptyFrame(1941, 0x61));
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
