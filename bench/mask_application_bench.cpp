// Mask application: applyLogMask end to end against an in-process "dm0", beside reading and
// parsing the same files alone and beside building and sending the requests alone, for files
// of 1x, 10x and 100x a base size (the 100x files hold thousands of entries), for both files at
// their 1 MiB limit and for the sample files.
#define LOG_TAG "mask_application_bench"

#include <DmLogMask.h>
#include <DmMetricMask.h>
#include <FakeCollaborators.h>
#include <LibveskserviceProxy.h>
#include <LoggingConfig.h>
#include <android-base/file.h>
#include <android-base/logging.h>
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "CountingAllocator.h"
#include "MaskFileGenerators.h"
#include "VeskService.h"

namespace {

using quelt_modem::VeskService;
using quelt_modem::dovrin::DmLogMask;
using quelt_modem::dovrin::DmMetricMask;
using quelt_modem::dovrin::LibveskserviceProxy;
using quelt_modem::dovrin::LoggingConfig;
using vesk_bench::AllocationsPerIteration;

constexpr int64_t kScales[] = {1, 10, 100};

// The base (1x) file: 154 trace groups; 10 metric groups of 32 metrics each and 150 extended
// and 150 internal extended metrics. At 100x they reach the formats' limits: every trace
// identifier 0 to 15399 once, 1000 of the at most 1024 metric groups.
constexpr int kTraceGroupsPerScale = 154;
constexpr int kMetricGroupsPerScale = 10;
constexpr int kMetricsPerGroup = 32;
constexpr int kExtendedPerScale = 150;
constexpr int kIdsPerLine = 50;

std::string TraceMaskText(int scale) {
    std::string text = "# generated trace mask, scale " + std::to_string(scale) + "\n";
    text += "trace_start immediate\n";
    const int step = 100 / scale;  // spreads the identifiers over 0 to 15399 at every scale
    char line[96];
    for (int i = 0; i < kTraceGroupsPerScale * scale; ++i) {
        std::snprintf(line, sizeof(line), "TRACE_GROUP_%05d  %d  %s\n", i, i * step,
                      i % 4 == 3 ? "off" : "on");
        text += line;
    }
    return text;
}

std::string IdLines(const char* keyword, int count, int step) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i % kIdsPerLine == 0) text += (i == 0 ? "" : "\n") + std::string(keyword);
        text += " " + std::to_string(i * step);
    }
    return text + "\n";
}

std::string MetricText(int scale) {
    std::string text = "# generated metric file, scale " + std::to_string(scale) + "\n";
    for (int i = 0; i < kMetricGroupsPerScale * scale; ++i) {
        text += "group METRIC_GROUP_" + std::to_string(i) + " " + std::to_string(i * 64);
        // Distinct within the group: 128 apart, shifted by the group's number.
        for (int k = 0; k < kMetricsPerGroup; ++k) text += " " + std::to_string(i % 128 + k * 128);
        text += "\n";
    }
    const int step = 100 / scale;
    text += IdLines("extended", kExtendedPerScale * scale, step);
    text += IdLines("internal", kExtendedPerScale * scale, step);
    return text;
}

constexpr char kConfigText[] =
        "vesk_logging start -n 10 -o /data/vendor/modem_logs --enable_exmetric "
        "--enable_exmetric_internal\n";

// The generated files, in the scratch directory.
class MaskFiles {
  public:
    static const MaskFiles& Get() {
        static MaskFiles files;
        return files;
    }

    const std::string& trace(int64_t scale) const { return traces_.at(scale); }
    const std::string& metric(int64_t scale) const { return metrics_.at(scale); }
    const std::string& config() const { return config_; }

  private:
    MaskFiles() {
        const vesk_bench::ScratchDir& dir = vesk_bench::ScratchDir::Get();
        for (int64_t scale : kScales) {
            traces_[scale] = dir.Write("trace_" + std::to_string(scale) + ".mask",
                                       TraceMaskText(static_cast<int>(scale)));
            metrics_[scale] = dir.Write("metrics_" + std::to_string(scale) + ".metric",
                                        MetricText(static_cast<int>(scale)));
        }
        config_ = dir.Write("logging.cfg", kConfigText);
    }

    std::map<int64_t, std::string> traces_;
    std::map<int64_t, std::string> metrics_;
    std::string config_;
};

uint64_t FileSize(const std::string& path) {
    return std::filesystem::file_size(path);
}

// The daemon behind "dm0": counts what reaches it.
uint64_t g_requests = 0;
uint64_t g_request_bytes = 0;

int32_t CountingHandler(int32_t, int32_t, const uint8_t*, uint32_t size) {
    ++g_requests;
    g_request_bytes += size;
    return 0;
}

const VESK_ServiceFunctions kDm0Table = {CountingHandler};

// A control service with fake clock and properties whose "dm0" is the bridge's own servant,
// made as the registry makes it (not published), calling the counting handler.
class ControlService {
  public:
    ControlService() : dm0_(VeskService::makeInstance("dm0", &kDm0Table)) {
        provider_.Provide(dm0_->servant());
        proxy_ = ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock_, properties_, provider_);
    }
    ~ControlService() {
        proxy_.reset();
        delete dm0_;
    }
    LibveskserviceProxy& proxy() { return *proxy_; }

  private:
    vesk_test::FakeClockManager clock_;
    vesk_test::FakePropertyManager properties_;
    vesk_test::FakeVeskServiceProvider provider_;
    VeskService* dm0_;
    std::shared_ptr<LibveskserviceProxy> proxy_;
};

// Reports the requests and bytes that reached "dm0" during the loop, per iteration.
class RequestCounters {
  public:
    explicit RequestCounters(benchmark::State& state)
        : state_(state), requests_(g_requests), bytes_(g_request_bytes) {}
    ~RequestCounters() {
        state_.counters["requests/iter"] = benchmark::Counter(
                static_cast<double>(g_requests - requests_), benchmark::Counter::kAvgIterations);
        state_.counters["sent_bytes/iter"] = benchmark::Counter(
                static_cast<double>(g_request_bytes - bytes_), benchmark::Counter::kAvgIterations);
    }

  private:
    benchmark::State& state_;
    const uint64_t requests_;
    const uint64_t bytes_;
};

void SetFileCounters(benchmark::State& state, uint64_t bytes) {
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetComplexityN(static_cast<int64_t>(bytes));
}

// ---- End to end -----------------------------------------------------------------------------

// applyLogMask on the given files, with the requests and allocations per call as counters.
void RunApplyLogMask(benchmark::State& state, const std::string& trace, const std::string& metric,
                     const std::string& config) {
    ControlService service;
    {
        RequestCounters requests(state);
        AllocationsPerIteration allocations(state);
        for (auto _ : state) {
            ::ndk::ScopedAStatus status = service.proxy().applyLogMask(trace, metric, config);
            if (!status.isOk()) {
                state.SkipWithError("applyLogMask failed");
                break;
            }
        }
    }
    SetFileCounters(state, FileSize(trace) + FileSize(metric) + FileSize(config));
}

void BM_ApplyLogMask(benchmark::State& state) {
    const MaskFiles& files = MaskFiles::Get();
    RunApplyLogMask(state, files.trace(state.range(0)), files.metric(state.range(0)),
                    files.config());
}
BENCHMARK(BM_ApplyLogMask)->ArgName("scale")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Both files at the 1 MiB limit: every trace identifier with comment lines up to the limit,
// and 1024 metric groups of some 200 metrics each.
void BM_ApplyLogMask_AtLimits(benchmark::State& state) {
    RunApplyLogMask(state, vesk_bench::TraceMaskAtLimitPath(), vesk_bench::MetricFileAtLimitPath(),
                    MaskFiles::Get().config());
}
BENCHMARK(BM_ApplyLogMask_AtLimits)->Unit(benchmark::kMicrosecond);

// Both files at the 1 MiB limit, the metric file listing every extended and internal extended
// metric beside its groups: the 1 MiB trace mask above and 963 groups that share the rest.
void BM_ApplyLogMask_AtLimitsWithExtendedLists(benchmark::State& state) {
    RunApplyLogMask(state, vesk_bench::TraceMaskAtLimitPath(),
                    vesk_bench::MetricFileWithExtendedListsAtLimitPath(), MaskFiles::Get().config());
}
BENCHMARK(BM_ApplyLogMask_AtLimitsWithExtendedLists)->Unit(benchmark::kMicrosecond);

// The sample files that come with the project.
void BM_ApplyLogMask_Samples(benchmark::State& state) {
    const std::string samples = VESK_SAMPLES_DIR;
    RunApplyLogMask(state, samples + "/trace.mask", samples + "/metrics.metric",
                    samples + "/custom-mask.cfg");
}
BENCHMARK(BM_ApplyLogMask_Samples)->Unit(benchmark::kMicrosecond);

// applyLogMask's own steps in its order, on one service, timed phase by phase inside each
// iteration: where the time of one application goes, with the caches as the application
// leaves them (building the requests right after parsing finds less in cache than building
// them again and again from the same masks, as BM_BuildAndSendRequests does).
void BM_ApplyLogMask_Phases(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const MaskFiles& files = MaskFiles::Get();
    const std::string trace = files.trace(state.range(0));
    const std::string metric = files.metric(state.range(0));
    ControlService service;
    LibveskserviceProxy& proxy = service.proxy();
    Clock::duration prepare{}, parse{}, send{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        bool ok = proxy.CreateConfig(files.config()) && proxy.GetVeskService() && proxy.SetupDMD();
        const Clock::time_point prepared = Clock::now();
        ok = ok && proxy.CreateTraceMask(trace) && proxy.CreateMetricMask(metric);
        const Clock::time_point parsed = Clock::now();
        ok = ok && proxy.RequestUpdatePeriod() && proxy.RequestTraceSelections() &&
             proxy.RequestMetricsSelection();
        const Clock::time_point sent = Clock::now();
        if (!ok) {
            state.SkipWithError("a step failed");
            break;
        }
        prepare += prepared - start;
        parse += parsed - prepared;
        send += sent - parsed;
    }
    auto perIteration = [&](Clock::duration d) {
        return benchmark::Counter(std::chrono::duration<double, std::micro>(d).count(),
                                  benchmark::Counter::kAvgIterations);
    };
    state.counters["config_us"] = perIteration(prepare);
    state.counters["parse_us"] = perIteration(parse);
    state.counters["send_us"] = perIteration(send);
    const double total = std::chrono::duration<double>(prepare + parse + send).count();
    state.counters["send_share_%"] =
            total > 0 ? 100.0 * std::chrono::duration<double>(send).count() / total : 0.0;
}
BENCHMARK(BM_ApplyLogMask_Phases)
        ->ArgName("scale")
        ->Arg(1)
        ->Arg(10)
        ->Arg(100)
        ->Unit(benchmark::kMicrosecond);

// ---- The parts: reading and parsing alone, building and sending alone ----------------------

// What applyLogMask reads and parses: the configuration, the trace mask and the metric file.
// The results replace the previous ones, as they replace the service's members: the old masks
// go only once the new ones are built.
void BM_ReadAndParseFiles(benchmark::State& state) {
    const MaskFiles& files = MaskFiles::Get();
    const std::string trace = files.trace(state.range(0));
    const std::string metric = files.metric(state.range(0));
    const std::string config = files.config();
    std::unique_ptr<LoggingConfig> parsed_config;
    std::unique_ptr<DmLogMask> log_mask;
    std::unique_ptr<DmMetricMask> metric_mask;
    {
        AllocationsPerIteration allocations(state);
        for (auto _ : state) {
            std::string text;
            if (!android::base::ReadFileToString(config, &text, /*follow_symlinks=*/false)) {
                state.SkipWithError("config not read");
                break;
            }
            parsed_config = LoggingConfig::Create(std::string_view(text.c_str()));
            log_mask = DmLogMask::tryCreate(trace.c_str(), nullptr);
            metric_mask = DmMetricMask::tryCreate(metric.c_str());
            if (parsed_config == nullptr || log_mask == nullptr || metric_mask == nullptr) {
                state.SkipWithError("a file did not parse");
                break;
            }
            benchmark::DoNotOptimize(log_mask.get());
            benchmark::DoNotOptimize(metric_mask.get());
        }
    }
    SetFileCounters(state, FileSize(trace) + FileSize(metric) + FileSize(config));
}
BENCHMARK(BM_ReadAndParseFiles)
        ->ArgName("scale")
        ->Arg(1)
        ->Arg(10)
        ->Arg(100)
        ->Unit(benchmark::kMicrosecond);

// The sending half of applyLogMask on masks loaded once: the DMD mode command and setup frame,
// the update period, the trace selection, the metric selections, the two extended selections
// and the two symbol frames, each built and sent through "dm0".
void BM_BuildAndSendRequests(benchmark::State& state) {
    const MaskFiles& files = MaskFiles::Get();
    ControlService service;
    LibveskserviceProxy& proxy = service.proxy();
    if (!proxy.CreateConfig(files.config()) || !proxy.GetVeskService() ||
        !proxy.CreateTraceMask(files.trace(state.range(0))) ||
        !proxy.CreateMetricMask(files.metric(state.range(0)))) {
        state.SkipWithError("masks not loaded");
        return;
    }
    RequestCounters requests(state);
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        bool sent = proxy.SetupDMD() && proxy.RequestUpdatePeriod() &&
                    proxy.RequestTraceSelections() && proxy.RequestMetricsSelection();
        if (!sent) {
            state.SkipWithError("a request was refused");
            break;
        }
    }
}
BENCHMARK(BM_BuildAndSendRequests)
        ->ArgName("scale")
        ->Arg(1)
        ->Arg(10)
        ->Arg(100)
        ->Unit(benchmark::kMicrosecond);

// ---- Parsing cost against file size ------------------------------------------------------

void BM_ParseTraceMask(benchmark::State& state) {
    const std::string path = MaskFiles::Get().trace(state.range(0));
    for (auto _ : state) {
        auto mask = DmLogMask::tryCreate(path.c_str(), nullptr);
        if (mask == nullptr) {
            state.SkipWithError("trace mask did not parse");
            break;
        }
        benchmark::DoNotOptimize(mask.get());
    }
    SetFileCounters(state, FileSize(path));
}
BENCHMARK(BM_ParseTraceMask)
        ->ArgName("scale")
        ->Arg(1)
        ->Arg(10)
        ->Arg(100)
        ->Unit(benchmark::kMicrosecond)
        ->Complexity(benchmark::oN);

void BM_ParseMetricMask(benchmark::State& state) {
    const std::string path = MaskFiles::Get().metric(state.range(0));
    for (auto _ : state) {
        auto mask = DmMetricMask::tryCreate(path.c_str());
        if (mask == nullptr) {
            state.SkipWithError("metric file did not parse");
            break;
        }
        benchmark::DoNotOptimize(mask.get());
    }
    SetFileCounters(state, FileSize(path));
}
BENCHMARK(BM_ParseMetricMask)
        ->ArgName("scale")
        ->Arg(1)
        ->Arg(10)
        ->Arg(100)
        ->Unit(benchmark::kMicrosecond)
        ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    // The service's INFO lines are formatted as on a device but go nowhere, so that the report
    // stays readable; ERROR lines still reach standard error. The bridge's DEBUG lines are
    // filtered, as by default.
    android::base::SetLogger([](android::base::LogId, android::base::LogSeverity severity,
                                const char* tag, const char* file, unsigned int line,
                                const char* message) {
        if (severity >= android::base::ERROR) {
            android::base::StderrLogger(android::base::MAIN, severity, tag, file, line, message);
        }
    });
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
