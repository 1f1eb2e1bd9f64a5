// applyLogMask with configuration, trace mask and metric files that are not what they should be:
// empty, huge, binary, unreadable, symbolic links, directories, FIFOs and devices. Each gets its
// status and messages, the service keeps exactly the state it may keep, nothing blocks, and the
// next good call works.
#include <FakeCollaborators.h>
#include <FakeVeskService.h>
#include <LogCapture.h>
#include <TestFiles.h>
#include <android/binder_status.h>
#include <android/log.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "DmFrames.h"
#include "LibveskserviceProxy.h"

namespace quelt_modem {
namespace dovrin {
namespace {

using ::android::sp;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using vesk_test::FakeClockManager;
using vesk_test::FakePropertyManager;
using vesk_test::FakeVeskService;
using vesk_test::FakeVeskServiceProvider;
using vesk_test::LogCapture;
using vesk_test::LogLine;
using vesk_test::Request;
using vesk_test::WriteFile;

constexpr char kTag[] = "libveskservice_proxy";
constexpr char kMaskTag[] = "dm_mask";
constexpr char kInvalidConfig[] = "Invalid Logging Config. Will not attempt to apply any log mask.";
constexpr char kParseAbort[] = "Could not properly parse files. Aborting mask change.";

constexpr char kTraceMask[] = "trace_start immediate\nSYS_BOOT 0 on\nLTE_RRC 1024 on\n";
constexpr char kMetrics[] = "group SERVING 1 0-3\nextended 0 1\ninternal 7\n";
// The first call stores log count 20; the calls under test store 7, so a stored 7 is new.
constexpr char kFirstConfig[] = "modem_logging_control 0 -n 20 -o /data/vendor/modem_logs\n";
constexpr char kConfig[] = "modem_logging_control 0 -n 7\n";
// The requests of a full run with kTraceMask and kMetrics: mode, setup, update period, trace
// selection, one metric selection, two extended selections, two symbol frames.
constexpr size_t kFullRunRequests = 9;

LogLine Info(const std::string& message) {
    return {ANDROID_LOG_INFO, kTag, message};
}
LogLine Error(const std::string& message) {
    return {ANDROID_LOG_ERROR, kTag, message};
}

// The read error of CreateConfig, as the log shows it: the line feed splits it in two.
std::vector<LogLine> ReadError(const std::string& path, int error) {
    return {Error("Could not read contents from config file: " + path + "."),
            Error(std::string(" Errorno is: ") + strerror(error))};
}

enum class Role { kConfig, kTrace, kMetric };

// What kind of bad file a case makes, in a directory of its own.
enum class Kind { kEmpty, kHuge, kBinary, kUnreadable, kSymlink, kDirectory, kFifo, kDevice };

const char* NameOf(Role role) {
    switch (role) {
        case Role::kConfig:
            return "config";
        case Role::kTrace:
            return "trace";
        case Role::kMetric:
            return "metric";
    }
    return "?";
}

const char* NameOf(Kind kind) {
    switch (kind) {
        case Kind::kEmpty:
            return "empty";
        case Kind::kHuge:
            return "huge";
        case Kind::kBinary:
            return "binary";
        case Kind::kUnreadable:
            return "unreadable";
        case Kind::kSymlink:
            return "symlink";
        case Kind::kDirectory:
            return "directory";
        case Kind::kFifo:
            return "fifo";
        case Kind::kDevice:
            return "device";
    }
    return "?";
}

// Drops, for the calling thread only, the capabilities that let root read any file, so that a
// file without read permission is refused when the suite runs as root (as CI does). False when
// the thread could not drop them.
bool DropFileReadOverride() {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    }
    return syscall(SYS_capset, &header, data) == 0;
}

class BadFilesTest : public ::testing::TestWithParam<std::tuple<Role, Kind>> {
  protected:
    BadFilesTest() { provider_.Provide(dm0_); }

    // Makes the bad file of the given kind; its content, where it has one, would be good.
    std::string MakeBad(Kind kind, const std::string& good) {
        const std::string path = std::string(dir_.path) + "/bad";
        switch (kind) {
            case Kind::kEmpty:
                return WriteFile(dir_, "bad", "");
            case Kind::kHuge: {
                // Good text padded with comment or blank lines past every limit.
                std::string text = good;
                const std::string filler = TheRole() == Role::kConfig ? "\n" : "#\n";
                while (text.size() <= 1024 * 1024) text += filler;
                return WriteFile(dir_, "bad", text);
            }
            case Kind::kBinary:
                return WriteFile(dir_, "bad",
                                 std::string("\x7f"
                                             "ELF\x02\x01\x01\x00\x00\x00\xff\xfe\x10 \n",
                                             16));
            case Kind::kUnreadable: {
                const std::string file = WriteFile(dir_, "bad", good);
                EXPECT_EQ(chmod(file.c_str(), 0), 0);
                return file;
            }
            case Kind::kSymlink:
                EXPECT_EQ(symlink(WriteFile(dir_, "target", good).c_str(), path.c_str()), 0);
                return path;
            case Kind::kDirectory:
                EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
                return path;
            case Kind::kFifo:
                EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << strerror(errno);
                return path;
            case Kind::kDevice:
                return "/dev/zero";  // endless: read whole, it never ends
        }
        return path;
    }

    Role TheRole() const { return std::get<0>(GetParam()); }
    Kind TheKind() const { return std::get<1>(GetParam()); }

    // Runs applyLogMask on a thread of its own and gives up after a while: a call that blocks
    // on the file fails the test instead of hanging it. The FIFO is then opened for writing,
    // which frees a reader stuck in open.
    ::ndk::ScopedAStatus ApplyWithin(const std::string& trace, const std::string& metric,
                                     const std::string& config, bool drop_read_override,
                                     const std::string& fifo) {
        std::promise<::ndk::ScopedAStatus> result;
        std::future<::ndk::ScopedAStatus> done = result.get_future();
        std::thread caller([&] {
            if (drop_read_override && !DropFileReadOverride()) {
                result.set_value(::ndk::ScopedAStatus(AStatus_fromStatus(STATUS_NO_INIT)));
                return;
            }
            result.set_value(proxy_->applyLogMask(trace, metric, config));
        });
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "applyLogMask blocked on the file";
            const int unblock = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (unblock >= 0) close(unblock);
        }
        caller.join();
        return done.get();
    }

    TemporaryDir dir_;
    TemporaryDir good_dir_;
    FakeClockManager clock_;
    FakePropertyManager properties_;
    FakeVeskServiceProvider provider_;
    sp<FakeVeskService> dm0_ = new FakeVeskService();
    std::shared_ptr<LibveskserviceProxy> proxy_ =
            ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock_, properties_, provider_);
};

TEST_P(BadFilesTest, StatusMessagesAndKeptState) {
    const std::string trace = WriteFile(good_dir_, "trace.mask", kTraceMask);
    const std::string metric = WriteFile(good_dir_, "metrics.metric", kMetrics);
    const std::string config = WriteFile(good_dir_, "logging.cfg", kConfig);
    // A first good call fills every member, so that what a bad call keeps can be seen.
    ASSERT_TRUE(proxy_->applyLogMask(trace, metric, WriteFile(good_dir_, "first.cfg", kFirstConfig))
                        .isOk());
    const LoggingConfig* old_config = proxy_->config();
    const DmLogMask* old_log_mask = proxy_->log_mask();
    const DmMetricMask* old_metric_mask = proxy_->metric_mask();
    dm0_->Clear();

    const bool drop = TheKind() == Kind::kUnreadable && geteuid() == 0;
    std::string bad;
    switch (TheRole()) {
        case Role::kConfig:
            bad = MakeBad(TheKind(), kConfig);
            break;
        case Role::kTrace:
            bad = MakeBad(TheKind(), kTraceMask);
            break;
        case Role::kMetric:
            bad = MakeBad(TheKind(), kMetrics);
            break;
    }
    const std::string fifo = std::string(dir_.path) + "/bad";
    LogCapture log;
    ::ndk::ScopedAStatus status = ApplyWithin(
            TheRole() == Role::kTrace ? bad : trace, TheRole() == Role::kMetric ? bad : metric,
            TheRole() == Role::kConfig ? bad : config, drop, fifo);
    if (status.getStatus() == STATUS_NO_INIT) {
        GTEST_SKIP() << "cannot drop the capability to read any file";
    }
    const std::vector<LogLine> lines = log.linesWithTag(kTag);
    const std::vector<LogLine> mask_lines = log.linesWithTag(kMaskTag);
    const std::vector<Request> requests = dm0_->Requests();

    // The mask library's one line for a file it refuses: the path and then the problem.
    auto expect_mask_line = [&](const std::string& kind, const std::string& problem) {
        ASSERT_THAT(mask_lines, SizeIs(1));
        EXPECT_EQ(mask_lines[0].priority, ANDROID_LOG_ERROR);
        const std::string prefix = "Unusable " + kind + " " + bad;
        EXPECT_EQ(mask_lines[0].message.substr(0, prefix.size()), prefix) << mask_lines[0];
        EXPECT_NE(mask_lines[0].message.find(problem), std::string::npos)
                << mask_lines[0] << " should say " << problem;
    };
    const char* problem = nullptr;
    int read_error = 0;
    switch (TheKind()) {
        case Kind::kEmpty:
        case Kind::kBinary:
            break;  // read; what the text means decides
        case Kind::kHuge:
            problem = "more than the limit of 1048576";
            read_error = EFBIG;
            break;
        case Kind::kUnreadable:
            problem = "cannot open: Permission denied";
            read_error = EACCES;
            break;
        case Kind::kSymlink:
            problem = "is a symbolic link; mask files are not read through links";
            read_error = ELOOP;
            break;
        case Kind::kDirectory:
            problem = "is a directory, not a regular file";
            read_error = EISDIR;
            break;
        case Kind::kFifo:
            problem = "is a FIFO, not a regular file";
            read_error = EINVAL;
            break;
        case Kind::kDevice:
            problem = "is a character device, not a regular file";
            read_error = EINVAL;
            break;
    }

    switch (TheRole()) {
        case Role::kConfig:
            EXPECT_EQ(status.getStatus(), STATUS_BAD_VALUE);
            EXPECT_THAT(requests, IsEmpty());
            EXPECT_EQ(proxy_->log_mask(), old_log_mask);
            EXPECT_EQ(proxy_->metric_mask(), old_metric_mask);
            if (read_error != 0) {
                // Not read: the previous configuration stays.
                const std::vector<LogLine> error = ReadError(bad, read_error);
                EXPECT_THAT(lines, ElementsAre(Info("applyLogMask"), error[0], error[1],
                                               Error(kInvalidConfig)));
                EXPECT_EQ(proxy_->config(), old_config);
            } else {
                // Read and rejected by the parser: no configuration afterwards.
                EXPECT_THAT(lines, ElementsAre(Info("applyLogMask"), Error(kInvalidConfig)));
                EXPECT_EQ(proxy_->config(), nullptr);
            }
            break;
        case Role::kTrace:
        case Role::kMetric: {
            const bool is_trace = TheRole() == Role::kTrace;
            ASSERT_NE(proxy_->config(), nullptr);
            EXPECT_EQ(proxy_->config()->log_count, 7);
            if (TheKind() == Kind::kEmpty) {
                // An empty mask file is a mask that selects nothing.
                EXPECT_TRUE(status.isOk());
                EXPECT_THAT(mask_lines, IsEmpty());
                // An empty metric file makes no metric selection request.
                EXPECT_THAT(requests, SizeIs(kFullRunRequests - (is_trace ? 0 : 1)));
                EXPECT_NE(proxy_->log_mask(), nullptr);
                EXPECT_NE(proxy_->metric_mask(), nullptr);
                break;
            }
            EXPECT_EQ(status.getStatus(), STATUS_BAD_VALUE);
            // The masks are read once the modem is in the DMD logging mode: it got the mode
            // command and the logging-setup frame, and no selection.
            ASSERT_THAT(requests, SizeIs(2));
            EXPECT_EQ(requests[0].a, 0);
            EXPECT_EQ(requests[0].b, 0);
            EXPECT_EQ(requests[0].bytes, DmdModeCommand(2));
            EXPECT_EQ(requests[1].b, 1);
            EXPECT_EQ(requests[1].bytes, LoggingSetupFrame(LoggingSetupModeWord(-1)));
            if (problem != nullptr) {
                expect_mask_line(is_trace ? "trace mask file" : "metric file", problem);
            } else {
                ASSERT_THAT(mask_lines, SizeIs(1));  // a binary file breaks the text rules
                EXPECT_EQ(mask_lines[0].priority, ANDROID_LOG_ERROR);
            }
            if (is_trace) {
                EXPECT_THAT(lines, ElementsAre(Info("applyLogMask"),
                                               Error("Failed to parse log mask file: " + bad),
                                               Error(kParseAbort)));
                EXPECT_EQ(proxy_->log_mask(), nullptr);
                EXPECT_EQ(proxy_->metric_mask(), old_metric_mask);  // not read at all
            } else {
                EXPECT_THAT(lines, ElementsAre(Info("applyLogMask"),
                                               Error("Failed to parse metric file: " + bad),
                                               Error(kParseAbort)));
                EXPECT_NE(proxy_->log_mask(), nullptr);
                EXPECT_NE(proxy_->log_mask(), old_log_mask);
                EXPECT_EQ(proxy_->metric_mask(), nullptr);
            }
            break;
        }
    }

    // Nothing is stuck: the same call with good files works again.
    dm0_->Clear();
    EXPECT_TRUE(proxy_->applyLogMask(trace, metric, config).isOk());
    EXPECT_THAT(dm0_->Requests(), SizeIs(kFullRunRequests));
}

INSTANTIATE_TEST_SUITE_P(
        AllRolesAndKinds, BadFilesTest,
        ::testing::Combine(::testing::Values(Role::kConfig, Role::kTrace, Role::kMetric),
                           ::testing::Values(Kind::kEmpty, Kind::kHuge, Kind::kBinary,
                                             Kind::kUnreadable, Kind::kSymlink, Kind::kDirectory,
                                             Kind::kFifo, Kind::kDevice)),
        [](const ::testing::TestParamInfo<std::tuple<Role, Kind>>& info) {
            return std::string(NameOf(std::get<0>(info.param))) + "_" +
                   NameOf(std::get<1>(info.param));
        });

// A configuration file that is large but within the limit is read whole; one byte past the
// limit is refused before it is read.
TEST(ConfigFileSizeTest, LimitIsSixtyFourKibibytes) {
    TemporaryDir dir;
    FakeClockManager clock;
    FakePropertyManager properties;
    FakeVeskServiceProvider provider;
    auto proxy = ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock, properties, provider);
    const std::string line = "modem_logging_control 0 -n 5";
    std::string text = line + std::string(64 * 1024 - line.size(), '\n');
    ASSERT_EQ(text.size(), 64u * 1024u);
    EXPECT_TRUE(proxy->CreateConfig(WriteFile(dir, "limit.cfg", text)));
    ASSERT_NE(proxy->config(), nullptr);
    EXPECT_EQ(proxy->config()->log_count, 5);

    const LoggingConfig* kept = proxy->config();
    LogCapture log;
    const std::string over = WriteFile(dir, "over.cfg", text + "\n");
    EXPECT_FALSE(proxy->CreateConfig(over));  // one byte more
    EXPECT_EQ(proxy->config(), kept);
    EXPECT_EQ(log.linesWithTag(kTag), ReadError(over, EFBIG));
}

}  // namespace
}  // namespace dovrin
}  // namespace quelt_modem
