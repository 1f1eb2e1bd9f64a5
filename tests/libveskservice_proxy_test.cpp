// The logging control service with fake collaborators: the requests each operation sends
// (bytes, integer pairs, order), its statuses, log lines, property writes and kept state.
#include <FakeCollaborators.h>
#include <FakeVeskService.h>
#include <Hex.h>
#include <LogCapture.h>
#include <TestFiles.h>
#include <android-base/file.h>
#include <android-base/unique_fd.h>
#include <android/binder_status.h>
#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <new>
#include <thread>

#include "DmFrames.h"
#include "LibveskserviceProxy.h"
#include "LoggingConfigFile.h"

namespace quelt_modem {
namespace dovrin {
namespace {

using ::android::sp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Pair;
using vesk_test::FakeClockManager;
using vesk_test::FakePropertyManager;
using vesk_test::FakeVeskService;
using vesk_test::FakeVeskServiceProvider;
using vesk_test::Hex;
using vesk_test::LogCapture;
using vesk_test::LogLine;
using vesk_test::Request;
using vesk_test::WriteFile;

constexpr char kTag[] = "libveskservice_proxy";
constexpr char kStatus[] = "vendor.sys.modem.logging.status";
constexpr char kCount[] = "vendor.sys.modem.logging.log_count";
constexpr char kPath[] = "vendor.sys.modem.logging.log_path";

LogLine Info(const std::string& message) {
    return {ANDROID_LOG_INFO, kTag, message};
}
LogLine Error(const std::string& message) {
    return {ANDROID_LOG_ERROR, kTag, message};
}

// The requests, as the modem receives them.
Request ModeCommand(int32_t mode) {
    return {0, 0, DmdModeCommand(mode)};
}
Request Frame(std::vector<uint8_t> bytes) {
    return {0, 1, std::move(bytes)};
}
Request SetupFrame(int32_t logging_index) {
    return Frame(LoggingSetupFrame(LoggingSetupModeWord(logging_index)));
}
const Request kStopFrame = {1, 0, Hex("7F 0A 00 00 07 00 00 00 A0 00 02 7E")};
const Request kTraceStart1 = Frame(Hex("7F 0F 00 00 0C 00 00 00 A0 00 50 00 00 00 00 01 7E"));
Request TraceStart2(uint8_t command) {
    return Frame({0x7F, 0x0E, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0xA0, 0x00, command, 0x00, 0x00,
                  0x00, 0x00, 0x7E});
}
const Request kUpdatePeriod = Frame(Hex("7F 10 00 00 0D 00 00 00 A0 00 06 00 00 00 00 05 00 7E"));
const Request kSymbols1 = Frame(Hex("7F 12 00 00 0F 00 00 00 A0 00 F0 00 00 00 00 00 00 00 00 7E"));
const Request kSymbols2 = Frame(Hex("7F 12 00 00 0F 00 00 00 A0 00 F0 00 00 00 00 25 49 4E 40 7E"));

constexpr char kTraceMask[] =
        "trace_start immediate\n"
        "SYS_BOOT 0 on\n"
        "LTE_RRC 1024 on\n"
        "LTE_MAC 1041 off\n";
constexpr char kMetrics[] =
        "group SERVING 1 0-3\n"
        "group MOBILITY 2 32 33\n"
        "group THROUGHPUT 3 64\n"
        "extended 0 1\n"
        "internal 7\n";
constexpr char kCustomConfig[] = "modem_logging_control 0 -n 20 -o /data/vendor/modem_logs\n";

class LibveskserviceProxyTest : public ::testing::Test {
  protected:
    LibveskserviceProxyTest() { provider_.Provide(dm0_); }

    std::string Write(const std::string& name, const std::string& contents) {
        return WriteFile(dir_, name, contents);
    }
    std::string Missing() const { return std::string(dir_.path) + "/missing"; }

    // The selection requests the mask library builds from the files, as they must go out.
    std::vector<Request> Selections(const std::string& trace, const std::string& metrics,
                                    bool exmetric, bool internal) {
        auto trace_mask = DmLogMask::tryCreate(trace.c_str(), nullptr);
        auto metric_mask = DmMetricMask::tryCreate(metrics.c_str());
        std::vector<Request> requests = {kUpdatePeriod,
                                         Frame(trace_mask->getDmTraceSelectRequest())};
        for (auto& request : metric_mask->getDmMetricSelectRequests()) {
            requests.push_back(Frame(request));
        }
        requests.push_back(Frame(metric_mask->getDmExMetricSelectRequest(exmetric)));
        requests.push_back(Frame(metric_mask->getDmExMetricInternalSelectRequest(internal)));
        requests.push_back(kSymbols1);
        requests.push_back(kSymbols2);
        return requests;
    }

    // Applies the given files and expects OK.
    void ApplyCustom(const std::string& config = kCustomConfig) {
        ASSERT_TRUE(proxy_->applyLogMask(Write("trace.mask", kTraceMask),
                                         Write("metrics.metric", kMetrics),
                                         Write("logging.cfg", config))
                            .isOk());
        dm0_->Clear();
    }

    TemporaryDir dir_;
    FakeClockManager clock_;
    FakePropertyManager properties_;
    FakeVeskServiceProvider provider_;
    sp<FakeVeskService> dm0_ = new FakeVeskService();
    std::shared_ptr<LibveskserviceProxy> proxy_ =
            ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock_, properties_, provider_);
};

// --- The object -------------------------------------------------------------------------

TEST_F(LibveskserviceProxyTest, LooksUpDm0AfreshOnEveryCall) {
    sp<FakeVeskService> second = new FakeVeskService();
    EXPECT_TRUE(proxy_->GetVeskService());
    provider_.Provide(second);
    EXPECT_TRUE(proxy_->GetVeskService());
    EXPECT_EQ(proxy_->vesk_service(), second);
    EXPECT_EQ(provider_.Lookups(), 2);

    LogCapture log;
    provider_.Provide(nullptr);
    EXPECT_FALSE(proxy_->GetVeskService());
    EXPECT_EQ(proxy_->vesk_service(), second);  // the earlier reference stays
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(LibveskserviceProxyTest, AnswersVersionHashAndDump) {
    int32_t version = 0;
    std::string hash;
    EXPECT_TRUE(proxy_->getInterfaceVersion(&version).isOk());
    EXPECT_TRUE(proxy_->getInterfaceHash(&hash).isOk());
    EXPECT_EQ(version, 1);
    EXPECT_EQ(hash, "notfrozen");
    LogCapture log;
    EXPECT_TRUE(proxy_->dumpLogBuffer("").isOk());
    EXPECT_TRUE(proxy_->dumpLogBuffer("anything at all").isOk());
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(LibveskserviceProxyTest, DestructionReleasesDm0) {
    ASSERT_TRUE(proxy_->GetVeskService());
    const int32_t held = dm0_->getStrongCount();
    proxy_.reset();
    EXPECT_EQ(dm0_->getStrongCount(), held - 1);
}

// --- Senders ----------------------------------------------------------------------------

TEST_F(LibveskserviceProxyTest, SetupSendsModeThenLoggingSetupWithTheIndex) {
    for (int32_t index : {0, 3, -1}) {
        SCOPED_TRACE(index);
        const std::string config = "a b" + (index >= 0 ? " -i " + std::to_string(index) : "");
        ASSERT_TRUE(proxy_->CreateConfig(Write("logging.cfg", config)));
        ASSERT_TRUE(proxy_->GetVeskService());
        dm0_->Clear();
        EXPECT_TRUE(proxy_->SetupDMD());
        EXPECT_THAT(dm0_->Requests(), ElementsAre(ModeCommand(2), SetupFrame(index)));
    }
}

TEST_F(LibveskserviceProxyTest, SetupStopsAtTheFirstRejectedRequest) {
    ASSERT_TRUE(proxy_->CreateConfig(Write("logging.cfg", "a b")));
    ASSERT_TRUE(proxy_->GetVeskService());
    struct Case {
        size_t rejected;
        size_t sent;
        const char* message;
    };
    for (const Case& c : {Case{0, 1, "Failed to set DMD logging mode correctly."},
                          Case{1, 2, "Failed to send DmStartRequest."}}) {
        dm0_->Clear();
        dm0_->RejectIndex(c.rejected);
        LogCapture log;
        EXPECT_FALSE(proxy_->SetupDMD());
        EXPECT_EQ(dm0_->Requests().size(), c.sent);
        EXPECT_THAT(log.lines(), ElementsAre(Error(c.message)));
    }
}

TEST_F(LibveskserviceProxyTest, SendersWithoutDm0SendNothing) {
    ApplyCustom();
    auto idle = ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock_, properties_, provider_);
    ASSERT_TRUE(idle->CreateConfig(Write("logging.cfg", "a b")));
    ASSERT_TRUE(idle->CreateTraceMask(Write("trace.mask", kTraceMask)));
    ASSERT_TRUE(idle->CreateMetricMask(Write("metrics.metric", kMetrics)));
    EXPECT_FALSE(idle->SetupDMD());
    EXPECT_FALSE(idle->SendModemCommand({1, 2}));
    EXPECT_FALSE(idle->RequestUpdatePeriod());
    EXPECT_FALSE(idle->RequestTraceSelections());
    EXPECT_TRUE(idle->RequestMetricsSelection());
    EXPECT_TRUE(idle->RequestExtendedMetrics());
    EXPECT_TRUE(idle->RequestExtendedMetricsSymbols());
    EXPECT_TRUE(idle->RequestTraceStart());
    EXPECT_THAT(dm0_->Requests(), IsEmpty());
}

TEST_F(LibveskserviceProxyTest, SendModemCommandSendsTheBytesUnchanged) {
    ASSERT_TRUE(proxy_->GetVeskService());
    EXPECT_TRUE(proxy_->SendModemCommand({}));
    EXPECT_TRUE(proxy_->SendModemCommand({0xAA, 0x55}));
    dm0_->RejectIndex(2);
    EXPECT_FALSE(proxy_->SendModemCommand({0x01}));
    EXPECT_THAT(dm0_->Requests(), ElementsAre(Frame({}), Frame({0xAA, 0x55}), Frame({0x01})));
}

TEST_F(LibveskserviceProxyTest, MetricSelectionGoesOnPastRejections) {
    const std::string trace = Write("trace.mask", kTraceMask);
    const std::string metrics = Write("metrics.metric", kMetrics);
    const std::string none = Write("none.metric", "# nothing selected\n");
    ASSERT_TRUE(proxy_->CreateConfig(Write("logging.cfg", "a b --enable_exmetric")));
    ASSERT_TRUE(proxy_->GetVeskService());

    // No groups: only the extended requests and the symbol frames.
    ASSERT_TRUE(proxy_->CreateMetricMask(none));
    EXPECT_TRUE(proxy_->RequestMetricsSelection());
    std::vector<Request> expected = Selections(trace, none, true, false);
    expected.erase(expected.begin(), expected.begin() + 2);  // update period, trace selection
    EXPECT_THAT(dm0_->Requests(), ElementsAreArray(expected));
    for (const Request& request : dm0_->Requests()) EXPECT_EQ(request.a, 0);

    // Three groups, the second rejected: everything still goes out, in order.
    ASSERT_TRUE(proxy_->CreateMetricMask(metrics));
    dm0_->Clear();
    dm0_->RejectIndex(1);
    EXPECT_TRUE(proxy_->RequestMetricsSelection());
    expected = Selections(trace, metrics, true, false);
    expected.erase(expected.begin(), expected.begin() + 2);
    ASSERT_THAT(dm0_->Requests(), ElementsAreArray(expected));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(dm0_->Requests()[i].bytes.size(), 529u);
    EXPECT_EQ(dm0_->Requests()[3].bytes.size(), 1941u);
    EXPECT_EQ(dm0_->Requests()[4].bytes.size(), 1941u);
}

TEST_F(LibveskserviceProxyTest, TraceStartSecondFrameFollowsConfigAndMask) {
    const std::string immediate = Write("immediate.mask", "trace_start immediate\nA 0 on\n");
    const std::string deferred = Write("deferred.mask", "trace_start deferred\nA 0 on\n");
    struct Case {
        const char* config;  // null: none
        const std::string* mask;
        std::vector<Request> expected;
    };
    const Case cases[] = {
            {nullptr, nullptr, {kTraceStart1, TraceStart2(0x72)}},
            {"a b -i 1", nullptr, {kTraceStart1}},
            {"a b -i 1", &immediate, {kTraceStart1}},
            {"a b", &immediate, {kTraceStart1, TraceStart2(0x70)}},
            {"a b", &deferred, {kTraceStart1, TraceStart2(0x72)}},
            {"a b -i 3", &deferred, {kTraceStart1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config != nullptr ? c.config : "no config");
        auto proxy = ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock_, properties_, provider_);
        if (c.config != nullptr) {
            ASSERT_TRUE(proxy->CreateConfig(Write("logging.cfg", c.config)));
        }
        if (c.mask != nullptr) {
            ASSERT_TRUE(proxy->CreateTraceMask(*c.mask));
        }
        ASSERT_TRUE(proxy->GetVeskService());
        dm0_->Clear();
        dm0_->RejectIndex(0);  // a rejected first frame does not stop the second
        EXPECT_TRUE(proxy->RequestTraceStart());
        EXPECT_THAT(dm0_->Requests(), ElementsAreArray(c.expected));
        dm0_->RejectWhen(nullptr);
    }
}

// --- Start and stop ---------------------------------------------------------------------

TEST_F(LibveskserviceProxyTest, StartWithoutDm0DoesNothing) {
    provider_.Provide(nullptr);
    LogCapture log;
    EXPECT_TRUE(proxy_->startModemLogging().isOk());
    EXPECT_THAT(log.lines(), ElementsAre(Info("startModemLogging"),
                                         Error("Failed to connect to VESK Service.")));
    EXPECT_THAT(properties_.Writes(), IsEmpty());
}

TEST_F(LibveskserviceProxyTest, StartWithoutConfigWritesOnlyTheStatus) {
    LogCapture log;
    EXPECT_TRUE(proxy_->startModemLogging().isOk());
    EXPECT_THAT(dm0_->Requests(), ElementsAre(kTraceStart1, TraceStart2(0x72)));
    EXPECT_THAT(properties_.Writes(), ElementsAre(Pair(kStatus, "true")));
    EXPECT_THAT(log.lines(),
                ElementsAre(Info("startModemLogging"), Info("Config is not defined.")));
}

TEST_F(LibveskserviceProxyTest, StartPublishesStatusCountAndPathInOrder) {
    struct Case {
        const char* config;
        const char* count;
        const char* path;
    };
    for (const Case& c :
         {Case{"a b -n 20 -o /data/vendor/modem_logs", "20", "/data/vendor/modem_logs"},
          Case{"a b -n -5 -o \n", "-5", ""}, Case{"a b", "20", ""}}) {
        SCOPED_TRACE(c.config);
        FakePropertyManager properties;
        auto proxy = ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock_, properties, provider_);
        ASSERT_TRUE(proxy->CreateConfig(Write("logging.cfg", c.config)));
        EXPECT_TRUE(proxy->startModemLogging().isOk());
        EXPECT_THAT(properties.Writes(),
                    ElementsAre(Pair(kStatus, "true"), Pair(kCount, c.count), Pair(kPath, c.path)));
    }
}

TEST_F(LibveskserviceProxyTest, StartReportsEveryRefusedPropertyAndGoesOn) {
    ApplyCustom();
    for (const char* key : {kStatus, kCount, kPath}) properties_.FailWrites(key, EACCES);
    const std::string reason = strerror(EACCES);
    LogCapture log;
    EXPECT_TRUE(proxy_->startModemLogging().isOk());
    EXPECT_THAT(dm0_->Requests(), ElementsAre(kTraceStart1, TraceStart2(0x70)));
    EXPECT_THAT(log.linesWithTag(kTag),
                ElementsAre(Info("startModemLogging"),
                            Error("Could not set logging status property with error: " + reason),
                            Error("Could not set log count property with error: " + reason),
                            Error("Could not set modem log output directory property with "
                                  "error: " +
                                  reason)));
}

TEST_F(LibveskserviceProxyTest, StartTwiceRunsTwice) {
    ApplyCustom();
    EXPECT_TRUE(proxy_->startModemLogging().isOk());
    EXPECT_TRUE(proxy_->startModemLogging().isOk());
    EXPECT_THAT(dm0_->Requests(),
                ElementsAre(kTraceStart1, TraceStart2(0x70), kTraceStart1, TraceStart2(0x70)));
    EXPECT_EQ(properties_.Writes().size(), 6u);
}

TEST_F(LibveskserviceProxyTest, CompleteStopSendsStopThenModeThenPausesThenWrites) {
    std::vector<std::string> order;
    dm0_->OnRequest([&](const Request& r) { order.push_back("request " + std::to_string(r.a)); });
    // The status says "false" only once the modem has settled: the pause comes before it.
    clock_.WhileSleeping([&] {
        order.push_back("sleep, " + std::to_string(properties_.Writes().size()) + " writes");
    });
    LogCapture log;
    EXPECT_TRUE(proxy_->stopModemLogging().isOk());
    EXPECT_THAT(dm0_->Requests(), ElementsAre(kStopFrame, ModeCommand(1)));
    EXPECT_THAT(clock_.Sleeps(), ElementsAre(5u));
    EXPECT_THAT(order, ElementsAre("request 1", "request 0", "sleep, 0 writes"));
    EXPECT_THAT(properties_.Writes(), ElementsAre(Pair(kStatus, "false")));
    EXPECT_THAT(log.lines(), ElementsAre(Info("stopModemLogging")));
}

TEST_F(LibveskserviceProxyTest, StopEndsEarlyOnEachFailure) {
    struct Case {
        const char* name;
        bool no_dm0;
        int rejected;  // index of the rejected request, or -1
        bool status_refused;
        size_t sent;
        bool slept;
        std::vector<LogLine> lines;
    };
    const Case cases[] = {
            {"no dm0",
             true,
             -1,
             false,
             0,
             false,
             {Info("stopModemLogging"), Error("Failed to connect to VESK Service")}},
            {"stop frame rejected",
             false,
             0,
             false,
             1,
             false,
             {Info("stopModemLogging"), Error("Failed to send DmStopRequest.")}},
            {"mode rejected",
             false,
             1,
             false,
             2,
             false,
             {Info("stopModemLogging"),
              Error("Failed to revert DMD mode back to external logging.")}},
            {"status refused",
             false,
             -1,
             true,
             2,
             true,
             {Info("stopModemLogging"),
              Error(std::string("Could not set logging status property with error: ") +
                    strerror(EROFS))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sp<FakeVeskService> dm0 = new FakeVeskService();
        FakeVeskServiceProvider provider;
        FakeClockManager clock;
        FakePropertyManager properties;
        provider.Provide(c.no_dm0 ? nullptr : dm0);
        if (c.rejected >= 0) dm0->RejectIndex(c.rejected);
        if (c.status_refused) properties.FailWrites(kStatus, EROFS);
        auto proxy = ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock, properties, provider);
        LogCapture log;
        EXPECT_TRUE(proxy->stopModemLogging().isOk());
        EXPECT_EQ(dm0->Requests().size(), c.sent);
        EXPECT_EQ(clock.Sleeps().size(), c.slept ? 1u : 0u);
        EXPECT_THAT(properties.Writes(), IsEmpty());
        EXPECT_THAT(log.lines(), ElementsAreArray(c.lines));
    }
}

// --- Mask application -------------------------------------------------------------------

TEST_F(LibveskserviceProxyTest, FullRunSendsEverythingInOrder) {
    const std::string trace = Write("trace.mask", kTraceMask);
    const std::string metrics = Write("metrics.metric", kMetrics);
    const std::string config =
            Write("logging.cfg", "a b --enable_exmetric_internal -n 3 -o /logs\n");
    LogCapture log;
    EXPECT_TRUE(proxy_->applyLogMask(trace, metrics, config).isOk());

    std::vector<Request> expected = {ModeCommand(2), SetupFrame(-1)};
    for (Request& r : Selections(trace, metrics, false, true)) expected.push_back(std::move(r));
    EXPECT_THAT(dm0_->Requests(), ElementsAreArray(expected));
    EXPECT_THAT(log.linesWithTag(kTag), ElementsAre(Info("applyLogMask")));
    ASSERT_NE(proxy_->config(), nullptr);
    EXPECT_TRUE(proxy_->config()->enable_exmetric_internal);
    EXPECT_NE(proxy_->log_mask(), nullptr);
    EXPECT_NE(proxy_->metric_mask(), nullptr);
}

TEST_F(LibveskserviceProxyTest, VendorDefaultSendsOnlyModeAndSetup) {
    LogCapture log;
    EXPECT_TRUE(proxy_->applyLogMask(Missing(), Missing(), Write("logging.cfg", "a b -i 2")).isOk());
    EXPECT_THAT(dm0_->Requests(), ElementsAre(ModeCommand(2), SetupFrame(2)));
    EXPECT_EQ(dm0_->Requests()[1].bytes[15], 0x02);
    EXPECT_THAT(log.linesWithTag(kTag),
                ElementsAre(Info("applyLogMask"),
                            LogLine{ANDROID_LOG_DEBUG, kTag,
                                    "Currently applying a vendor default mask, so will skip "
                                    "custom mask creation and transmission."}));
    EXPECT_EQ(proxy_->log_mask(), nullptr);
}

// Outcomes of applyLogMask and what each leaves in the members: unchanged, empty or new.
enum class Kept { kUnchanged, kEmpty, kNew };

void ExpectKept(Kept kept, const void* now, const void* before, const char* member) {
    switch (kept) {
        case Kept::kUnchanged:
            EXPECT_EQ(now, before) << member;
            break;
        case Kept::kEmpty:
            EXPECT_EQ(now, nullptr) << member;
            break;
        case Kept::kNew:
            EXPECT_NE(now, nullptr) << member;
            EXPECT_NE(now, before) << member;
            break;
    }
}

struct ApplyCase {
    const char* name;
    int32_t status;  // 0 for OK
    Kept config, log_mask, metric_mask;
    size_t sent;                      // requests that reached the modem, a rejected last one too
    std::vector<std::string> errors;  // ERROR lines of the service, in order
};

class ApplyOutcomeTest : public LibveskserviceProxyTest,
                         public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyOutcomeTest, StatusLogAndState) {
    const ApplyCase& c = GetParam();
    ApplyCustom();
    const LoggingConfig* old_config = proxy_->config();
    const DmLogMask* old_log_mask = proxy_->log_mask();
    const DmMetricMask* old_metric_mask = proxy_->metric_mask();

    // A broken mask file where the case is about what comes before the masks are read, or about
    // the mask file itself.
    const std::string name = c.name;
    const bool broken_mask = name.find("broken mask") != std::string::npos;
    const std::string trace = Write("trace2.mask", broken_mask ? "NOT A MASK\n" : kTraceMask);
    const std::string metrics = Write("metrics2.metric", kMetrics);
    std::string config = Write("logging2.cfg", "a b -n 7");
    if (name == "config empty path") config = "";
    if (name == "config rejected") config = Write("logging2.cfg", "only-one-word");
    if (name == "no dm0" || name == "no dm0, broken mask") provider_.Provide(nullptr);
    if (name == "mode rejected") dm0_->RejectIndex(0);
    if (name == "setup rejected" || name == "setup rejected, broken mask") dm0_->RejectIndex(1);
    if (name == "update period rejected") dm0_->RejectIndex(2);
    if (name == "trace selection rejected") dm0_->RejectIndex(3);
    if (name == "metric request rejected") dm0_->RejectIndex(4);
    if (name == "extended requests rejected") {
        dm0_->RejectWhen([](size_t index, const Request&) { return index >= 7; });
    }

    LogCapture log;
    ::ndk::ScopedAStatus status = proxy_->applyLogMask(trace, metrics, config);
    if (c.status == 0) {
        EXPECT_TRUE(status.isOk()) << status.getDescription();
    } else {
        EXPECT_EQ(status.getExceptionCode(), EX_TRANSACTION_FAILED);
        EXPECT_EQ(status.getStatus(), c.status);
    }

    std::vector<std::string> errors;
    for (const LogLine& line : log.linesWithTag(kTag)) {
        if (line.priority == ANDROID_LOG_ERROR) errors.push_back(line.message);
    }
    EXPECT_THAT(errors, ElementsAreArray(c.errors));

    ExpectKept(c.config, proxy_->config(), old_config, "config_");
    ExpectKept(c.log_mask, proxy_->log_mask(), old_log_mask, "log_mask_");
    ExpectKept(c.metric_mask, proxy_->metric_mask(), old_metric_mask, "metric_mask_");

    EXPECT_EQ(dm0_->Requests().size(), c.sent);
    // The modem was put in the DMD logging mode with the new mode word before any mask was read.
    if (c.sent >= 2) {
        EXPECT_EQ(dm0_->Requests()[0], ModeCommand(2));
        EXPECT_EQ(dm0_->Requests()[1], SetupFrame(-1));
    }
}

const char kInvalidConfig[] = "Invalid Logging Config. Will not attempt to apply any log mask.";
const char kParseAbort[] = "Could not properly parse files. Aborting mask change.";

// The read error is one statement, "...: PATH.\n Errorno is: REASON"; the base library writes
// each of its lines as a line of its own.
std::vector<std::string> ReadError(const std::string& path, int error) {
    return {"Could not read contents from config file: " + path + ".",
            std::string(" Errorno is: ") + strerror(error)};
}

INSTANTIATE_TEST_SUITE_P(
        Outcomes, ApplyOutcomeTest,
        ::testing::Values(
                ApplyCase{"config empty path",
                          STATUS_BAD_VALUE,
                          Kept::kUnchanged,
                          Kept::kUnchanged,
                          Kept::kUnchanged,
                          0,
                          {ReadError("", ENOENT)[0], ReadError("", ENOENT)[1], kInvalidConfig}},
                ApplyCase{"config rejected",
                          STATUS_BAD_VALUE,
                          Kept::kEmpty,
                          Kept::kUnchanged,
                          Kept::kUnchanged,
                          0,
                          {kInvalidConfig}},
                ApplyCase{"no dm0",
                          STATUS_UNKNOWN_ERROR,
                          Kept::kNew,
                          Kept::kUnchanged,
                          Kept::kUnchanged,
                          0,
                          {"Failed to connect to VESK Service"}},
                // "dm0" is looked up before the masks are read.
                ApplyCase{"no dm0, broken mask",
                          STATUS_UNKNOWN_ERROR,
                          Kept::kNew,
                          Kept::kUnchanged,
                          Kept::kUnchanged,
                          0,
                          {"Failed to connect to VESK Service"}},
                ApplyCase{"mode rejected",
                          STATUS_UNKNOWN_ERROR,
                          Kept::kNew,
                          Kept::kUnchanged,
                          Kept::kUnchanged,
                          1,
                          {"Failed to set DMD logging mode correctly.",
                           "Could not prepare DMD for incoming mask changes."}},
                ApplyCase{"setup rejected",
                          STATUS_UNKNOWN_ERROR,
                          Kept::kNew,
                          Kept::kUnchanged,
                          Kept::kUnchanged,
                          2,
                          {"Failed to send DmStartRequest.",
                           "Could not prepare DMD for incoming mask changes."}},
                // The DMD set-up comes before the masks: a broken one is never read.
                ApplyCase{"setup rejected, broken mask",
                          STATUS_UNKNOWN_ERROR,
                          Kept::kNew,
                          Kept::kUnchanged,
                          Kept::kUnchanged,
                          2,
                          {"Failed to send DmStartRequest.",
                           "Could not prepare DMD for incoming mask changes."}},
                ApplyCase{"update period rejected",
                          STATUS_PERMISSION_DENIED,
                          Kept::kNew,
                          Kept::kNew,
                          Kept::kNew,
                          3,
                          {"Could not get update period. Aborting mask change"}},
                ApplyCase{"trace selection rejected",
                          STATUS_UNKNOWN_ERROR,
                          Kept::kNew,
                          Kept::kNew,
                          Kept::kNew,
                          4,
                          {"Could not properly apply selections. Aborting mask change."}},
                // Mode, setup, update period, trace selection, three metric selections, two
                // extended selections, two symbol frames.
                ApplyCase{"metric request rejected", 0, Kept::kNew, Kept::kNew, Kept::kNew, 11, {}},
                ApplyCase{
                        "extended requests rejected", 0, Kept::kNew, Kept::kNew, Kept::kNew, 11, {}}),
        [](const ::testing::TestParamInfo<ApplyCase>& info) {
            std::string name = info.param.name;
            for (char& ch : name) {
                if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
            }
            return name;
        });

TEST_F(LibveskserviceProxyTest, UnreadableConfigKeepsThePreviousOne) {
    ApplyCustom();
    const LoggingConfig* previous = proxy_->config();
    const std::string target = Write("real.cfg", "a b -n 99");
    const std::string link = std::string(dir_.path) + "/link.cfg";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    struct Case {
        std::string path;
        int error;
    };
    for (const Case& c : {Case{Missing(), ENOENT}, Case{link, ELOOP}}) {
        LogCapture log;
        ::ndk::ScopedAStatus status = proxy_->applyLogMask("t", "m", c.path);
        EXPECT_EQ(status.getStatus(), STATUS_BAD_VALUE);
        EXPECT_THAT(log.linesWithTag(kTag),
                    ElementsAre(Info("applyLogMask"), Error(ReadError(c.path, c.error)[0]),
                                Error(ReadError(c.path, c.error)[1]), Error(kInvalidConfig)));
        EXPECT_EQ(proxy_->config(), previous);
    }
    EXPECT_THAT(dm0_->Requests(), IsEmpty());
    // A later start publishes the values of the configuration that stayed.
    EXPECT_TRUE(proxy_->startModemLogging().isOk());
    EXPECT_THAT(properties_.Writes(), ElementsAre(Pair(kStatus, "true"), Pair(kCount, "20"),
                                                  Pair(kPath, "/data/vendor/modem_logs")));
}

// The mask files are read once the modem is in the DMD logging mode; a rejected one stops the
// call there, and the modem stays in that mode.
TEST_F(LibveskserviceProxyTest, RejectedMaskFilesStopAfterTheDmdSetup) {
    ApplyCustom();
    const DmMetricMask* old_metric_mask = proxy_->metric_mask();
    const std::string config = Write("logging2.cfg", "a b");
    const std::string broken_trace = Write("broken.mask", "NOT A MASK LINE\n");
    {
        LogCapture log;
        ::ndk::ScopedAStatus status =
                proxy_->applyLogMask(broken_trace, Write("metrics.metric", kMetrics), config);
        EXPECT_EQ(status.getStatus(), STATUS_BAD_VALUE);
        EXPECT_THAT(log.linesWithTag(kTag),
                    ElementsAre(Info("applyLogMask"),
                                Error("Failed to parse log mask file: " + broken_trace),
                                Error(kParseAbort)));
        EXPECT_EQ(proxy_->log_mask(), nullptr);
        EXPECT_EQ(proxy_->metric_mask(), old_metric_mask);
        EXPECT_THAT(dm0_->Requests(), ElementsAre(ModeCommand(2), SetupFrame(-1)));
    }
    dm0_->Clear();
    {
        LogCapture log;
        ::ndk::ScopedAStatus status =
                proxy_->applyLogMask(Write("trace.mask", kTraceMask), Missing(), config);
        EXPECT_EQ(status.getStatus(), STATUS_BAD_VALUE);
        EXPECT_THAT(log.linesWithTag(kTag),
                    ElementsAre(Info("applyLogMask"),
                                Error("Failed to parse metric file: " + Missing()),
                                Error(kParseAbort)));
        EXPECT_NE(proxy_->log_mask(), nullptr);
        EXPECT_EQ(proxy_->metric_mask(), nullptr);
        EXPECT_THAT(dm0_->Requests(), ElementsAre(ModeCommand(2), SetupFrame(-1)));
    }
}

// A path with a NUL byte names no file: cut at the NUL it would name another, readable one. It is
// refused where that file would be opened, and the log shows it whole, the NUL as "\0".
TEST_F(LibveskserviceProxyTest, APathWithANulIsRefusedWhereItWouldBeOpened) {
    const std::string trace = Write("trace2.mask", kTraceMask);
    const std::string metrics = Write("metrics2.metric", kMetrics);
    const std::string config = Write("logging2.cfg", "a b -n 7");
    const std::string vendor_default = Write("default.cfg", "a b -i 1");
    const std::string tail("\0.old", 5);
    const std::string shown_tail = "\\0.old";
    struct Case {
        const char* name;
        std::string trace, metrics, config;
        int32_t status;  // 0 for OK
        Kept config_kept, log_mask_kept, metric_mask_kept;
        std::vector<LogLine> lines;
        std::vector<Request> sent;
    };
    const Case cases[] = {
            {"configuration path",
             trace,
             metrics,
             config + tail,
             STATUS_BAD_VALUE,
             Kept::kUnchanged,
             Kept::kUnchanged,
             Kept::kUnchanged,
             {Info("applyLogMask"), Error(ReadError(config + shown_tail, EINVAL)[0]),
              Error(ReadError(config + shown_tail, EINVAL)[1]), Error(kInvalidConfig)},
             {}},
            {"trace mask path",
             trace + tail,
             metrics,
             config,
             STATUS_BAD_VALUE,
             Kept::kNew,
             Kept::kEmpty,
             Kept::kUnchanged,
             {Info("applyLogMask"), Error("Failed to parse log mask file: " + trace + shown_tail),
              Error(kParseAbort)},
             {ModeCommand(2), SetupFrame(-1)}},
            {"metric path",
             trace,
             metrics + tail,
             config,
             STATUS_BAD_VALUE,
             Kept::kNew,
             Kept::kNew,
             Kept::kEmpty,
             {Info("applyLogMask"), Error("Failed to parse metric file: " + metrics + shown_tail),
              Error(kParseAbort)},
             {ModeCommand(2), SetupFrame(-1)}},
            // A vendor default mask opens neither mask file.
            {"mask paths with a vendor default mask",
             trace + tail,
             metrics + tail,
             vendor_default,
             0,
             Kept::kNew,
             Kept::kUnchanged,
             Kept::kUnchanged,
             {Info("applyLogMask"),
              LogLine{ANDROID_LOG_DEBUG, kTag,
                      "Currently applying a vendor default mask, so will skip custom mask "
                      "creation and transmission."}},
             {ModeCommand(2), SetupFrame(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyCustom();  // fills every member, and clears the requests
        const void* old_config = proxy_->config();
        const void* old_log_mask = proxy_->log_mask();
        const void* old_metric_mask = proxy_->metric_mask();
        LogCapture log;
        ::ndk::ScopedAStatus status = proxy_->applyLogMask(c.trace, c.metrics, c.config);
        EXPECT_EQ(status.getStatus(), c.status) << status.getDescription();
        EXPECT_THAT(log.linesWithTag(kTag), ElementsAreArray(c.lines));
        EXPECT_THAT(dm0_->Requests(), ElementsAreArray(c.sent));
        ExpectKept(c.config_kept, proxy_->config(), old_config, "config_");
        ExpectKept(c.log_mask_kept, proxy_->log_mask(), old_log_mask, "log_mask_");
        ExpectKept(c.metric_mask_kept, proxy_->metric_mask(), old_metric_mask, "metric_mask_");
    }
}

TEST_F(LibveskserviceProxyTest, RejectedUpdatePeriodOrTraceSelectionSendsNoMoreSelections) {
    for (size_t rejected : {2u, 3u}) {
        dm0_->Clear();
        dm0_->RejectIndex(rejected);
        ::ndk::ScopedAStatus status = proxy_->applyLogMask(Write("trace.mask", kTraceMask),
                                                           Write("metrics.metric", kMetrics),
                                                           Write("logging.cfg", "a b"));
        EXPECT_FALSE(status.isOk());
        EXPECT_EQ(dm0_->Requests().size(), rejected + 1);
    }
}

// --- Concurrency ------------------------------------------------------------------------

TEST_F(LibveskserviceProxyTest, StartAndApplyWaitForARunningStopButDumpDoesNot) {
    std::promise<void> sleeping;
    std::promise<void> wake;
    std::shared_future<void> woken = wake.get_future().share();
    clock_.WhileSleeping([&] {
        sleeping.set_value();
        woken.wait();
    });
    const std::string trace = Write("trace.mask", kTraceMask);
    const std::string metrics = Write("metrics.metric", kMetrics);
    const std::string config = Write("logging.cfg", "a b -i 1");

    std::thread stopper([&] { proxy_->stopModemLogging(); });
    sleeping.get_future().wait();
    // The stop holds the mutex while it pauses.
    std::atomic<bool> started{false};
    std::thread starter([&] {
        proxy_->startModemLogging();
        started = true;
    });
    std::thread applier([&] { proxy_->applyLogMask(trace, metrics, config); });
    EXPECT_TRUE(proxy_->dumpLogBuffer("while stopping").isOk());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(started);
    EXPECT_EQ(dm0_->Requests().size(), 2u);  // only the stop's own
    wake.set_value();
    stopper.join();
    starter.join();
    applier.join();

    // The stop finished first; the others' requests came after its status write.
    const std::vector<Request> requests = dm0_->Requests();
    ASSERT_GE(requests.size(), 2u + 1u + 2u);
    EXPECT_EQ(requests[0], kStopFrame);
    EXPECT_EQ(requests[1], ModeCommand(1));
    EXPECT_EQ(properties_.Writes().front(),
              std::make_pair(std::string(kStatus), std::string("false")));
}

// --- The configuration file reader ------------------------------------------------------

// The largest single allocation made on this thread while a LargestAllocation lives, so that a test
// can see what a call reserves. Counted by the replaceable allocation functions below.
thread_local size_t* t_largest_allocation = nullptr;

class LargestAllocation {
  public:
    LargestAllocation() { t_largest_allocation = &largest_; }
    ~LargestAllocation() { t_largest_allocation = nullptr; }
    size_t bytes() const { return largest_; }

  private:
    size_t largest_ = 0;
};

struct ReadCase {
    const char* name;
    int error;  // 0: the read succeeds and yields the file's text
};

class ConfigFileReadTest : public ::testing::TestWithParam<ReadCase> {
  protected:
    // Makes the file of the case's kind and returns its path.
    std::string Make(const std::string& name) {
        const std::string path = std::string(dir_.path) + "/" + name;
        if (name == "regular") return WriteFile(dir_, name, kCustomConfig);
        if (name == "empty") return WriteFile(dir_, name, "");
        if (name == "at the limit")
            return WriteFile(dir_, name, std::string(kMaxLoggingConfigFileSize, 'x'));
        if (name == "past the limit") {
            return WriteFile(dir_, name, std::string(kMaxLoggingConfigFileSize + 1, 'x'));
        }
        if (name == "symbolic link") {
            EXPECT_EQ(symlink(WriteFile(dir_, "target", kCustomConfig).c_str(), path.c_str()), 0);
        }
        if (name == "directory") {
            EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        if (name == "FIFO") {
            EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        if (name == "device") return "/dev/null";
        // Cut at the NUL, the path would name a readable file.
        if (name == "NUL in the path") {
            return WriteFile(dir_, "regular", kCustomConfig) + std::string("\0.old", 5);
        }
        return path;  // "missing": nothing made
    }

    TemporaryDir dir_;
};

TEST_P(ConfigFileReadTest, ReadsOnlyARegularFileWithinTheLimit) {
    const ReadCase& c = GetParam();
    const std::string path = Make(c.name);
    std::string expected;
    if (c.error == 0) {
        ASSERT_TRUE(android::base::ReadFileToString(path, &expected));
    }

    std::string text = "untouched";
    errno = 0;
    const bool read = ReadLoggingConfigFile(path, &text);
    const int error = errno;
    if (c.error == 0) {
        EXPECT_TRUE(read) << strerror(error);
        EXPECT_EQ(text, expected);
    } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(error, c.error) << strerror(error);
        EXPECT_EQ(text, "untouched");
    }
}

INSTANTIATE_TEST_SUITE_P(
        Kinds, ConfigFileReadTest,
        ::testing::Values(ReadCase{"regular", 0}, ReadCase{"empty", 0}, ReadCase{"at the limit", 0},
                          ReadCase{"past the limit", EFBIG}, ReadCase{"missing", ENOENT},
                          ReadCase{"symbolic link", ELOOP}, ReadCase{"directory", EISDIR},
                          ReadCase{"FIFO", EINVAL}, ReadCase{"device", EINVAL},
                          ReadCase{"NUL in the path", EINVAL}),
        [](const ::testing::TestParamInfo<ReadCase>& info) {
            std::string name = info.param.name;
            for (char& ch : name) {
                if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
            }
            return name;
        });

// A FIFO or a directory is refused from what the path says, without being opened: opening a
// FIFO wakes its writers, and a device's open may act. The kernel reports every open of a
// watched directory's entries, and of the directory itself.
TEST(ConfigFileReaderTest, RefusesFifosAndDirectoriesWithoutOpeningThem) {
    TemporaryDir dir;
    const std::string fifo = std::string(dir.path) + "/fifo";
    const std::string subdir = std::string(dir.path) + "/subdir";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(subdir.c_str(), 0755), 0);
    android::base::unique_fd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(watch.get(), 0) << strerror(errno);
    ASSERT_GE(inotify_add_watch(watch.get(), dir.path, IN_OPEN), 0);
    ASSERT_GE(inotify_add_watch(watch.get(), subdir.c_str(), IN_OPEN), 0);

    std::string text;
    EXPECT_FALSE(ReadLoggingConfigFile(fifo, &text));
    EXPECT_FALSE(ReadLoggingConfigFile(subdir, &text));

    alignas(struct inotify_event) char events[4096];
    const ssize_t n = read(watch.get(), events, sizeof(events));
    EXPECT_EQ(n, -1) << "an open was reported";
    EXPECT_EQ(errno, EAGAIN);

    // The watch does see an open: a regular file is read.
    const std::string regular = WriteFile(dir, "regular.cfg", "a b");
    ASSERT_TRUE(ReadLoggingConfigFile(regular, &text));
    EXPECT_GT(read(watch.get(), events, sizeof(events)), 0);
}

// Files whose size stat cannot tell (the kernel's own files report 0) are read to their end, and
// refused once they pass the limit, as a file growing while it is read is.
TEST(ConfigFileReaderTest, ReadsPastTheStatedSizeUpToTheLimit) {
    std::string text;
    ASSERT_TRUE(ReadLoggingConfigFile("/proc/self/cmdline", &text));
    std::string expected;
    ASSERT_TRUE(android::base::ReadFileToString("/proc/self/cmdline", &expected));
    EXPECT_EQ(text, expected);
    EXPECT_GT(text.size(), 1u);

    // Many mappings of differing protection make the map listing far longer than the limit.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kPages = 2048;
    void* area = mmap(nullptr, kPages * page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    for (size_t i = 0; i < kPages; i += 2) {
        ASSERT_EQ(mprotect(static_cast<char*>(area) + i * page, page, PROT_NONE), 0);
    }
    std::string maps;
    ASSERT_TRUE(android::base::ReadFileToString("/proc/self/maps", &maps));
    ASSERT_GT(maps.size(), kMaxLoggingConfigFileSize);
    text = "untouched";
    errno = 0;
    EXPECT_FALSE(ReadLoggingConfigFile("/proc/self/maps", &text));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(text, "untouched");
    munmap(area, kPages * page);
}

// The buffer follows the file: a short configuration does not cost the whole limit.
TEST(ConfigFileReaderTest, ReservesNoMoreThanTheFileNeeds) {
    TemporaryDir dir;
    const std::string path = WriteFile(dir, "logging.cfg", kCustomConfig);
    std::string text;
    LargestAllocation largest;
    ASSERT_TRUE(ReadLoggingConfigFile(path, &text));
    EXPECT_LT(largest.bytes(), 4096u);
    EXPECT_GE(largest.bytes(), sizeof(kCustomConfig) - 1);
}

}  // namespace
}  // namespace dovrin
}  // namespace quelt_modem

// Replaceable allocation functions that note the largest request of a thread under observation.
// Kept out of line, so that the compiler does not pair a new it inlined with this free.
__attribute__((noinline)) void* operator new(size_t size) {
    if (quelt_modem::dovrin::t_largest_allocation != nullptr &&
        size > *quelt_modem::dovrin::t_largest_allocation) {
        *quelt_modem::dovrin::t_largest_allocation = size;
    }
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, size_t /*size*/) noexcept {
    std::free(p);
}
