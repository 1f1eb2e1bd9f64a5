// Counts the calls of the global operator new, per thread, so that a benchmark can show how
// many heap allocations one iteration of its loop makes, and how many bytes the thread holds
// and held at most.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace vesk_bench {

// Allocations made by the calling thread since it started.
uint64_t ThreadAllocations();

// Heap bytes (as malloc_usable_size counts them) allocated by the calling thread and not yet
// freed, and the most it held since the last ResetThreadPeakBytes(). Memory that one thread
// allocates and another frees moves the figures of both; the benchmarks that use them
// allocate and free on one thread.
int64_t ThreadLiveBytes();
int64_t ThreadPeakBytes();
void ResetThreadPeakBytes();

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
