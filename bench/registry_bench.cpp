// The service registry's lookups: by name (every registerService) and by handle (every
// notifyCallback and releaseService), for names of 1 to 128 characters and 1 to 64 services.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "ServiceRegistry.h"
#include "VeskService.h"

namespace {

using quelt_modem::ServiceRegistry;
using quelt_modem::VeskService;
using vesk_bench::AllocationsPerIteration;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
static_assert(sizeof(kAlphabet) - 1 == 64, "one character per service");

// Name number index of the given length. The names share all but their last character, so
// every comparison runs the whole length: the registry's worst case.
std::string NameOf(size_t index, size_t length) {
    std::string name(length, 'v');
    name.back() = kAlphabet[index];
    return name;
}

// A registry with count services whose names have the given length.
class FilledRegistry {
  public:
    FilledRegistry(size_t count, size_t length) {
        for (size_t i = 0; i < count; ++i) {
            names_.push_back(NameOf(i, length));
            handles_.push_back(std::make_unique<VeskService>(names_.back().c_str()));
            if (registry_.findOrStartRegistering(names_.back().c_str()) != nullptr) std::abort();
            registry_.finishRegistering(names_.back().c_str(), handles_.back().get());
        }
    }
    ~FilledRegistry() {
        for (const auto& handle : handles_) registry_.remove(handle.get());
    }

    ServiceRegistry& registry() { return registry_; }
    const std::vector<std::string>& names() const { return names_; }
    const VeskService* handle(size_t index) const { return handles_[index].get(); }

  private:
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<VeskService>> handles_;
    ServiceRegistry registry_;
};

void LengthsAndCounts(benchmark::internal::Benchmark* b) {
    b->ArgNames({"length", "services"});
    b->ArgsProduct({{1, 16, 64, 128}, {1, 8, 64}});
}

// Finds each registered name in turn.
void BM_Registry_FindRegistered(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    const size_t count = static_cast<size_t>(state.range(1));
    FilledRegistry filled(count, length);
    std::vector<const char*> names;
    for (const auto& name : filled.names()) names.push_back(name.c_str());
    size_t next = 0;
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        VeskService* found = filled.registry().find(names[next]);
        benchmark::DoNotOptimize(found);
        if (++next == count) next = 0;
    }
    if (filled.registry().find(names[0]) != filled.handle(0)) state.SkipWithError("not found");
}
BENCHMARK(BM_Registry_FindRegistered)->Apply(LengthsAndCounts);

// Looks up a name that differs from every registered one in its last character.
void BM_Registry_FindUnregistered(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    const size_t count = static_cast<size_t>(state.range(1));
    FilledRegistry filled(count, length);
    std::string missing(length, 'v');
    missing.back() = '-';
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        VeskService* found = filled.registry().find(missing.c_str());
        benchmark::DoNotOptimize(found);
    }
    if (filled.registry().find(missing.c_str()) != nullptr) state.SkipWithError("found");
}
BENCHMARK(BM_Registry_FindUnregistered)->Apply(LengthsAndCounts);

// The check on every notification: is this handle one the registry holds? Under the registry's
// lock, taken shared.
void BM_Registry_HoldsHandle(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    FilledRegistry filled(count, 16);
    std::vector<const VeskService*> handles;
    for (size_t i = 0; i < count; ++i) handles.push_back(filled.handle(i));
    size_t next = 0;
    AllocationsPerIteration allocations(state);
    for (auto _ : state) {
        bool held = filled.registry().holds(handles[next]);
        benchmark::DoNotOptimize(held);
        if (++next == count) next = 0;
    }
}
BENCHMARK(BM_Registry_HoldsHandle)->ArgName("services")->Arg(1)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
