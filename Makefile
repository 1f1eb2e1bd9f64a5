# The two commands a newcomer runs: `make demo` and `make test`.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build test demo clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# vesk-host plays the vendor daemon and the modem on the demo scenario (it needs only itself
# and the library it loads).
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target vesk-host
	$(BUILD)/tools/vesk_host/vesk-host samples/demo.scenario

# Benchmarks (docs/performance.md): a release build of their own, then every benchmark program.
BENCH_BUILD ?= build-bench
BENCH_FLAGS ?= --benchmark_repetitions=3 --benchmark_display_aggregates_only=true

.PHONY: bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	@while read -r program; do \
		echo "== $$program"; "$$program" $(BENCH_FLAGS) || exit 1; \
	done < $(BENCH_BUILD)/bench/benchmarks.txt

clean:
	rm -rf $(BUILD)
