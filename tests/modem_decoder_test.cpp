// The simulated modem's decoder: every request of the documented frame layouts reads as what
// it asks, and every kind of damage reads as malformed with its reason, never as a request.
#include <Hex.h>
#include <ModemDecoder.h>
#include <SelectionRequest.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vesk_host {
namespace {

using vesk_test::Hex;
using vesk_test::SelectionRequest;

DecodedRequest Decode(int32_t a, int32_t b, const std::vector<uint8_t>& bytes,
                      size_t max_ranges = SIZE_MAX) {
    return DecodeRequest(a, b, bytes.data(), bytes.size(), max_ranges);
}

struct GoodCase {
    const char* label;
    int32_t a;
    int32_t b;
    std::vector<uint8_t> bytes;
    RequestKind kind;
    const char* meaning;
};

void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << c.label;
}

class GoodRequestTest : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodRequestTest, DecodesToItsMeaning) {
    const GoodCase& c = GetParam();
    const DecodedRequest decoded = Decode(c.a, c.b, c.bytes);
    EXPECT_EQ(decoded.kind, c.kind) << decoded.meaning;
    EXPECT_EQ(decoded.meaning, c.meaning);
    EXPECT_FALSE(decoded.malformed());
}

// A request captured without its pair is read with the pair the modem takes it with: the one
// each good request above comes with.
TEST_P(GoodRequestTest, ExpectedPairIsThePairItComesWith) {
    const GoodCase& c = GetParam();
    const RequestPair pair = ExpectedPair(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(pair.a, c.a);
    EXPECT_EQ(pair.b, c.b);
}

INSTANTIATE_TEST_SUITE_P(
        Frames, GoodRequestTest,
        testing::Values(
                GoodCase{"dmd_mode_2", 0, 0, Hex("02 00 00 00"), RequestKind::kDmdMode,
                         "DMD mode 2 (DMD logging)"},
                GoodCase{"dmd_mode_1", 0, 0, Hex("01 00 00 00"), RequestKind::kDmdMode,
                         "DMD mode 1 (external logging)"},
                GoodCase{"setup_custom", 0, 1,
                         Hex("7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 FF 76 65 5A 7E"),
                         RequestKind::kLoggingSetup,
                         "logging setup: custom masks, no vendor default (mode word 0x5a6576ff)"},
                GoodCase{"setup_vendor_0", 0, 1,
                         Hex("7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 00 76 65 5A 7E"),
                         RequestKind::kLoggingSetup,
                         "logging setup: vendor default mask 0 (mode word 0x5a657600)"},
                GoodCase{"setup_vendor_3", 0, 1,
                         Hex("7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 03 76 65 5A 7E"),
                         RequestKind::kLoggingSetup,
                         "logging setup: vendor default mask 3 (mode word 0x5a657603)"},
                GoodCase{"update_period", 0, 1,
                         Hex("7F 10 00 00 0D 00 00 00 A0 00 06 00 00 00 00 05 00 7E"),
                         RequestKind::kUpdatePeriod, "update period 5"},
                GoodCase{"symbols_1", 0, 1,
                         Hex("7F 12 00 00 0F 00 00 00 A0 00 F0 00 00 00 00 00 00 00 00 7E"),
                         RequestKind::kExtendedMetricSymbols, "extended metric symbols 1"},
                GoodCase{"symbols_2", 0, 1,
                         Hex("7F 12 00 00 0F 00 00 00 A0 00 F0 00 00 00 00 25 49 4E 40 7E"),
                         RequestKind::kExtendedMetricSymbols, "extended metric symbols 2"},
                GoodCase{"trace_start_1", 0, 1,
                         Hex("7F 0F 00 00 0C 00 00 00 A0 00 50 00 00 00 00 01 7E"),
                         RequestKind::kTraceStart1, "trace start 1"},
                GoodCase{"trace_start_2_immediate", 0, 1,
                         Hex("7F 0E 00 00 0B 00 00 00 A0 00 70 00 00 00 00 7E"),
                         RequestKind::kTraceStart2, "trace start 2: trace output immediate (0x70)"},
                GoodCase{"trace_start_2_deferred", 0, 1,
                         Hex("7F 0E 00 00 0B 00 00 00 A0 00 72 00 00 00 00 7E"),
                         RequestKind::kTraceStart2, "trace start 2: trace output deferred (0x72)"},
                GoodCase{"dm_stop", 1, 0, Hex("7F 0A 00 00 07 00 00 00 A0 00 02 7E"),
                         RequestKind::kDmStop, "DM stop"},
                GoodCase{"trace_selection", 0, 1,
                         SelectionRequest(1941, 0x30, 5, 0, {0, 1, 2, 9, 15399}),
                         RequestKind::kTraceSelection,
                         "trace selection: 5 trace identifiers (0-2 9 15399)"},
                GoodCase{"trace_selection_empty", 0, 1, SelectionRequest(1941, 0x30, 0, 0, {}),
                         RequestKind::kTraceSelection, "trace selection: no trace identifier"},
                GoodCase{"metric_selection", 0, 1, SelectionRequest(529, 0x40, 0x0102, 3, {0, 7, 8}),
                         RequestKind::kMetricSelection,
                         "metric selection: group 258 (0x0102), 3 metrics (0 7-8)"},
                GoodCase{"metric_selection_last_bit", 0, 1,
                         SelectionRequest(529, 0x40, 65535, 1, {4103}),
                         RequestKind::kMetricSelection,
                         "metric selection: group 65535 (0xffff), 1 metric (4103)"},
                GoodCase{"extended", 0, 1, SelectionRequest(1941, 0x60, 3, 0, {0, 256, 300}),
                         RequestKind::kExtendedMetricSelection,
                         "extended metric selection: 3 extended metrics (0 256 300)"},
                GoodCase{"internal_disabled", 0, 1, SelectionRequest(1941, 0x61, 0, 0, {}),
                         RequestKind::kInternalExtendedMetricSelection,
                         "internal extended metric selection: no internal extended metric"}),
        [](const testing::TestParamInfo<GoodCase>& info) { return info.param.label; });

TEST(ModemDecoderTest, TheDocumentedMetricExampleReadsAsWritten) {
    // "group G 0x102 0 7 8": metrics 0 and 7 in byte 15, metric 8 in byte 16.
    std::vector<uint8_t> frame = Hex("7F 0F 02 00 0C 02 00 00 A0 00 40 02 01 03 00 81 01");
    frame.resize(528, 0);
    frame.push_back(0x7E);
    EXPECT_EQ(Decode(0, 1, frame).meaning,
              "metric selection: group 258 (0x0102), 3 metrics (0 7-8)");
}

TEST(ModemDecoderTest, ListsAtMostTheAskedNumberOfRanges) {
    const auto frame = SelectionRequest(1941, 0x30, 4, 0, {1, 3, 5, 7});
    EXPECT_EQ(Decode(0, 1, frame, 2).meaning,
              "trace selection: 4 trace identifiers (1 3 ... and 2 more ranges)");
    EXPECT_EQ(Decode(0, 1, frame, 4).meaning, "trace selection: 4 trace identifiers (1 3 5 7)");
}

struct BadCase {
    const char* label;
    int32_t a;
    int32_t b;
    std::vector<uint8_t> bytes;
    const char* meaning;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.label;
}

class MalformedRequestTest : public testing::TestWithParam<BadCase> {};

TEST_P(MalformedRequestTest, ReadsAsMalformedWithTheReason) {
    const BadCase& c = GetParam();
    const DecodedRequest decoded = Decode(c.a, c.b, c.bytes);
    EXPECT_TRUE(decoded.malformed());
    EXPECT_EQ(decoded.meaning, c.meaning);
}

std::vector<uint8_t> With(std::vector<uint8_t> bytes, size_t offset, uint8_t value) {
    bytes[offset] = value;
    return bytes;
}

const std::vector<uint8_t> kStop = Hex("7F 0A 00 00 07 00 00 00 A0 00 02 7E");
const std::vector<uint8_t> kSetup =
        Hex("7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 FF 76 65 5A 7E");

INSTANTIATE_TEST_SUITE_P(
        Damage, MalformedRequestTest,
        testing::Values(
                BadCase{"empty", 0, 0, {}, "malformed: an empty request"},
                BadCase{"dmd_unknown_mode", 0, 0, Hex("03 00 00 00"),
                        "malformed: DMD mode command with unknown mode 3"},
                BadCase{"dmd_wrong_pair", 0, 1, Hex("02 00 00 00"),
                        "malformed: DMD mode command with the pair (0, 1); the modem takes it "
                        "with (0, 0)"},
                BadCase{"too_short", 0, 1, Hex("7F 0A 00 00 07"),
                        "malformed: 5 bytes: neither a 4-byte DMD mode command nor a DM frame "
                        "(at least 12 bytes)"},
                BadCase{"no_start_flag", 1, 0, With(kStop, 0, 0x7D),
                        "malformed: no start flag: byte 0 is 0x7d, expected 0x7f"},
                BadCase{"no_end_flag", 1, 0, With(kStop, 11, 0x00),
                        "malformed: no end flag: the last byte is 0x00, expected 0x7e"},
                BadCase{"first_length", 1, 0, With(kStop, 1, 0x0B),
                        "malformed: the length field at byte 1 says 11, the frame's 12 bytes make "
                        "it 10"},
                BadCase{"first_length_high_byte", 1, 0, With(kStop, 2, 0x01),
                        "malformed: the length field at byte 1 says 266, the frame's 12 bytes "
                        "make it 10"},
                BadCase{"byte_3", 1, 0, With(kStop, 3, 0x01),
                        "malformed: byte 3 is 0x01, expected 0x00"},
                BadCase{"second_length", 1, 0, With(kStop, 4, 0x08),
                        "malformed: the length field at byte 4 says 8, the frame's 12 bytes make "
                        "it 7"},
                BadCase{"byte_7", 1, 0, With(kStop, 7, 0x02),
                        "malformed: byte 7 is 0x02, expected 0x00"},
                BadCase{"byte_8", 1, 0, With(kStop, 8, 0xA1),
                        "malformed: byte 8 is 0xa1, expected 0xa0"},
                BadCase{"byte_9", 1, 0, With(kStop, 9, 0x01),
                        "malformed: byte 9 is 0x01, expected 0x00"},
                BadCase{"unknown_command", 1, 0, With(kStop, 10, 0x03),
                        "malformed: unknown command 0x03"},
                BadCase{"wrong_size_for_command", 0, 1,
                        Hex("7F 0E 00 00 0B 00 00 00 A0 00 50 00 00 00 00 7E"),
                        "malformed: trace start 1 frame (command 0x50) of 16 bytes; it has 17"},
                BadCase{"stop_wrong_pair", 0, 1, kStop,
                        "malformed: DM stop frame with the pair (0, 1); the modem takes it with "
                        "(1, 0)"},
                BadCase{"setup_wrong_pair", 1, 0, kSetup,
                        "malformed: logging setup frame with the pair (1, 0); the modem takes it "
                        "with (0, 1)"},
                BadCase{"setup_reserved_byte", 0, 1, With(kSetup, 12, 0x05),
                        "malformed: logging setup: byte 12 is 0x05, expected 0x00"},
                BadCase{"setup_mode_word_tail", 0, 1, With(kSetup, 18, 0x5B),
                        "malformed: logging setup: mode word 0x5b6576ff does not end in 76 65 5a"},
                BadCase{"setup_index_4", 0, 1, With(kSetup, 15, 0x04),
                        "malformed: logging setup: mode word 0x5a657604 names no mask"},
                BadCase{"trace_start_1_flag", 0, 1,
                        Hex("7F 0F 00 00 0C 00 00 00 A0 00 50 00 00 00 00 02 7E"),
                        "malformed: trace start 1: byte 15 is 0x02, expected 0x01"},
                BadCase{"symbols_word", 0, 1,
                        Hex("7F 12 00 00 0F 00 00 00 A0 00 F0 00 00 00 00 25 49 4E 41 7E"),
                        "malformed: extended metric symbols: unknown word 0x414e4925"},
                BadCase{"trace_count", 0, 1, SelectionRequest(1941, 0x30, 3, 0, {1, 2}),
                        "malformed: trace selection: the header counts 3 identifiers, the bitmap "
                        "selects 2"},
                BadCase{"trace_field_2", 0, 1, SelectionRequest(1941, 0x30, 1, 1, {1}),
                        "malformed: trace selection: header field 2 (bytes 13-14) is 1, expected "
                        "0"},
                BadCase{"metric_count", 0, 1, SelectionRequest(529, 0x40, 7, 2, {1}),
                        "malformed: metric selection: the header counts 2 metrics, the bitmap "
                        "selects 1"},
                BadCase{"metric_as_long_as_trace", 0, 1, SelectionRequest(1941, 0x40, 7, 0, {}),
                        "malformed: metric selection frame (command 0x40) of 1941 bytes; it has "
                        "529"}),
        [](const testing::TestParamInfo<BadCase>& info) { return info.param.label; });

// Every cut of a good frame is malformed, and so is every change of its header up to the
// command byte; nothing is read past the end (ASan builds check that).
TEST(ModemDecoderTest, TruncatedAndDamagedFramesNeverCrash) {
    const std::vector<std::vector<uint8_t>> frames = {kStop, kSetup,
                                                      SelectionRequest(1941, 0x30, 2, 0, {3, 4}),
                                                      SelectionRequest(529, 0x40, 1, 0, {})};
    for (const auto& frame : frames) {
        for (size_t length = 0; length < frame.size(); ++length) {
            const std::vector<uint8_t> cut(frame.begin(), frame.begin() + length);
            const DecodedRequest decoded = Decode(0, 1, cut);
            if (length != 4) {
                EXPECT_TRUE(decoded.malformed()) << length << ": " << decoded.meaning;
            }
        }
        for (size_t offset = 0; offset < std::min<size_t>(frame.size(), 40); ++offset) {
            for (int value : {0x00, 0x7E, 0x7F, 0xFF}) {
                std::vector<uint8_t> damaged = frame;
                damaged[offset] = static_cast<uint8_t>(value);
                const bool stop = frame == kStop;
                const DecodedRequest decoded = Decode(stop ? 1 : 0, stop ? 0 : 1, damaged);
                EXPECT_FALSE(decoded.meaning.empty());
                if (offset <= 10 && damaged != frame) {
                    EXPECT_TRUE(decoded.malformed()) << offset << ": " << decoded.meaning;
                }
            }
        }
    }
}

TEST(ModemDecoderTest, EveryKindHasItsOwnName) {
    std::set<std::string> names;
    for (RequestKind kind : kAllRequestKinds) names.insert(RequestKindName(kind));
    EXPECT_EQ(names.size(), std::size(kAllRequestKinds));
}

TEST(ModemDecoderTest, ANullPointerIsAnEmptyRequest) {
    EXPECT_EQ(DecodeRequest(0, 0, nullptr, 4).meaning, "malformed: an empty request");
}

}  // namespace
}  // namespace vesk_host
