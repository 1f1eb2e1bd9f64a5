// vesk-logctl run in-process: its command line, the statuses it names and its exit codes, against
// the real control service that registering "dm0" starts, and against a stand-in service that
// answers with chosen statuses.
#include <FakeVeskService.h>
#include <Hex.h>
#include <Isolated.h>
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/BnLibveskserviceProxy.h>
#include <android-base/file.h>
#include <android-base/properties.h>
#include <android/binder_manager.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/BinderServiceManager.h>
#include <host/HidlServiceManager.h>
#include <libveskservice.h>
#include <unistd.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VeskLogctl.h"

namespace {

using ::aidl::com::zorvex::quelt::modem::logmasklibrary::BnLibveskserviceProxy;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using vesk_logctl::VeskLogctlMain;
using vesk_test::Hex;

struct Result {
    int exit;
    std::string out;
    std::string err;
};

Result Logctl(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"vesk-logctl"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    const int exit = VeskLogctlMain(static_cast<int>(words.size()), argv.data(), out, err);
    return {exit, out.str(), err.str()};
}

std::string Sample(const std::string& name) {
    return std::string(VESK_SAMPLES_DIR) + "/" + name;
}

// --- The daemon's side: "dm0" with a handler that records what the modem would get. ---------

using vesk_test::Request;  // a request as the daemon's handler received it

const VESK_ServiceFunctions kDaemon = {vesk_test::RecordDaemonRequest};

std::vector<Request> TakeRequests() {
    return vesk_test::DaemonRequests::Get().Take();
}

// --- A stand-in of the control service that answers with a chosen status. -------------------

class ScriptedControlService : public BnLibveskserviceProxy {
  public:
    using Answer = std::function<::ndk::ScopedAStatus()>;
    explicit ScriptedControlService(Answer answer) : answer_(std::move(answer)) {}

    ::ndk::ScopedAStatus startModemLogging() override { return Record({"start"}); }
    ::ndk::ScopedAStatus stopModemLogging() override { return Record({"stop"}); }
    ::ndk::ScopedAStatus applyLogMask(const std::string& mask, const std::string& metric,
                                      const std::string& config) override {
        return Record({"apply", mask, metric, config});
    }
    ::ndk::ScopedAStatus dumpLogBuffer(const std::string& text) override {
        return Record({"dump", text});
    }

    std::vector<std::vector<std::string>> calls;

  private:
    ::ndk::ScopedAStatus Record(std::vector<std::string> call) {
        calls.push_back(std::move(call));
        return answer_();
    }
    Answer answer_;
};

class PublishedScriptedService {
  public:
    explicit PublishedScriptedService(ScriptedControlService::Answer answer)
        : service(::ndk::SharedRefBase::make<ScriptedControlService>(std::move(answer))) {}
    ~PublishedScriptedService() { host::ResetBinderServiceManager(); }
    void Publish() {
        ASSERT_EQ(AServiceManager_addService(service->asBinder().get(),
                                             vesk_logctl::kControlServiceName),
                  EX_NONE);
    }
    std::shared_ptr<ScriptedControlService> service;
};

::ndk::ScopedAStatus Ok() {
    return ::ndk::ScopedAStatus::ok();
}

// --- The command line. ------------------------------------------------------------------------

TEST(VeskLogctlTest, BadUsageExitsTwoAndCallsNothing) {
    // Nothing is published: a command line taken as valid would fail on the lookup, with 1.
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    const Case cases[] = {
            {{}, "no command given"},
            {{"restart"}, "unknown command \"restart\""},
            {{"start", "now"}, "usage: vesk-logctl start"},
            {{"stop", "now"}, "usage: vesk-logctl stop"},
            {{"apply", "a.mask", "b.metric"}, "usage: vesk-logctl apply MASK METRIC CONFIG"},
            {{"apply", "a.mask", "b.metric", "c.cfg", "d"},
             "usage: vesk-logctl apply MASK METRIC CONFIG"},
            {{"dump"}, "usage: vesk-logctl dump TEXT"},
            {{"dump", "a", "b"}, "usage: vesk-logctl dump TEXT"},
            {{"dump", "-x"}, "unknown option -x"},
            {{"--verbose", "start"}, "unknown option --verbose"},
            {{"start", "--timeout"}, "--timeout needs a number of seconds"},
            {{"--timeout", "-1", "start"}, "--timeout: \"-1\" is not a whole number"},
            {{"--timeout=2.5", "start"}, "--timeout: \"2.5\" is not a whole number"},
            {{"--timeout=", "start"}, "--timeout: \"\" is not a whole number"},
            {{"--timeout", "86401", "start"},
             "--timeout: \"86401\" is not a whole number of seconds from 0 to 86400"},
            {{"--timeout", "99999999999999999999", "start"},
             "--timeout: \"99999999999999999999\" is not a whole number of seconds from 0 to "
             "86400"},
            // The words echoed reach the terminal escaped.
            {{"st\x1b[2Jart"}, "unknown command \"st\\x1b[2Jart\"\n"},
            {{"--timeout", "1\r\xff", "start"}, "--timeout: \"1\\r\\xff\" is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = Logctl(c.args);
        EXPECT_EQ(r.exit, 2);
        EXPECT_THAT(r.out, IsEmpty());
        EXPECT_THAT(r.err, StartsWith("vesk-logctl: " + c.problem));
        EXPECT_THAT(r.err, HasSubstr("Try 'vesk-logctl --help'"));
    }
}

TEST(VeskLogctlTest, HelpAndVersionGoToStandardOutput) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--help"}, {"-h"}, {"apply", "--help"}, {"--timeout", "3", "--help"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Result r = Logctl(args);
        EXPECT_EQ(r.exit, 0);
        EXPECT_THAT(r.err, IsEmpty());
        EXPECT_THAT(r.out, StartsWith("Usage: vesk-logctl [--timeout SECONDS] COMMAND"));
        for (const char* command : {"  start", "  stop", "  apply MASK METRIC CONFIG",
                                    "  dump TEXT", "--timeout SECONDS", "Exit status:"}) {
            EXPECT_THAT(r.out, HasSubstr(command));
        }
    }
    const Result version = Logctl({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_THAT(version.err, IsEmpty());
    EXPECT_THAT(version.out, StartsWith("vesk-logctl "));
    EXPECT_THAT(version.out, HasSubstr("ILibveskserviceProxy version 1"));
}

TEST(VeskLogctlTest, AMissingServiceIsReportedWhenTheWaitEnds) {
    for (const char* timeout : {"0", "1"}) {
        SCOPED_TRACE(timeout);
        const Result r = Logctl({"--timeout", timeout, "start"});
        EXPECT_EQ(r.exit, 1);
        EXPECT_THAT(r.out, IsEmpty());
        // The host build cannot reach another process, and says where to drive a daemon.
        EXPECT_EQ(r.err,
                  std::string("vesk-logctl: the service "
                              "\"com.zorvex.quelt.modem.logmasklibrary."
                              "ILibveskserviceProxy/default\" was not found within ") +
                          timeout +
                          " s\n"
                          "vesk-logctl: this host build has no transport between processes, so "
                          "vesk-logctl\n"
                          "cannot reach a daemon's service here; to drive a daemon on the host, "
                          "run it under\n"
                          "vesk-host --daemon PROGRAM SCENARIO\n");
    }
}

TEST(VeskLogctlTest, WaitsForTheServiceToBePublished) {
    PublishedScriptedService published(Ok);
    std::thread daemon([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        published.Publish();
    });
    const Result r = Logctl({"--timeout", "60", "dump", "late"});
    daemon.join();
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "dumpLogBuffer: OK\n");
    EXPECT_EQ(published.service->calls, (std::vector<std::vector<std::string>>{{"dump", "late"}}));
}

TEST(VeskLogctlTest, ABinderOfAnotherInterfaceIsNotCalled) {
    AIBinder_Class* other = AIBinder_Class_define(
            "some.other.IInterface", [](void* args) { return args; }, [](void*) {});
    ::ndk::SpAIBinder binder(AIBinder_new(other, nullptr));
    ASSERT_EQ(AServiceManager_addService(binder.get(), vesk_logctl::kControlServiceName), EX_NONE);
    const Result r = Logctl({"--timeout", "0", "start"});
    host::ResetBinderServiceManager();
    EXPECT_EQ(r.exit, 1);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_EQ(r.err,
              "vesk-logctl: the service "
              "\"com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default\" is "
              "published, but not as an ILibveskserviceProxy\n");
}

// --- Each command against a service that answers as told. ------------------------------------

TEST(VeskLogctlTest, EachCommandMakesItsCallAndReportsItsStatus) {
    TemporaryDir dir;
    ASSERT_EQ(chdir(dir.path), 0);
    struct Case {
        std::vector<std::string> args;
        std::function<::ndk::ScopedAStatus()> answer;
        std::vector<std::string> call;  // what the service received
        int exit;
        std::string out;
        std::string err;
    };
    const std::string here = dir.path;
    const Case cases[] = {
            {{"start"}, Ok, {"start"}, 0, "startModemLogging: OK\n", ""},
            {{"--timeout", "0", "stop"}, Ok, {"stop"}, 0, "stopModemLogging: OK\n", ""},
            {{"dump", "--", "-x y"}, Ok, {"dump", "-x y"}, 0, "dumpLogBuffer: OK\n", ""},
            {{"dump", ""}, Ok, {"dump", ""}, 0, "dumpLogBuffer: OK\n", ""},
            // Relative paths are the caller's: the daemon runs elsewhere.
            {{"apply", "a.mask", "sub/b.metric", "/etc/c.cfg"},
             Ok,
             {"apply", here + "/a.mask", here + "/sub/b.metric", "/etc/c.cfg"},
             0,
             "applyLogMask: OK\n",
             ""},
            {{"apply", "", "/m", "./c.cfg"},
             Ok,
             {"apply", "", "/m", here + "/./c.cfg"},
             0,
             "applyLogMask: OK\n",
             ""},
            // The three failures of applyLogMask, with what they mean.
            {{"apply", "/a", "/b", "/c"},
             [] { return ::ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE); },
             {"apply", "/a", "/b", "/c"},
             1,
             "",
             "vesk-logctl: applyLogMask: BAD_VALUE (-22): the configuration file or a mask file "
             "was refused\n"},
            {{"apply", "/a", "/b", "/c"},
             [] { return ::ndk::ScopedAStatus::fromStatus(STATUS_PERMISSION_DENIED); },
             {"apply", "/a", "/b", "/c"},
             1,
             "",
             "vesk-logctl: applyLogMask: PERMISSION_DENIED (-1): the update-period frame did not "
             "reach \"dm0\"\n"},
            {{"apply", "/a", "/b", "/c"},
             [] { return ::ndk::ScopedAStatus::fromStatus(STATUS_UNKNOWN_ERROR); },
             {"apply", "/a", "/b", "/c"},
             1,
             "",
             "vesk-logctl: applyLogMask: UNKNOWN_ERROR (-2147483648): no \"dm0\" service, or the "
             "DMD set-up or the trace selection did not reach it\n"},
            // Other statuses a call can end with, named but not explained.
            {{"apply", "/a", "/b", "/c"},
             [] { return ::ndk::ScopedAStatus::fromStatus(STATUS_DEAD_OBJECT); },
             {"apply", "/a", "/b", "/c"},
             1,
             "",
             "vesk-logctl: applyLogMask: DEAD_OBJECT (-32)\n"},
            {{"start"},
             [] { return ::ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE); },
             {"start"},
             1,
             "",
             "vesk-logctl: startModemLogging: BAD_VALUE (-22)\n"},
            {{"stop"},
             [] { return ::ndk::ScopedAStatus::fromStatus(STATUS_FAILED_TRANSACTION); },
             {"stop"},
             1,
             "",
             "vesk-logctl: stopModemLogging: FAILED_TRANSACTION (-2147483646)\n"},
            {{"stop"},
             [] {
                 return ::ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_SECURITY,
                                                                           "not allowed");
             },
             {"stop"},
             1,
             "",
             "vesk-logctl: stopModemLogging: EX_SECURITY (exception -1): not allowed\n"},
            {{"dump", "t"},
             [] { return ::ndk::ScopedAStatus::fromServiceSpecificError(7); },
             {"dump", "t"},
             1,
             "",
             "vesk-logctl: dumpLogBuffer: EX_SERVICE_SPECIFIC (exception -8), error 7\n"},
            // What the service says is shown escaped, whatever it holds.
            {{"stop"},
             [] {
                 return ::ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_STATE,
                                                                           "busy\r\n\x1b[1m\xfe");
             },
             {"stop"},
             1,
             "",
             "vesk-logctl: stopModemLogging: EX_ILLEGAL_STATE (exception -5): "
             "busy\\r\\n\\x1b[1m\\xfe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        PublishedScriptedService published(c.answer);
        published.Publish();
        const Result r = Logctl(c.args);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(published.service->calls, (std::vector<std::vector<std::string>>{c.call}));
    }
    ASSERT_EQ(chdir("/"), 0);
}

// --- The real control service, started by registering "dm0". ---------------------------------

Request Frame(const std::string& hex) {
    return {0, 1, Hex(hex)};
}

TEST(VeskLogctlTest, DrivesTheControlServiceThatDm0Starts) {
    vesk_test::RunIsolated([] {
        ASSERT_NE(registerService("dm0", &kDaemon), nullptr);
        const Request mode_logging = {0, 0, Hex("02 00 00 00")};
        struct Step {
            std::vector<std::string> args;
            std::string out;
            std::vector<Request> requests;  // what the modem receives, in order
            bool only_first_requests;       // more follow that this suite does not spell out
            std::map<std::string, std::string> properties;  // as they stand after the step
        };
        const Step steps[] = {
                {{"apply", Sample("trace.mask"), Sample("metrics.metric"), Sample("custom-mask.cfg")},
                 "applyLogMask: OK\n",
                 {mode_logging, Frame("7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 FF 76 65 5A 7E"),
                  Frame("7F 10 00 00 0D 00 00 00 A0 00 06 00 00 00 00 05 00 7E")},
                 true,
                 {}},
                {{"start"},
                 "startModemLogging: OK\n",
                 {Frame("7F 0F 00 00 0C 00 00 00 A0 00 50 00 00 00 00 01 7E"),
                  Frame("7F 0E 00 00 0B 00 00 00 A0 00 70 00 00 00 00 7E")},
                 false,
                 {{"vendor.sys.modem.logging.status", "true"},
                  {"vendor.sys.modem.logging.log_count", "10"},
                  {"vendor.sys.modem.logging.log_path", "/data/vendor/modem_logs"}}},
                {{"dump", "anything"}, "dumpLogBuffer: OK\n", {}, false, {}},
                {{"apply", "/no/such.mask", "/no/such.metric", Sample("vendor-default.cfg")},
                 "applyLogMask: OK\n",
                 {mode_logging,
                  Frame("7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 02 76 65 5A 7E")},
                 false,
                 {}},
                {{"stop"},
                 "stopModemLogging: OK\n",
                 {{1, 0, Hex("7F 0A 00 00 07 00 00 00 A0 00 02 7E")}, {0, 0, Hex("01 00 00 00")}},
                 false,
                 {{"vendor.sys.modem.logging.status", "false"},
                  {"vendor.sys.modem.logging.log_count", "10"}}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(::testing::PrintToString(step.args));
            const Result r = Logctl(step.args);
            EXPECT_EQ(r.exit, 0);
            EXPECT_EQ(r.out, step.out);
            EXPECT_THAT(r.err, IsEmpty());
            std::vector<Request> requests = TakeRequests();
            if (step.only_first_requests && requests.size() > step.requests.size()) {
                requests.resize(step.requests.size());
            }
            EXPECT_EQ(requests, step.requests);
            for (const auto& [name, value] : step.properties) {
                EXPECT_EQ(android::base::GetProperty(name, ""), value) << name;
            }
        }
    });
}

// A refused configuration reaches no modem; a refused mask file is read once the modem is in the
// DMD logging mode, after the mode command and the logging-setup frame.
TEST(VeskLogctlTest, RefusedFilesAreReportedAndStopTheCall) {
    vesk_test::RunIsolated([] {
        TemporaryDir dir;
        ASSERT_NE(registerService("dm0", &kDaemon), nullptr);
        const std::string bad_value =
                "vesk-logctl: applyLogMask: BAD_VALUE (-22): the configuration file or a mask "
                "file was refused\n";
        const std::vector<Request> dmd_setup = {
                {0, 0, Hex("02 00 00 00")},
                Frame("7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 FF 76 65 5A 7E")};
        struct Case {
            const char* what;
            std::vector<std::string> args;
            bool mask_file;  // the configuration is good: the DMD set-up went out
        };
        const Case cases[] = {
                {"no configuration file",
                 {Sample("trace.mask"), Sample("metrics.metric"),
                  std::string(dir.path) + "/none.cfg"},
                 false},
                {"a configuration the parser rejects",
                 {Sample("trace.mask"), Sample("metrics.metric"), Sample("broken.cfg")},
                 false},
                {"an empty configuration path",
                 {Sample("trace.mask"), Sample("metrics.metric"), ""},
                 false},
                {"no trace mask file",
                 {std::string(dir.path) + "/none.mask", Sample("metrics.metric"),
                  Sample("custom-mask.cfg")},
                 true},
                {"no metric file",
                 {Sample("trace.mask"), std::string(dir.path) + "/none.metric",
                  Sample("custom-mask.cfg")},
                 true},
                {"the files swapped",
                 {Sample("metrics.metric"), Sample("trace.mask"), Sample("custom-mask.cfg")},
                 true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<std::string> args = {"apply"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const Result r = Logctl(args);
            EXPECT_EQ(r.exit, 1);
            EXPECT_THAT(r.out, IsEmpty());
            EXPECT_EQ(r.err, bad_value);
            EXPECT_EQ(TakeRequests(), c.mask_file ? dmd_setup : std::vector<Request>());
        }
    });
}

TEST(VeskLogctlTest, WithoutDm0OnlyApplyReportsAFailure) {
    vesk_test::RunIsolated([] {
        // A manifest without "dm0": its publication is refused, the control service still starts.
        host::DeclareHidlInstances(
                ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService::descriptor,
                {});
        EXPECT_EQ(registerService("dm0", &kDaemon), nullptr);
        const Result apply = Logctl({"apply", Sample("trace.mask"), Sample("metrics.metric"),
                                     Sample("custom-mask.cfg")});
        EXPECT_EQ(apply.exit, 1);
        EXPECT_THAT(apply.out, IsEmpty());
        EXPECT_EQ(apply.err,
                  "vesk-logctl: applyLogMask: UNKNOWN_ERROR (-2147483648): no \"dm0\" service, or "
                  "the DMD set-up or the trace selection did not reach it\n");
        // Start reports OK whatever happened; the device log says that nothing was sent.
        const Result start = Logctl({"start"});
        EXPECT_EQ(start.exit, 0);
        EXPECT_EQ(start.out, "startModemLogging: OK\n");
        EXPECT_THAT(TakeRequests(), IsEmpty());
        EXPECT_EQ(android::base::GetProperty("vendor.sys.modem.logging.status", ""), "");
    });
}

}  // namespace
