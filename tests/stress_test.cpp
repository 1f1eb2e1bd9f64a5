// Everything at once, as on a handset: binder threads send raw requests and install and drop
// callbacks, clients apply masks and start, stop and dump logging, and the daemon's thread
// registers, notifies and releases services, all through the real entry points, servants and
// control service. Bounded in operations and in time, it stops by itself; a watchdog turns a
// deadlock into a failure. Run under ThreadSanitizer in CI, it must report no race either.
//
// What is checked: every request of one control-service operation reaches the daemon, complete,
// in its order and not interleaved with another operation's; every raw request sent to "dm0"
// arrives, once, in order; requests to a service that is being released arrive in order or not
// at all; every notification arrives intact at a live callback; each operation's property writes
// happen.
#include <FakeCollaborators.h>
#include <LogCapture.h>
#include <TestFiles.h>
#include <gtest/gtest.h>
#include <libveskservice.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LibveskserviceProxy.h"
#include "VeskServiceProviderImpl.h"

namespace quelt_modem {
namespace dovrin {
namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;
using vesk_test::FakeClockManager;
using vesk_test::FakePropertyManager;
using vesk_test::LogCapture;
using vesk_test::WriteFile;

using Clock = std::chrono::steady_clock;

// How much each thread does, and the time after which every thread stops early all the same.
// VESK_STRESS_SCALE multiplies both, for a longer run by hand.
constexpr int kClientThreads = 3;
constexpr int kBinderThreads = 4;
constexpr int kClientOperations = 600;
constexpr int kBinderOperations = 6000;
constexpr int kDaemonRounds = 2500;
constexpr auto kTimeCap = std::chrono::seconds(5);
// Past this, the threads are taken to be deadlocked.
constexpr auto kWatchdog = std::chrono::seconds(120);

const char* const kServiceNames[] = {"svc0", "svc1", "svc2", "svc3"};
constexpr int kServices = 4;

constexpr uint8_t kBinderMark = 0xB0;
constexpr uint8_t kDaemonMark = 0xD0;

// Who sent a request: each thread names itself before it starts.
enum : int { kSetupThread = 0, kClientBase = 100, kBinderBase = 200 };
thread_local int t_thread = kSetupThread;

struct Received {
    int thread;
    int32_t a;
    int32_t b;
    std::vector<uint8_t> bytes;
    bool operator==(const Received& other) const {
        return a == other.a && b == other.b && bytes == other.bytes;
    }
};

// The daemon's side: every request it receives, by service, in arrival order.
std::mutex g_received_mutex;
std::vector<Received> g_dm0;                      // guarded by g_received_mutex
std::map<int, std::vector<Received>> g_services;  // by service index; guarded likewise

int32_t Dm0Handler(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    std::lock_guard<std::mutex> lock(g_received_mutex);
    g_dm0.push_back({t_thread, a, b, std::vector<uint8_t>(data, data + size)});
    return 0;
}

template <int kIndex>
int32_t ServiceHandler(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    std::lock_guard<std::mutex> lock(g_received_mutex);
    g_services[kIndex].push_back({t_thread, a, b, std::vector<uint8_t>(data, data + size)});
    return 0;
}

const VESK_ServiceFunctions kDm0Table = {Dm0Handler};
const VESK_ServiceFunctions kServiceTables[kServices] = {
        {ServiceHandler<0>}, {ServiceHandler<1>}, {ServiceHandler<2>}, {ServiceHandler<3>}};

std::vector<uint8_t> Payload(uint8_t mark, uint32_t who, uint32_t sequence) {
    return {mark,
            static_cast<uint8_t>(who),
            static_cast<uint8_t>(sequence),
            static_cast<uint8_t>(sequence >> 8),
            static_cast<uint8_t>(sequence >> 16),
            static_cast<uint8_t>(sequence >> 24)};
}

// A client callback that checks every notification against what the daemon sent, and that it
// is never called once released.
class CheckingCallback : public IVeskServiceCallback {
  public:
    CheckingCallback(std::atomic<int>* deliveries, std::atomic<int>* violations)
        : deliveries_(deliveries), violations_(violations) {}
    ~CheckingCallback() override { alive_ = false; }

    Return<void> onCallbackRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) override {
        const std::vector<uint8_t> expected =
                Payload(kDaemonMark, static_cast<uint32_t>(a), static_cast<uint32_t>(b));
        if (!alive_ || std::vector<uint8_t>(data.begin(), data.end()) != expected) {
            ++*violations_;
        }
        ++*deliveries_;
        return Void();
    }

  private:
    std::atomic<bool> alive_{true};
    std::atomic<int>* deliveries_;
    std::atomic<int>* violations_;
};

// One control-service operation as a client thread made it.
enum class Operation { kApplyCustom, kApplyVendorDefault, kStart, kStop, kDump };

// Counts the threads still running; the watchdog waits on it.
class Finish {
  public:
    explicit Finish(int threads) : running_(threads) {}
    void Done() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0) all_done_.notify_all();
    }
    bool WaitFor(Clock::duration timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return all_done_.wait_for(lock, timeout, [&] { return running_ == 0; });
    }
    int Running() {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable all_done_;
    int running_;
};

int Scale() {
    const char* scale = getenv("VESK_STRESS_SCALE");
    const int value = scale != nullptr ? atoi(scale) : 1;
    return value > 0 ? value : 1;
}

std::vector<Received> TakeDm0() {
    std::lock_guard<std::mutex> lock(g_received_mutex);
    std::vector<Received> taken;
    taken.swap(g_dm0);
    return taken;
}

// A test that stops waiting could not join its threads, and one that waits for ever hides the
// deadlock: past the watchdog the process ends, saying how many threads were stuck.
void AbortOnDeadlock(Finish& finish, Clock::duration watchdog) {
    if (finish.WaitFor(watchdog)) return;
    fprintf(stderr, "stress: %d threads still running after %lld s: deadlock\n", finish.Running(),
            static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(watchdog).count()));
    std::abort();
}

// The configuration files the clients apply.
struct Configurations {
    std::string trace;
    std::string metrics;
    std::string custom;
    std::string vendor_default;
};

Configurations WriteConfigurations(const TemporaryDir& dir) {
    return {WriteFile(dir, "trace.mask",
                      "trace_start immediate\nSYS_BOOT 0 on\nLTE_RRC 1024 on\n"
                      "LTE_MAC 1041 off\n"),
            WriteFile(dir, "metrics.metric",
                      "group SERVING 1 0-3\ngroup MOBILITY 2 32 33\n"
                      "extended 0 1\ninternal 7\n"),
            WriteFile(dir, "custom.cfg", "modem_logging_control 0 -n 20 -o /x\n"),
            WriteFile(dir, "vendor.cfg", "modem_logging_control 0 -i 2\n")};
}

// What each operation sends to "dm0" when it runs alone. Start sends according to the logging
// configuration applied last.
struct SentByOperation {
    std::vector<Received> apply_vendor;
    std::vector<Received> start_vendor;
    std::vector<Received> apply_custom;
    std::vector<Received> start_custom;
    std::vector<Received> stop;
};

// Runs each operation once, alone, ending with the custom configuration in force.
void RecordWhatEachOperationSends(LibveskserviceProxy& proxy, const Configurations& files,
                                  SentByOperation* sent) {
    ASSERT_TRUE(proxy.applyLogMask(files.trace, files.metrics, files.vendor_default).isOk());
    sent->apply_vendor = TakeDm0();
    ASSERT_TRUE(proxy.startModemLogging().isOk());
    sent->start_vendor = TakeDm0();
    ASSERT_TRUE(proxy.applyLogMask(files.trace, files.metrics, files.custom).isOk());
    sent->apply_custom = TakeDm0();
    ASSERT_TRUE(proxy.startModemLogging().isOk());
    sent->start_custom = TakeDm0();
    ASSERT_TRUE(proxy.stopModemLogging().isOk());
    sent->stop = TakeDm0();
    ASSERT_EQ(sent->apply_vendor.size(), 2u);
    ASSERT_GT(sent->apply_custom.size(), 2u);
    ASSERT_EQ(sent->start_vendor.size(), 1u);
    ASSERT_EQ(sent->start_custom.size(), 2u);
    ASSERT_EQ(sent->stop.size(), 2u);
}

// The client, binder and daemon threads, and what they record for the checks that follow.
class Load {
  public:
    Load(LibveskserviceProxy& proxy, const Configurations& files, VESK_HANDLE dm0, int scale,
         Clock::time_point deadline)
        : proxy_(proxy), files_(files), dm0_(dm0), scale_(scale), deadline_(deadline) {}

    // Runs every thread to its end, or aborts on a deadlock.
    void Run() {
        Finish finish(kClientThreads + kBinderThreads + 1);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClientThreads; ++c) {
            threads.emplace_back([this, &finish, c] {
                Client(c);
                finish.Done();
            });
        }
        for (int t = 0; t < kBinderThreads; ++t) {
            threads.emplace_back([this, &finish, t] {
                Binder(t);
                finish.Done();
            });
        }
        threads.emplace_back([this, &finish] {
            Daemon();
            finish.Done();
        });
        AbortOnDeadlock(finish, kWatchdog * scale_);
        for (std::thread& thread : threads) thread.join();
    }

    std::atomic<int> deliveries{0};
    std::atomic<int> callback_violations{0};
    std::atomic<int> notify_violations{0};
    std::atomic<int> binder_operations{0};
    std::atomic<int> daemon_rounds{0};
    // Each client's operations in the order it made them, for the walk through what "dm0" got.
    std::vector<std::vector<Operation>> client_log =
            std::vector<std::vector<Operation>>(kClientThreads);
    // The sequence numbers each binder thread sent to "dm0".
    std::vector<std::vector<uint32_t>> dm0_sent = std::vector<std::vector<uint32_t>>(kBinderThreads);

  private:
    // A client applies, starts, stops and dumps in a random order of its own.
    void Client(int c) {
        t_thread = kClientBase + c;
        std::mt19937 random(1000 + c);
        for (int i = 0; i < kClientOperations * scale_ && Clock::now() < deadline_; ++i) {
            const auto operation = static_cast<Operation>(random() % 5);
            bool ok = true;
            switch (operation) {
                case Operation::kApplyCustom:
                    ok = proxy_.applyLogMask(files_.trace, files_.metrics, files_.custom).isOk();
                    break;
                case Operation::kApplyVendorDefault:
                    ok = proxy_.applyLogMask(files_.trace, files_.metrics, files_.vendor_default)
                                 .isOk();
                    break;
                case Operation::kStart:
                    ok = proxy_.startModemLogging().isOk();
                    break;
                case Operation::kStop:
                    ok = proxy_.stopModemLogging().isOk();
                    break;
                case Operation::kDump:
                    ok = proxy_.dumpLogBuffer("stress").isOk();
                    break;
            }
            EXPECT_TRUE(ok) << "operation " << static_cast<int>(operation);
            client_log[c].push_back(operation);
        }
    }

    // A binder thread sends raw requests and installs and drops callbacks on whichever service
    // is published at the moment.
    void Binder(int t) {
        t_thread = kBinderBase + t;
        std::mt19937 random(2000 + t);
        uint32_t sequence = 0;
        for (int i = 0; i < kBinderOperations * scale_ && Clock::now() < deadline_; ++i) {
            const int target = static_cast<int>(random() % (kServices + 1));
            const bool to_dm0 = target == kServices;
            sp<IVeskService> service =
                    IVeskService::tryGetService(to_dm0 ? "dm0" : kServiceNames[target]);
            if (service == nullptr) continue;  // not published yet
            switch (random() % 4) {
                case 0:
                case 1: {
                    const std::vector<uint8_t> bytes = Payload(kBinderMark, t, ++sequence);
                    hidl_vec<uint8_t> request;
                    request.setToExternal(const_cast<uint8_t*>(bytes.data()), bytes.size());
                    EXPECT_TRUE(service->sendRequestRaw(t, sequence, request).isOk());
                    if (to_dm0) dm0_sent[t].push_back(sequence);
                    break;
                }
                case 2:
                    EXPECT_TRUE(service->setCallback(new CheckingCallback(&deliveries,
                                                                          &callback_violations))
                                        .isOk());
                    break;
                default:
                    EXPECT_TRUE(service->close().isOk());
                    break;
            }
            ++binder_operations;
        }
    }

    // The daemon registers, notifies and releases the other services, and notifies "dm0" and
    // registers it again, which must give the same handle.
    void Daemon() {
        std::mt19937 random(3000);
        VESK_HANDLE handles[kServices] = {};
        for (int round = 0; round < kDaemonRounds * scale_ && Clock::now() < deadline_; ++round) {
            const int i = round % kServices;
            if (handles[i] == nullptr) {
                handles[i] = registerService(kServiceNames[i], &kServiceTables[i]);
                if (handles[i] == nullptr) ++notify_violations;
            }
            const std::vector<uint8_t> payload = Payload(kDaemonMark, i, round);
            // Delivered, or nowhere to go: never refused.
            if (notifyCallback(handles[i], i, round, payload.data(), payload.size()) != 0) {
                ++notify_violations;
            }
            const std::vector<uint8_t> to_dm0 = Payload(kDaemonMark, 9, round);
            if (notifyCallback(dm0_, 9, round, to_dm0.data(), to_dm0.size()) != 0) {
                ++notify_violations;
            }
            if (round % 16 == 0 && registerService("dm0", &kDm0Table) != dm0_) {
                ++notify_violations;
            }
            if (round % 3 == 0) {
                const int gone = static_cast<int>(random() % kServices);
                releaseService(handles[gone]);  // null when not registered: harmless too
                handles[gone] = nullptr;
            }
            ++daemon_rounds;
        }
        for (VESK_HANDLE& handle : handles) releaseService(handle);
    }

    LibveskserviceProxy& proxy_;
    const Configurations& files_;
    const VESK_HANDLE dm0_;
    const int scale_;
    const Clock::time_point deadline_;
};

// What the walk through the clients' requests counted.
struct Walked {
    int operations = 0;
    int starts = 0;
    int stops = 0;
};

// Walks the clients' requests in the order "dm0" received them: each next run must be the whole
// sequence of the next operation of the thread that sent its first request, and at the end no
// client may have an operation left whose requests never came.
void CheckEachOperationArrivedWholeAndAlone(const std::vector<Received>& from_clients,
                                            const std::vector<std::vector<Operation>>& client_log,
                                            const SentByOperation& sent, Walked* walked) {
    std::vector<size_t> next(kClientThreads, 0);
    bool custom_in_force = true;  // the set-up applied the custom configuration last
    size_t position = 0;
    // A dump sends nothing to "dm0": it only counts.
    auto skip_silent = [&](int c) {
        while (next[c] < client_log[c].size() && client_log[c][next[c]] == Operation::kDump) {
            ++next[c];
            ++walked->operations;
        }
    };
    while (position < from_clients.size()) {
        const int c = from_clients[position].thread - kClientBase;
        ASSERT_GE(c, 0);
        ASSERT_LT(c, kClientThreads);
        skip_silent(c);
        ASSERT_LT(next[c], client_log[c].size()) << "client " << c << " sent more than it did";
        const Operation operation = client_log[c][next[c]++];
        const std::vector<Received>* expected = nullptr;
        switch (operation) {
            case Operation::kApplyCustom:
                expected = &sent.apply_custom;
                custom_in_force = true;
                break;
            case Operation::kApplyVendorDefault:
                expected = &sent.apply_vendor;
                custom_in_force = false;
                break;
            case Operation::kStart:
                expected = custom_in_force ? &sent.start_custom : &sent.start_vendor;
                ++walked->starts;
                break;
            case Operation::kStop:
                expected = &sent.stop;
                ++walked->stops;
                break;
            case Operation::kDump:
                break;
        }
        ASSERT_NE(expected, nullptr);
        ASSERT_LE(position + expected->size(), from_clients.size())
                << "operation " << static_cast<int>(operation) << " of client " << c
                << " lost its last requests";
        for (size_t k = 0; k < expected->size(); ++k) {
            const Received& got = from_clients[position + k];
            ASSERT_EQ(got.thread, kClientBase + c)
                    << "operation " << static_cast<int>(operation) << " of client " << c
                    << " interleaved with another at its request " << k;
            ASSERT_TRUE(got == (*expected)[k])
                    << "operation " << static_cast<int>(operation) << " of client " << c
                    << ": request " << k << " differs";
        }
        position += expected->size();
        ++walked->operations;
    }
    for (int c = 0; c < kClientThreads; ++c) {
        skip_silent(c);
        EXPECT_EQ(next[c], client_log[c].size()) << "client " << c << " lost whole operations";
    }
}

// Other services came and went: what arrived is in order and intact, the rest was dropped.
void CheckReleasedServicesKeptOrder() {
    std::lock_guard<std::mutex> lock(g_received_mutex);
    for (const auto& [service, requests] : g_services) {
        std::vector<uint32_t> last(kBinderThreads, 0);
        for (const Received& r : requests) {
            const int t = r.thread - kBinderBase;
            ASSERT_GE(t, 0);
            ASSERT_LT(t, kBinderThreads);
            EXPECT_GT(static_cast<uint32_t>(r.b), last[t]) << "service " << service;
            EXPECT_EQ(r.bytes, Payload(kBinderMark, t, r.b));
            last[t] = static_cast<uint32_t>(r.b);
        }
    }
}

TEST(StressTest, BinderThreadsClientsAndDaemonAtOnce) {
    const int scale = Scale();
    const Clock::time_point start = Clock::now();

    // The lines go to a capture, not to the terminal; writing them concurrently is part of the
    // load.
    LogCapture log;
    TemporaryDir dir;
    const Configurations files = WriteConfigurations(dir);

    // The daemon publishes "dm0" (which also starts the process's own control service); the
    // clients use a control service of their own over the same "dm0", with a clock that does
    // not sleep.
    VESK_HANDLE dm0 = registerService("dm0", &kDm0Table);
    ASSERT_NE(dm0, nullptr);
    FakeClockManager clock;
    FakePropertyManager properties;
    VeskServiceProviderImpl provider;
    auto proxy = ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock, properties, provider);

    SentByOperation sent;
    ASSERT_NO_FATAL_FAILURE(RecordWhatEachOperationSends(*proxy, files, &sent));
    const size_t setup_writes = properties.Writes().size();

    Load load(*proxy, files, dm0, scale, start + kTimeCap * scale);
    load.Run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    EXPECT_EQ(load.callback_violations, 0)
            << "a callback got a torn notification or was used freed";
    EXPECT_EQ(load.notify_violations, 0) << "a registration or notification was refused";

    // Part what "dm0" received into the clients' operations and the binder threads' requests.
    const std::vector<Received> received = TakeDm0();
    std::vector<Received> from_clients;
    std::vector<std::vector<uint32_t>> dm0_arrived(kBinderThreads);
    for (const Received& r : received) {
        if (r.thread >= kBinderBase) {
            dm0_arrived[r.thread - kBinderBase].push_back(static_cast<uint32_t>(r.b));
        } else {
            from_clients.push_back(r);
        }
    }
    Walked walked;
    ASSERT_NO_FATAL_FAILURE(
            CheckEachOperationArrivedWholeAndAlone(from_clients, load.client_log, sent, &walked));
    // Start writes status, count and path; stop writes the status.
    EXPECT_EQ(properties.Writes().size() - setup_writes,
              static_cast<size_t>(3 * walked.starts + walked.stops));

    // "dm0" stayed registered: every raw request arrived, once and in order.
    for (int t = 0; t < kBinderThreads; ++t) {
        EXPECT_EQ(dm0_arrived[t], load.dm0_sent[t]) << "binder thread " << t;
    }
    ASSERT_NO_FATAL_FAILURE(CheckReleasedServicesKeptOrder());
    releaseService(dm0);

    EXPECT_GT(walked.operations, 0);
    EXPECT_GT(load.binder_operations, 0);
    EXPECT_GT(load.daemon_rounds, 0);
    char summary[256];
    snprintf(summary, sizeof(summary),
             "stress: %d client, %d binder and 1 daemon threads; %d control operations, %d "
             "binder operations, %d daemon rounds, %zu dm0 requests, %d notifications "
             "delivered, %.2f s",
             kClientThreads, kBinderThreads, walked.operations, load.binder_operations.load(),
             load.daemon_rounds.load(), received.size(), load.deliveries.load(), seconds);
    printf("%s\n", summary);
    ::testing::Test::RecordProperty("summary", summary);
}

// Handlers that release and register their own service again while binder threads keep sending
// to it and the daemon's thread notifies and replaces it too. The daemon guards its one handle
// with a lock of its own, held across its entry point calls; a handler only tries that lock,
// because the daemon's thread may hold it while its release waits for the running handlers
// (waiting for it there is the deadlock that a daemon lock around the entry points invites).
std::mutex g_daemon_mutex;
VESK_HANDLE g_churned = nullptr;  // guarded by g_daemon_mutex
std::atomic<int> g_churn_handled{0};
std::atomic<int> g_churn_released_inside{0};

int32_t ChurningHandler(int32_t a, int32_t b, const uint8_t* data, uint32_t size);
const VESK_ServiceFunctions kChurningTable = {ChurningHandler};

int32_t ChurningHandler(int32_t a, int32_t b, const uint8_t*, uint32_t) {
    ++g_churn_handled;
    std::unique_lock<std::mutex> lock(g_daemon_mutex, std::try_to_lock);
    if (!lock.owns_lock() || g_churned == nullptr) return 0;
    if (a % 3 == 0) {
        releaseService(g_churned);  // the handle of the service running this very handler
        g_churned = registerService("churn", &kChurningTable);
        ++g_churn_released_inside;
    } else {
        const std::vector<uint8_t> answer =
                Payload(kDaemonMark, static_cast<uint32_t>(a), static_cast<uint32_t>(b));
        notifyCallback(g_churned, a, b, answer.data(), static_cast<uint32_t>(answer.size()));
    }
    return 0;
}

TEST(StressTest, HandlersReleaseTheirOwnServiceUnderLoad) {
    const int scale = Scale();
    {
        std::lock_guard<std::mutex> lock(g_daemon_mutex);
        g_churned = registerService("churn", &kChurningTable);
        ASSERT_NE(g_churned, nullptr);
    }
    std::atomic<int> deliveries{0};
    std::atomic<int> violations{0};
    const Clock::time_point deadline = Clock::now() + kTimeCap * scale;
    Finish finish(kBinderThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kBinderThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(3000 + t);
            for (int i = 0; i < kBinderOperations * scale && Clock::now() < deadline; ++i) {
                sp<IVeskService> service = IVeskService::tryGetService("churn");
                if (service == nullptr) continue;
                if (random() % 8 == 0) {
                    EXPECT_TRUE(service->setCallback(new CheckingCallback(&deliveries, &violations))
                                        .isOk());
                    continue;
                }
                const int32_t a = static_cast<int32_t>(random() % 1000);
                const std::vector<uint8_t> bytes = Payload(kBinderMark, t, i);
                EXPECT_TRUE(service->sendRequestRaw(a, i, hidl_vec<uint8_t>(bytes)).isOk());
            }
            finish.Done();
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < kDaemonRounds * scale && Clock::now() < deadline; ++round) {
            std::lock_guard<std::mutex> lock(g_daemon_mutex);
            if (round % 7 == 0) {
                releaseService(g_churned);  // waits for the handlers running on other threads
                g_churned = registerService("churn", &kChurningTable);
            } else {
                const std::vector<uint8_t> bytes = Payload(kDaemonMark, round, round);
                notifyCallback(g_churned, round, round, bytes.data(),
                               static_cast<uint32_t>(bytes.size()));
            }
        }
        finish.Done();
    });
    AbortOnDeadlock(finish, kWatchdog * scale);
    for (auto& thread : threads) thread.join();
    {
        std::lock_guard<std::mutex> lock(g_daemon_mutex);
        releaseService(g_churned);
        g_churned = nullptr;
    }
    EXPECT_EQ(violations, 0);
    EXPECT_GT(g_churn_handled, 0);
    EXPECT_GT(g_churn_released_inside, 0);
}

// The entry points from many threads at once with no lock of the daemon's: daemon threads
// register and notify a name they share and register "dm0", one of them releases both too, and
// each registers, notifies and releases a name of its own; binder threads send requests and
// install callbacks; and the handlers themselves notify, register the shared name, and release
// and register again their own service. Nothing here serialises the calls, so a race in the
// registry, the hook or a handle shows as a crash, a sanitizer's report, a torn or late
// notification, or a refused registration.
constexpr int kDaemonThreads = 4;
constexpr int kSelfServices = 2;
const char* const kSelfNames[kSelfServices] = {"self0", "self1"};
std::atomic<VESK_HANDLE> g_self[kSelfServices];
std::atomic<int> g_entry_violations{0};
std::atomic<int> g_self_released{0};

// Notifies the shared name and registers it (which only ever finds or makes its one handle).
int32_t SharedNameHandler(int32_t a, int32_t b, const uint8_t*, uint32_t) {
    VESK_HANDLE shared = registerService("shared", &kServiceTables[0]);
    if (shared == nullptr) ++g_entry_violations;
    const std::vector<uint8_t> answer =
            Payload(kDaemonMark, static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    // Another thread may have released it meanwhile: then refused, never anything else.
    const int32_t result =
            notifyCallback(shared, a, b, answer.data(), static_cast<uint32_t>(answer.size()));
    if (result != 0 && result != -1) ++g_entry_violations;
    return 0;
}
const VESK_ServiceFunctions kSharedNameTable = {SharedNameHandler};

// Releases its own service now and then, from inside its handler, and registers it again.
template <int kIndex>
int32_t SelfReleasingHandler(int32_t a, int32_t, const uint8_t*, uint32_t);
const VESK_ServiceFunctions kSelfTables[kSelfServices] = {{SelfReleasingHandler<0>},
                                                          {SelfReleasingHandler<1>}};

template <int kIndex>
int32_t SelfReleasingHandler(int32_t a, int32_t, const uint8_t*, uint32_t) {
    if (a % 4 != 0) return 0;
    // Only the current handle is released, by the one thread that takes it.
    if (VESK_HANDLE mine = g_self[kIndex].exchange(nullptr)) {
        releaseService(mine);
        ++g_self_released;
        VESK_HANDLE again = registerService(kSelfNames[kIndex], &kSelfTables[kIndex]);
        if (again == nullptr) ++g_entry_violations;
        g_self[kIndex] = again;
    }
    return 0;
}

TEST(StressTest, EntryPointsFromManyThreadsWithoutALockOfTheDaemon) {
    const int scale = Scale();
    for (int k = 0; k < kSelfServices; ++k) {
        g_self[k] = registerService(kSelfNames[k], &kSelfTables[k]);
        ASSERT_NE(g_self[k].load(), nullptr);
    }
    std::atomic<int> deliveries{0};
    std::atomic<int> callback_violations{0};
    std::atomic<int> notifications{0};
    const Clock::time_point deadline = Clock::now() + kTimeCap * scale;
    Finish finish(kDaemonThreads + kBinderThreads);
    std::vector<std::thread> threads;
    for (int d = 0; d < kDaemonThreads; ++d) {
        threads.emplace_back([&, d] {
            const std::string own = "own" + std::to_string(d);
            std::mt19937 random(4000 + d);
            for (int round = 0; round < kDaemonRounds * scale && Clock::now() < deadline; ++round) {
                const bool shared = random() % 2 == 0;
                VESK_HANDLE handle = shared ? registerService("shared", &kSharedNameTable)
                                            : registerService(own.c_str(), &kServiceTables[1]);
                if (handle == nullptr) {
                    ++g_entry_violations;
                    continue;
                }
                const std::vector<uint8_t> payload = Payload(kDaemonMark, d, round);
                for (int n = 0; n < 3; ++n) {
                    // A shared handle may be released by another thread at any moment.
                    const int32_t result = notifyCallback(handle, d, round, payload.data(),
                                                          static_cast<uint32_t>(payload.size()));
                    if (result != 0 && (result != -1 || !shared)) ++g_entry_violations;
                    ++notifications;
                }
                // A handle is released once: only the first daemon thread releases the shared
                // one. The others may still hold it then, and find it refused, or, once its
                // address is reused, reach the service that has it now.
                if (random() % 3 == 0 && (!shared || d == 0)) releaseService(handle);
                if (random() % 8 == 0) releaseService(nullptr);
                // "dm0" too, whose registration starts the control service: only the first
                // daemon thread releases it, so that others register it afresh and run the
                // start while they race.
                if (random() % 16 == 0) {
                    VESK_HANDLE dm0 = registerService("dm0", &kDm0Table);
                    if (dm0 == nullptr) ++g_entry_violations;
                    if (dm0 != nullptr && d == 0 && random() % 2 == 0) releaseService(dm0);
                }
            }
            finish.Done();
        });
    }
    const char* const targets[] = {"shared", "own0", "own1", "self0", "self1"};
    for (int t = 0; t < kBinderThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(5000 + t);
            for (int i = 0; i < kBinderOperations * scale && Clock::now() < deadline; ++i) {
                sp<IVeskService> service = IVeskService::tryGetService(targets[random() % 5]);
                if (service == nullptr) continue;
                if (random() % 6 == 0) {
                    EXPECT_TRUE(service->setCallback(new CheckingCallback(&deliveries,
                                                                          &callback_violations))
                                        .isOk());
                    continue;
                }
                const std::vector<uint8_t> bytes = Payload(kBinderMark, t, i);
                EXPECT_TRUE(service->sendRequestRaw(static_cast<int32_t>(random() % 1000), i,
                                                    hidl_vec<uint8_t>(bytes))
                                    .isOk());
            }
            finish.Done();
        });
    }
    AbortOnDeadlock(finish, kWatchdog * scale);
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(g_entry_violations, 0) << "a registration failed or a notification was refused "
                                        "for a handle that no thread had released";
    EXPECT_EQ(callback_violations, 0) << "a callback got a torn notification or was used freed";
    EXPECT_GT(notifications, 0);
    EXPECT_GT(g_self_released, 0);
    // Whatever the threads left, one registration of a name still gives one handle.
    VESK_HANDLE shared = registerService("shared", &kSharedNameTable);
    EXPECT_NE(shared, nullptr);
    EXPECT_EQ(registerService("shared", &kSharedNameTable), shared);
    releaseService(shared);
    for (int k = 0; k < kSelfServices; ++k) releaseService(g_self[k].exchange(nullptr));
}

}  // namespace
}  // namespace dovrin
}  // namespace quelt_modem
