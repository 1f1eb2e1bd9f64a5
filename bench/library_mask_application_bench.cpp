// Mask application as a client sees it: the built libveskservice.so loaded with dlopen by a
// daemon that registers "dm0", and applyLogMask called on the control service that the library
// publishes, through the host's binder and HIDL stand-ins, with the library's own clock and
// property managers. The same files as mask_application_bench's, which links the service in and
// calls it directly; the two programs, one after the other, show what the path adds.
#define LOG_TAG "library_mask_application_bench"

#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <android-base/logging.h>
#include <android/binder_manager.h>
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libveskservice.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CountingAllocator.h"
#include "MaskFileGenerators.h"

namespace {

using ::aidl::com::zorvex::quelt::modem::logmasklibrary::ILibveskserviceProxy;
using vesk_bench::AllocationsPerIteration;

constexpr char kControlService[] =
        "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default";

// The configuration of mask_application_bench: custom masks, both extended metric flags.
constexpr char kConfigText[] =
        "vesk_logging start -n 10 -o /data/vendor/modem_logs --enable_exmetric "
        "--enable_exmetric_internal\n";

// The daemon behind "dm0": counts what reaches it.
uint64_t g_requests = 0;

int32_t CountingHandler(int32_t, int32_t, const uint8_t*, uint32_t) {
    ++g_requests;
    return 0;
}

// The library, loaded once as a daemon loads it, with "dm0" registered (which also starts and
// publishes the control service); the control service as a client finds it.
class LoadedLibrary {
  public:
    static LoadedLibrary& Get() {
        static LoadedLibrary library;
        return library;
    }
    ILibveskserviceProxy* control() const { return control_.get(); }

  private:
    LoadedLibrary() {
        // VESK_BENCH_LIBRARY names another build of the library to measure (a build of another
        // type or compiler); by default, the one built with this program. Never closed: the
        // library's exit handlers run at exit.
        const char* path = getenv("VESK_BENCH_LIBRARY");
        void* library = dlopen(path != nullptr ? path : VESK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) Fail(dlerror());
        auto register_service =
                reinterpret_cast<decltype(&::registerService)>(dlsym(library, "registerService"));
        if (register_service == nullptr) Fail("no registerService");
        functions_.rawRequestHandler = CountingHandler;
        if (register_service("dm0", &functions_) == nullptr) Fail("registerService(dm0) failed");
        ::ndk::SpAIBinder binder(AServiceManager_getService(kControlService));
        control_ = ILibveskserviceProxy::fromBinder(binder);
        if (control_ == nullptr) Fail("the control service is not published");
    }
    [[noreturn]] static void Fail(const char* why) {
        fprintf(stderr, "library_mask_application_bench: %s\n", why);
        std::abort();
    }

    VESK_ServiceFunctions functions_{};
    std::shared_ptr<ILibveskserviceProxy> control_;
};

void Run(benchmark::State& state, const std::string& trace, const std::string& metric) {
    static const std::string config =
            vesk_bench::ScratchDir::Get().Write("logging.cfg", kConfigText);
    ILibveskserviceProxy* control = LoadedLibrary::Get().control();
    const uint64_t requests_before = g_requests;
    {
        AllocationsPerIteration allocations(state);
        for (auto _ : state) {
            if (!control->applyLogMask(trace, metric, config).isOk()) {
                state.SkipWithError("applyLogMask failed");
                break;
            }
        }
    }
    state.counters["requests/iter"] = benchmark::Counter(
            static_cast<double>(g_requests - requests_before), benchmark::Counter::kAvgIterations);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(trace) +
                                                       std::filesystem::file_size(metric));
}

// Both files at the 1 MiB limit: every trace identifier with comment lines up to the limit, and
// 1024 metric groups of some 200 metrics each.
void BM_LibraryApplyLogMask_AtLimits(benchmark::State& state) {
    Run(state, vesk_bench::TraceMaskAtLimitPath(), vesk_bench::MetricFileAtLimitPath());
}
BENCHMARK(BM_LibraryApplyLogMask_AtLimits)->Unit(benchmark::kMicrosecond);

// The same trace mask and a 1 MiB metric file of 963 groups that also lists every extended and
// internal extended metric.
void BM_LibraryApplyLogMask_AtLimitsWithExtendedLists(benchmark::State& state) {
    Run(state, vesk_bench::TraceMaskAtLimitPath(),
        vesk_bench::MetricFileWithExtendedListsAtLimitPath());
}
BENCHMARK(BM_LibraryApplyLogMask_AtLimitsWithExtendedLists)->Unit(benchmark::kMicrosecond);

// The sample files that come with the project.
void BM_LibraryApplyLogMask_Samples(benchmark::State& state) {
    const std::string samples = VESK_SAMPLES_DIR;
    Run(state, samples + "/trace.mask", samples + "/metrics.metric");
}
BENCHMARK(BM_LibraryApplyLogMask_Samples)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The library's INFO lines go nowhere, so that the report stays readable; ERROR lines still
    // reach standard error.
    __android_log_set_minimum_priority(ANDROID_LOG_ERROR);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
