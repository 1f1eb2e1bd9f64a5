// Every DM request the control service builds itself, byte for byte, and how it sends the ones
// the mask library builds.
#include <FakeCollaborators.h>
#include <FakeVeskService.h>
#include <Hex.h>
#include <gtest/gtest.h>

#include "DmFrames.h"
#include "LibveskserviceProxy.h"

namespace quelt_modem {
namespace dovrin {
namespace {

using vesk_test::Hex;
using vesk_test::Request;

struct FrameCase {
    const char* name;
    // Holds the builder's own result, so each builder has already run when the table of cases is
    // set up; the loop only compares.
    std::vector<uint8_t> frame;
    const char* hex;
};

// The expected bytes are typed out, not computed, so a changed constant or byte order shows up
// here. Words go out low byte first: index 3 gives the word 0x5A657603, which appears as 03 76 65
// 5A just before the end flag.
TEST(DmFramesTest, FramesMatchTheirLayout) {
    const FrameCase cases[] = {
            {"mode 2", DmdModeCommand(kDmdModeLogging), "02 00 00 00"},
            {"mode 1", DmdModeCommand(kDmdModeExternalLogging), "01 00 00 00"},
            {"setup, index 0", LoggingSetupFrame(LoggingSetupModeWord(0)),
             "7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 00 76 65 5A 7E"},
            {"setup, index 3", LoggingSetupFrame(LoggingSetupModeWord(3)),
             "7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 03 76 65 5A 7E"},
            {"setup, index -1", LoggingSetupFrame(LoggingSetupModeWord(-1)),
             "7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 FF 76 65 5A 7E"},
            {"update period", UpdatePeriodFrame(),
             "7F 10 00 00 0D 00 00 00 A0 00 06 00 00 00 00 05 00 7E"},
            {"symbols 1", ExtendedMetricSymbolFrame(0),
             "7F 12 00 00 0F 00 00 00 A0 00 F0 00 00 00 00 00 00 00 00 7E"},
            {"symbols 2", ExtendedMetricSymbolFrame(kExtendedMetricSymbolsWord),
             "7F 12 00 00 0F 00 00 00 A0 00 F0 00 00 00 00 25 49 4E 40 7E"},
            {"trace start 1", TraceStartFrame(),
             "7F 0F 00 00 0C 00 00 00 A0 00 50 00 00 00 00 01 7E"},
            {"trace start 2, 70", TraceOutputFrame(DmCommand::kTraceOutputImmediate),
             "7F 0E 00 00 0B 00 00 00 A0 00 70 00 00 00 00 7E"},
            {"trace start 2, 72", TraceOutputFrame(DmCommand::kTraceOutputDeferred),
             "7F 0E 00 00 0B 00 00 00 A0 00 72 00 00 00 00 7E"},
            {"stop", DmStopFrame(), "7F 0A 00 00 07 00 00 00 A0 00 02 7E"},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(c.frame, Hex(c.hex)) << c.name;
    }
}

TEST(DmFramesTest, ModeWordNamesOnlyTheFourVendorDefaults) {
    struct Case {
        int32_t index;
        uint32_t word;
        bool vendor_default;
    };
    // Index 255 has the same low byte as the fallback word 0x5A6576FF, so the word alone cannot
    // tell whether an index was accepted; that is why the flag is checked as well.
    for (const Case& c :
         {Case{0, 0x5A657600, true}, Case{1, 0x5A657601, true}, Case{3, 0x5A657603, true},
          Case{4, 0x5A6576FF, false}, Case{-1, 0x5A6576FF, false},
          Case{INT32_MIN, 0x5A6576FF, false}, Case{255, 0x5A6576FF, false}}) {
        EXPECT_EQ(LoggingSetupModeWord(c.index), c.word) << c.index;
        EXPECT_EQ(IsVendorDefaultMask(c.index), c.vendor_default) << c.index;
    }
}

// With 1929 parameter bytes both length fields exceed 255, so their high bytes are tested too,
// which the short frames above leave at zero. The 12 bytes around the parameters make 1941; the
// first field is that less 2 (1939, stored as 93 07), the second that less 5 (1936, stored as 90
// 07).
TEST(DmFramesTest, LengthFieldsFollowTheParameters) {
    const std::vector<uint8_t> params(1929, 0xAB);
    const std::vector<uint8_t> frame = MakeDmFrame(DmCommand::kStop, params);
    // Stops the test on a wrong size, since the lines below index into the frame.
    ASSERT_EQ(frame.size(), 1941u);
    EXPECT_EQ(frame[1] | frame[2] << 8, 1939);
    EXPECT_EQ(frame[4] | frame[5] << 8, 1936);
    EXPECT_EQ(frame.back(), 0x7E);
}

// A library buffer goes out as its first `length` bytes. One that is shorter would be a
// malformed frame: it is refused, not padded.
TEST(DmFramesTest, MaskLibraryRequestsGoOutAtTheirLengthOrNotAtAll) {
    struct Case {
        size_t buffer;
        size_t length;
        bool sent;
    };
    for (const Case& c : {Case{529, 529, true}, Case{600, 529, true}, Case{1941, 1941, true},
                          Case{528, 529, false}, Case{0, 529, false}, Case{1940, 1941, false}}) {
        SCOPED_TRACE(std::to_string(c.buffer) + " bytes for " + std::to_string(c.length));
        // The fakes are made anew for each case, so the recorded requests belong to this case
        // alone. They are declared before the proxy, whose handle is therefore released first.
        vesk_test::FakeClockManager clock;
        vesk_test::FakePropertyManager properties;
        vesk_test::FakeVeskServiceProvider provider;
        const ::android::sp<vesk_test::FakeVeskService> dm0 = new vesk_test::FakeVeskService();
        provider.Provide(dm0);
        auto proxy = ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock, properties, provider);
        // A service must be connected first, or a refusal below could come from its absence and
        // not from the short buffer.
        ASSERT_TRUE(proxy->GetVeskService());
        std::vector<uint8_t> buffer(c.buffer);
        // The pattern (1, 8, 15 and so on, modulo 256) repeats only after 256 bytes, so a shifted
        // copy would not match.
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 1);

        EXPECT_EQ(proxy->SendFixedLength(buffer, c.length), c.sent);
        if (c.sent) {
            // Cuts the 600-byte buffer to the 529 bytes expected on the wire.
            buffer.resize(c.length);
            // The inner parentheses keep the macro from splitting its arguments at the commas
            // within the braces.
            EXPECT_EQ(dm0->Requests(), std::vector<Request>{(Request{0, 1, buffer})});
        } else {
            EXPECT_TRUE(dm0->Requests().empty());
        }
    }
}

}  // namespace
}  // namespace dovrin
}  // namespace quelt_modem
