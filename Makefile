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

# $(call run-suite,DIR): the suite of the build in DIR, then each skipped test and the reason
# it gave (the run's status is ctest's).
define run-suite
	@status=0; ctest --test-dir $(1) --output-on-failure -j $(JOBS) \
		--output-junit ctest-results.xml || status=$$?; \
	scripts/print-skip-reasons.py $(1)/ctest-results.xml; exit $$status
endef

test: build
	$(call run-suite,$(BUILD))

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

# Reliability (docs/reliability.md): the whole suite under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, each in a build of its own; and the
# fuzzers (clang, libFuzzer), each for FUZZ_SECONDS after its regression inputs.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20

.PHONY: test-asan test-tsan fuzz
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVESK_SANITIZE=address $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(call run-suite,$(ASAN_BUILD))

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVESK_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	$(call run-suite,$(TSAN_BUILD))

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVESK_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The package a daemon outside the tree builds against (cmake/Install.cmake): headers, libraries,
# tools, samples, a CMake package and a pkg-config file, under PREFIX.
PREFIX ?= /usr/local
.PHONY: install
install: build
	cmake --install $(BUILD) --prefix $(abspath $(PREFIX))

clean:
	rm -rf $(BUILD)
