// The bridge's two hot paths through the built libveskservice.so: notifications from the daemon
// (notifyCallback) to a client's callback, and raw requests from a client (sendRequestRaw on the
// servant) to the daemon's handler. Each is set beside what a copying bridge would cost and
// beside the bare call (the floor), with the heap allocations per call counted, and the two set
// against each other in one interleaved loop.
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <libveskservice.h>
#include <unistd.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CountingAllocator.h"

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;
using vesk_bench::AllocationsPerIteration;

constexpr char kTag[] = "libveskservice";

// The client's callback takes the pointer and the count and reads no byte: what is left is the
// bridge's own cost.
class ConsumingCallback : public IVeskServiceCallback {
  public:
    Return<void> onCallbackRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) override {
        const uint8_t* bytes = data.data();
        size_t size = data.size();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(size);
        return Void();
    }
};

// The daemon's handler, likewise.
int32_t TouchingHandler(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(size);
    return 0;
}

const VESK_ServiceFunctions kTable = {TouchingHandler};

// A service registered through the entry points, as a client sees it, with a callback installed.
struct Service {
    VESK_HANDLE handle = nullptr;
    sp<IVeskService> client;
    sp<IVeskServiceCallback> callback;
};

// Registered once per name and kept for the whole run: benchmarks are run many times over.
Service& ServiceNamed(const std::string& name) {
    static auto* services = new std::map<std::string, Service>();
    Service& service = (*services)[name];
    if (service.handle == nullptr) {
        service.handle = registerService(name.c_str(), &kTable);
        if (service.handle == nullptr) std::abort();
        service.client = IVeskService::getService(name);
        if (service.client == nullptr) std::abort();
        service.callback = new ConsumingCallback();
        if (!service.client->setCallback(service.callback).isOk()) std::abort();
    }
    return service;
}

// Buffers and copies are aligned to a cache line. On some processors (this machine's among
// them) the string copy that memcpy uses runs many times slower for some relative offsets of
// source and destination, which would make the copying baselines depend on where the heap put
// them; aligned, they show the copy at its best, so the baselines understate what copying costs.
constexpr size_t kBufferAlignment = 64;

// A payload of the given size, filled once and kept for the whole run.
struct Buffer {
    uint8_t* bytes;
    size_t size;
    const uint8_t* data() const { return bytes; }
};

const Buffer& PayloadOf(size_t size) {
    static auto* buffers = new std::map<size_t, Buffer>();
    auto it = buffers->find(size);
    if (it == buffers->end()) {
        // aligned_alloc takes a size that is a multiple of the alignment.
        const size_t rounded = (size + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
        auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, rounded));
        if (bytes == nullptr) std::abort();
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
        it = buffers->emplace(size, Buffer{bytes, size}).first;
    }
    return it->second;
}

// The daemon's buffer of a notification.
const Buffer& DaemonBuffer(size_t size) {
    return PayloadOf(size);
}

// A client's request of the given size, as the incoming transaction holds it: a vector lent
// the transaction's buffer.
const hidl_vec<uint8_t>& ClientRequest(size_t size) {
    static auto* requests = new std::map<size_t, hidl_vec<uint8_t>>();
    auto& request = (*requests)[size];
    if (request.size() != size) request.setToExternal(PayloadOf(size).bytes, size);
    return request;
}

// One copy of size bytes in a buffer of its own, as a copying bridge makes it: one plain
// allocation (with room to start the copy on a cache line) and one memcpy.
struct Copy {
    explicit Copy(const uint8_t* data, size_t size)
        : storage(new uint8_t[size + kBufferAlignment - 1]),
          bytes(reinterpret_cast<uint8_t*>(
                  (reinterpret_cast<uintptr_t>(storage) + kBufferAlignment - 1) &
                  ~static_cast<uintptr_t>(kBufferAlignment - 1))) {
        std::memcpy(bytes, data, size);
    }
    ~Copy() { delete[] storage; }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    uint8_t* const storage;
    uint8_t* const bytes;
};

// Up to the largest payload that one call between two processes carries.
void PayloadSizes(benchmark::internal::Benchmark* b) {
    for (int64_t size :
         {int64_t{16}, int64_t{1024}, int64_t{64 * 1024}, int64_t{VESK_MAX_PAYLOAD_SIZE}}) {
        b->Arg(size);
    }
}

// ---- Notifications: notifyCallback(handle, ...) to the client's onCallbackRaw ----------------

void BM_Notify_Bridge(benchmark::State& state) {
    Service& service = ServiceNamed("bench.notify");
    const size_t size = static_cast<size_t>(state.range(0));
    const Buffer& buffer = DaemonBuffer(size);
    {
        AllocationsPerIteration allocations(state);
        for (auto _ : state) {
            int32_t result = notifyCallback(service.handle, 1, 2, buffer.data(),
                                            static_cast<uint32_t>(size));
            benchmark::DoNotOptimize(result);
        }
    }
    if (notifyCallback(service.handle, 1, 2, buffer.data(), static_cast<uint32_t>(size)) != 0) {
        state.SkipWithError("notifyCallback refused the notification");
    }
}
BENCHMARK(BM_Notify_Bridge)->Apply(PayloadSizes);

// What a bridge that copies the payload into a vector of its own would cost: one allocation
// and one copy per notification, then the same call.
void BM_Notify_CopyingBaseline(benchmark::State& state) {
    Service& service = ServiceNamed("bench.notify");
    const size_t size = static_cast<size_t>(state.range(0));
    const Buffer& buffer = DaemonBuffer(size);
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        Copy copy(buffer.data(), size);
        hidl_vec<uint8_t> payload;
        payload.setToExternal(copy.bytes, size);
        Return<void> result = service.callback->onCallbackRaw(1, 2, payload);
        benchmark::DoNotOptimize(result.isOk());
    }
}
BENCHMARK(BM_Notify_CopyingBaseline)->Apply(PayloadSizes);

// The floor: the client's callback called directly, through its interface, on a vector that
// already refers to the buffer.
void BM_Notify_DirectVirtualCall(benchmark::State& state) {
    Service& service = ServiceNamed("bench.notify");
    const size_t size = static_cast<size_t>(state.range(0));
    const Buffer& buffer = DaemonBuffer(size);
    hidl_vec<uint8_t> payload;
    payload.setToExternal(buffer.bytes, size);
    IVeskServiceCallback* callback = service.callback.get();
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(callback);
        Return<void> result = callback->onCallbackRaw(1, 2, payload);
        benchmark::DoNotOptimize(result.isOk());
    }
}
BENCHMARK(BM_Notify_DirectVirtualCall)->Apply(PayloadSizes);

// ---- Raw requests: a client's sendRequestRaw on the servant to the daemon's handler ----------

void BM_RawRequest_Bridge(benchmark::State& state) {
    Service& service = ServiceNamed("bench.raw");
    const hidl_vec<uint8_t>& request = ClientRequest(static_cast<size_t>(state.range(0)));
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        Return<void> result = service.client->sendRequestRaw(1, 2, request);
        benchmark::DoNotOptimize(result.isOk());
    }
}
BENCHMARK(BM_RawRequest_Bridge)->Apply(PayloadSizes);

// A bridge that hands the daemon a copy of the request.
void BM_RawRequest_CopyingBaseline(benchmark::State& state) {
    const hidl_vec<uint8_t>& request = ClientRequest(static_cast<size_t>(state.range(0)));
    VESK_RawRequestHandler handler = kTable.rawRequestHandler;
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler);
        Copy copy(request.data(), request.size());
        handler(1, 2, copy.bytes, static_cast<uint32_t>(request.size()));
    }
}
BENCHMARK(BM_RawRequest_CopyingBaseline)->Apply(PayloadSizes);

// The floor: the daemon's handler called through its pointer.
void BM_RawRequest_DirectCall(benchmark::State& state) {
    const hidl_vec<uint8_t>& request = ClientRequest(static_cast<size_t>(state.range(0)));
    VESK_RawRequestHandler handler = kTable.rawRequestHandler;
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler);
        handler(1, 2, request.data(), static_cast<uint32_t>(request.size()));
    }
}
BENCHMARK(BM_RawRequest_DirectCall)->Apply(PayloadSizes);

// ---- A notification against a raw request of the same payload, interleaved ------------------

// Both paths in one loop, on one payload: each iteration times a batch of notifications and a
// batch of raw requests, in alternating order, so that both see the same machine, the same
// frequency and the same neighbours. Reported per call: notify_ns, request_ns, and their ratio.
void BM_NotifyOverRequest(benchmark::State& state) {
    constexpr int kBatch = 64;
    using Clock = std::chrono::steady_clock;
    const size_t size = static_cast<size_t>(state.range(0));
    Service& notified = ServiceNamed("bench.notify");
    Service& requested = ServiceNamed("bench.raw");
    const Buffer& buffer = DaemonBuffer(size);
    const hidl_vec<uint8_t>& request = ClientRequest(size);
    Clock::duration notifying{};
    Clock::duration requesting{};
    auto notify = [&] {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            int32_t result = notifyCallback(notified.handle, 1, 2, buffer.data(),
                                            static_cast<uint32_t>(size));
            benchmark::DoNotOptimize(result);
        }
        notifying += Clock::now() - start;
    };
    auto send = [&] {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            Return<void> result = requested.client->sendRequestRaw(1, 2, request);
            benchmark::DoNotOptimize(result.isOk());
        }
        requesting += Clock::now() - start;
    };
    {
        AllocationsPerIteration allocations(state);
        bool notifyFirst = true;
        for (auto _ : state) {
            if (notifyFirst) {
                notify();
                send();
            } else {
                send();
                notify();
            }
            notifyFirst = !notifyFirst;
        }
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    const double notifyNs = std::chrono::duration<double, std::nano>(notifying).count() / calls;
    const double requestNs = std::chrono::duration<double, std::nano>(requesting).count() / calls;
    state.counters["notify_ns"] = notifyNs;
    state.counters["request_ns"] = requestNs;
    state.counters["ratio"] = notifyNs / requestNs;
}
BENCHMARK(BM_NotifyOverRequest)->Apply(PayloadSizes);

// ---- Raw requests on several binder threads at once, while the daemon notifies ------------

// The daemon's thread, raising notifications on the same service without pause.
class Notifier {
  public:
    explicit Notifier(VESK_HANDLE handle) : handle_(handle), start_(Clock::now()) {
        thread_ = std::thread([this] {
            const Buffer& buffer = DaemonBuffer(16);
            while (!stop_.load(std::memory_order_relaxed)) {
                if (notifyCallback(handle_, 1, 2, buffer.data(), 16) != 0) std::abort();
                ++notifications_;
            }
        });
    }
    // Stops the thread; notifications per second while it ran.
    double Stop() {
        stop_.store(true);
        thread_.join();
        const std::chrono::duration<double> elapsed = Clock::now() - start_;
        return static_cast<double>(notifications_) / elapsed.count();
    }

  private:
    using Clock = std::chrono::steady_clock;
    VESK_HANDLE handle_;
    Clock::time_point start_;
    std::atomic<bool> stop_{false};
    uint64_t notifications_ = 0;  // written by the thread only, read after join
    std::thread thread_;
};

// range(0): request size; range(1): 1 when the daemon's thread notifies meanwhile.
void BM_RawRequest_Concurrent(benchmark::State& state) {
    Service& service = ServiceNamed("bench.concurrent");
    const hidl_vec<uint8_t>& request = ClientRequest(static_cast<size_t>(state.range(0)));
    std::unique_ptr<Notifier> notifier;
    if (state.thread_index() == 0 && state.range(1) != 0) {
        notifier = std::make_unique<Notifier>(service.handle);
    }
    {
        AllocationsPerIteration allocations(state);
        for (auto _ : state) {
            Return<void> result = service.client->sendRequestRaw(1, 2, request);
            benchmark::DoNotOptimize(result.isOk());
        }
    }
    if (notifier != nullptr) state.counters["notify/s"] = notifier->Stop();
}
BENCHMARK(BM_RawRequest_Concurrent)
        ->ArgNames({"size", "notifying"})
        ->ArgsProduct({{16, int64_t{VESK_MAX_PAYLOAD_SIZE}}, {0, 1}})
        ->Threads(1)
        ->Threads(4)
        ->UseRealTime();

// The same threads calling the daemon's handler directly: the floor, no lock at all.
void BM_RawRequest_ConcurrentDirectCall(benchmark::State& state) {
    const hidl_vec<uint8_t>& request = ClientRequest(16);
    VESK_RawRequestHandler handler = kTable.rawRequestHandler;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler);
        handler(1, 2, request.data(), static_cast<uint32_t>(request.size()));
    }
}
BENCHMARK(BM_RawRequest_ConcurrentDirectCall)->Threads(1)->Threads(4)->UseRealTime();

// ---- The "sendRequestRaw" log line ---------------------------------------------------------

void DiscardingLogger(const __android_logger_data*, const char* message) {
    benchmark::DoNotOptimize(message);
}

// Sets liblog's logger and minimum priority for one benchmark, and puts the defaults back.
class LogSetting {
  public:
    LogSetting(__android_logger_function logger, int minimum_priority) {
        __android_log_set_logger(logger);
        __android_log_set_minimum_priority(minimum_priority);
    }
    ~LogSetting() {
        __android_log_set_minimum_priority(ANDROID_LOG_INFO);
        __android_log_set_logger(__android_log_stderr_logger);
    }
    LogSetting(const LogSetting&) = delete;
    LogSetting& operator=(const LogSetting&) = delete;
};

// Points standard error at /dev/null while it lives, so that written lines cost their write
// but do not flood the report.
class StderrToDevNull {
  public:
    StderrToDevNull() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~StderrToDevNull() {
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StderrToDevNull(const StderrToDevNull&) = delete;
    StderrToDevNull& operator=(const StderrToDevNull&) = delete;

  private:
    int saved_;
};

// The line alone: range(0) 0 filtered (DEBUG below the minimum priority), 1 written to a logger
// that discards it (the formatting), 2 written by the stderr logger to /dev/null (the whole
// cost of a written line).
void BM_LogLine(benchmark::State& state) {
    const int64_t mode = state.range(0);
    LogSetting setting(mode == 1 ? DiscardingLogger : __android_log_stderr_logger,
                       mode == 0 ? ANDROID_LOG_INFO : ANDROID_LOG_VERBOSE);
    std::unique_ptr<StderrToDevNull> quiet;
    if (mode == 2) quiet = std::make_unique<StderrToDevNull>();
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        int result = __android_log_print(ANDROID_LOG_DEBUG, kTag, "sendRequestRaw");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_LogLine)->ArgName("mode")->DenseRange(0, 2);

// A raw request of 16 bytes with its log line written, in the same three modes.
void BM_RawRequest_LogMode(benchmark::State& state) {
    Service& service = ServiceNamed("bench.raw");
    const hidl_vec<uint8_t>& request = ClientRequest(16);
    const int64_t mode = state.range(0);
    LogSetting setting(mode == 1 ? DiscardingLogger : __android_log_stderr_logger,
                       mode == 0 ? ANDROID_LOG_INFO : ANDROID_LOG_VERBOSE);
    std::unique_ptr<StderrToDevNull> quiet;
    if (mode == 2) quiet = std::make_unique<StderrToDevNull>();
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        Return<void> result = service.client->sendRequestRaw(1, 2, request);
        benchmark::DoNotOptimize(result.isOk());
    }
}
BENCHMARK(BM_RawRequest_LogMode)->ArgName("mode")->DenseRange(0, 2);

}  // namespace

int main(int argc, char** argv) {
    // The bridge writes its lines at DEBUG; filtered, as on a device with default settings.
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
