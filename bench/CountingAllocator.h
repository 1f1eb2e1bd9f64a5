// Counts the calls of the global operator new, per thread, so that a benchmark can show how
// many heap allocations one iteration of its loop makes.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace vesk_bench {

// Allocations made by the calling thread since it started.
uint64_t ThreadAllocations();

// Reports the allocations that the calling thread made while it lived, per iteration of the
// benchmark loop, as the counter "allocs/iter". Make it before the loop and let it go after:
//     { AllocationsPerIteration allocations(state); for (auto _ : state) {...} }
class AllocationsPerIteration {
  public:
    explicit AllocationsPerIteration(benchmark::State& state)
        : state_(state), start_(ThreadAllocations()) {}
    ~AllocationsPerIteration() {
        // Summed over the threads of a threaded run, then divided by all their iterations.
        state_.counters["allocs/iter"] =
                benchmark::Counter(static_cast<double>(ThreadAllocations() - start_),
                                   benchmark::Counter::kAvgIterations);
    }
    AllocationsPerIteration(const AllocationsPerIteration&) = delete;
    AllocationsPerIteration& operator=(const AllocationsPerIteration&) = delete;

  private:
    benchmark::State& state_;
    const uint64_t start_;
};

}  // namespace vesk_bench
