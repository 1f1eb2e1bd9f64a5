// The mask library against the floor of any parser: for trace mask files, metric files and
// extended metric lists from 10 lines to the 1 MiB limit, DmLogMask::tryCreate and
// DmMetricMask::tryCreate beside reading the same file and counting its lines, measured in turn
// in the same loop; and the hostile files that the library must refuse cheaply.
//
// Counters: ratio (parse time / floor time), floor_us, allocs/line (heap allocations of one
// parse per line of the file), kept_bytes (heap bytes the mask holds afterwards), peak_bytes
// (the most heap the parse held at once, the kept bytes included), file_bytes and lines.
#define LOG_TAG "mask_parse_bench"

#include <DmLogMask.h>
#include <DmMaskArena.h>
#include <DmMaskNameHash.h>
#include <DmMaskNameTable.h>
#include <DmMetricMask.h>
#include <android-base/logging.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CountingAllocator.h"
#include "MaskFileGenerators.h"
#include "MaskFileReader.h"
#include "MaskProblems.h"
#include "TraceMaskParser.h"

namespace {

using quelt_modem::dovrin::DmLogMask;
using quelt_modem::dovrin::DmMetricMask;
using vesk_bench::kMaskFileLimit;
using Clock = std::chrono::steady_clock;

enum class FileKind { kTrace, kMetric, kExtended };

const char* NameOf(FileKind kind) {
    switch (kind) {
        case FileKind::kTrace:
            return "trace";
        case FileKind::kMetric:
            return "metric";
        case FileKind::kExtended:
            return "extended";
    }
    return "?";
}

// The sizes of each series: about 10 lines, then up to the limit.
constexpr int64_t kTenLines = 10;
const int64_t kSizes[] = {kTenLines, 4 * 1024, 32 * 1024, 256 * 1024, kMaskFileLimit};

std::string TextOf(FileKind kind, int64_t size) {
    // Ten lines of each kind: a trace line is about 30 bytes, a metric line 40, an extended line
    // of 50 identifiers about 300.
    const size_t bytes = size == kTenLines ? (kind == FileKind::kTrace    ? 10 * 30
                                              : kind == FileKind::kMetric ? 10 * 40
                                                                          : 10 * 300)
                                           : static_cast<size_t>(size);
    switch (kind) {
        case FileKind::kTrace:
            return vesk_bench::TraceMaskOfSize(bytes);
        case FileKind::kMetric:
            return vesk_bench::MetricFileOfSize(bytes);
        case FileKind::kExtended:
            return vesk_bench::ExtendedListsOfSize(bytes);
    }
    return {};
}

// The generated file of a kind and size, written on first use.
const std::string& PathOf(FileKind kind, int64_t size) {
    static std::map<std::pair<FileKind, int64_t>, std::string> paths;
    auto& path = paths[{kind, size}];
    if (path.empty()) {
        path = vesk_bench::ScratchDir::Get().Write(
                std::string(NameOf(kind)) + "_" + std::to_string(size) +
                        (kind == FileKind::kTrace ? ".mask" : ".metric"),
                TextOf(kind, size));
    }
    return path;
}

// One parse as the service does it; true when the file was usable. The mask is kept in *held
// (the previous one goes once the new one is built, as the service replaces its member).
struct Held {
    std::unique_ptr<DmLogMask> trace;
    std::unique_ptr<DmMetricMask> metric;
};

bool Parse(bool metric, const char* path, Held* held) {
    if (metric) {
        held->metric = DmMetricMask::tryCreate(path);
        return held->metric != nullptr;
    }
    held->trace = DmLogMask::tryCreate(path, nullptr);
    return held->trace != nullptr;
}

// The heap figures of one parse, from nothing held to the mask held.
void MemoryCounters(benchmark::State& state, bool metric, const char* path, size_t lines) {
    Held held;
    // What the parse takes, not the block of a mask that went before.
    quelt_modem::dovrin::DmMaskArena::DropSpare();
    const int64_t live_before = vesk_bench::ThreadLiveBytes();
    const uint64_t allocations_before = vesk_bench::ThreadAllocations();
    vesk_bench::ResetThreadPeakBytes();
    Parse(metric, path, &held);
    const uint64_t allocations = vesk_bench::ThreadAllocations() - allocations_before;
    state.counters["allocs/line"] = static_cast<double>(allocations) / static_cast<double>(lines);
    state.counters["kept_bytes"] = static_cast<double>(vesk_bench::ThreadLiveBytes() - live_before);
    state.counters["peak_bytes"] = static_cast<double>(vesk_bench::ThreadPeakBytes() - live_before);
}

// Each iteration reads the file and counts its lines (the floor), then parses it; the
// benchmark's time is the parse's, and the floor's is a counter beside it.
void RunBesideFloor(benchmark::State& state, bool metric, const std::string& path,
                    bool expect_usable) {
    Held held;
    Clock::duration floor{};
    Clock::duration parse{};
    size_t lines = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        lines = vesk_bench::ReadAndCountLines(path.c_str());
        const Clock::time_point read = Clock::now();
        const bool usable = Parse(metric, path.c_str(), &held);
        const Clock::time_point parsed = Clock::now();
        if (usable != expect_usable) {
            state.SkipWithError(expect_usable ? "the file was refused" : "the file was accepted");
            return;
        }
        benchmark::DoNotOptimize(lines);
        floor += read - start;
        parse += parsed - read;
        state.SetIterationTime(std::chrono::duration<double>(parsed - read).count());
    }
    held = Held();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["floor_us"] =
            std::chrono::duration<double, std::micro>(floor).count() / iterations;
    state.counters["ratio"] = std::chrono::duration<double>(parse).count() /
                              std::chrono::duration<double>(floor).count();
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["lines"] = static_cast<double>(lines);
    MemoryCounters(state, metric, path.c_str(), lines);
}

void BM_Parse(benchmark::State& state, FileKind kind) {
    RunBesideFloor(state, kind != FileKind::kTrace, PathOf(kind, state.range(0)), true);
}

void SizeSeries(benchmark::internal::Benchmark* b) {
    b->ArgName("bytes");
    for (int64_t size : kSizes) b->Arg(size);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_Parse, trace, FileKind::kTrace)->Apply(SizeSeries);
BENCHMARK_CAPTURE(BM_Parse, metric, FileKind::kMetric)->Apply(SizeSeries);
BENCHMARK_CAPTURE(BM_Parse, extended, FileKind::kExtended)->Apply(SizeSeries);

// 1024 groups that each name every metric with one range: little text, the most selected.
void BM_Parse_FullGroups(benchmark::State& state) {
    static const std::string path = [] {
        std::string text;
        for (uint32_t i = 0; i < vesk_bench::kMaxMetricGroups; ++i) {
            text += "group METRIC_GROUP_" + std::to_string(i) + " " + std::to_string(i) +
                    " 0-4103\n";
        }
        return vesk_bench::ScratchDir::Get().Write("full_groups.metric", text);
    }();
    RunBesideFloor(state, true, path, true);
}
BENCHMARK(BM_Parse_FullGroups)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 1024 groups of four metrics each: the fixed cost of a group.
void BM_Parse_ShortGroups(benchmark::State& state) {
    static const std::string path = vesk_bench::ScratchDir::Get().Write(
            "short_groups.metric", vesk_bench::ShortMetricGroups());
    RunBesideFloor(state, true, path, true);
}
BENCHMARK(BM_Parse_ShortGroups)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every trace identifier once and nothing else: the 1 MiB trace mask without its comments.
void BM_Parse_AllTraceGroups(benchmark::State& state) {
    static const std::string path = [] {
        std::string text = vesk_bench::TraceMaskOfSize(kMaskFileLimit);
        text.resize(text.find('#'));
        return vesk_bench::ScratchDir::Get().Write("all_groups.mask", text);
    }();
    RunBesideFloor(state, false, path, true);
}
BENCHMARK(BM_Parse_AllTraceGroups)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same file read and its lines taken as the library's parse takes them, into a builder that
// keeps nothing: what the lines cost without any table, beside the floor.
void BM_TraceLinesAlone(benchmark::State& state) {
    using quelt_modem::dovrin::MaskProblems;
    struct Discard : quelt_modem::dovrin::TraceMaskBuilder {
        void SetTraceStart(bool) override {}
        void AddGroup(std::string_view name, uint16_t id, bool, size_t, MaskProblems*) override {
            sum += name.size() + id;
        }
        size_t sum = 0;
    };
    std::string text = vesk_bench::TraceMaskOfSize(kMaskFileLimit);
    text.resize(text.find('#'));
    const std::string path = vesk_bench::ScratchDir::Get().Write("lines_alone.mask", text);
    Clock::duration floor{};
    Clock::duration lines{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(vesk_bench::ReadAndCountLines(path.c_str()));
        const Clock::time_point read = Clock::now();
        MaskProblems problems = MaskProblems::FirstOnly();
        quelt_modem::dovrin::FileText file;
        Discard builder;
        if (!quelt_modem::dovrin::ReadMaskFile(path.c_str(), &file, &problems) ||
            !quelt_modem::dovrin::ParseTraceMaskText<quelt_modem::dovrin::ProblemMessages::kNone>(
                    file, &builder, &problems)) {
            state.SkipWithError("the file was refused");
            return;
        }
        benchmark::DoNotOptimize(builder.sum);
        const Clock::time_point parsed = Clock::now();
        floor += read - start;
        lines += parsed - read;
        state.SetIterationTime(std::chrono::duration<double>(parsed - read).count());
    }
    state.counters["floor_us"] = std::chrono::duration<double, std::micro>(floor).count() /
                                 static_cast<double>(state.iterations());
    state.counters["ratio"] = std::chrono::duration<double>(lines).count() /
                              std::chrono::duration<double>(floor).count();
}
BENCHMARK(BM_TraceLinesAlone)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- Names that defeat the hash -------------------------------------------------------------

// The attacker's view of the library's name hash: everything the library's code says, and a
// guess of what it does not, the process's key (here: all zeros).
quelt_modem::dovrin::DmMaskNameHash AttackersHash() {
    return quelt_modem::dovrin::DmMaskNameHash(quelt_modem::dovrin::DmMaskHashKey{});
}

// The slot counts of the library's tables for a file of the limit's groups, found as an attacker
// with the library's source finds them: tables of the same type, sized as the masks size them,
// where a name's probe starts at its hash modulo the slot count.
size_t TraceTableBuckets() {
    return quelt_modem::dovrin::DmMaskNameTable<uint16_t>::SlotsFor(vesk_bench::kTraceIdentifiers);
}
size_t MetricTableBuckets() {
    return quelt_modem::dovrin::DmMaskNameTable<int>::SlotsFor(vesk_bench::kMaxMetricGroups);
}

// A file built from names that collide in the library's table, and the same file with names
// that do not.
struct CollidingFile {
    const char* name;
    bool metric;
    bool usable;
    std::string (*make)(const std::vector<std::string>& names);
    size_t names;    // how many names the file takes at most
    size_t buckets;  // of the table the names are built against
};

const std::vector<CollidingFile>& CollidingFiles() {
    static const std::vector<CollidingFile> files = {
            // Every trace identifier once, under names in one bucket.
            {"trace_accepted", false, true,
             [](const std::vector<std::string>& names) {
                 return vesk_bench::TraceGroupsOfNames(names, kMaskFileLimit);
             },
             vesk_bench::kTraceIdentifiers, TraceTableBuckets()},
            // 1 MiB of such lines: past the 15 400th the identifiers come again, and the file
            // is refused.
            {"trace_refused", false, false,
             [](const std::vector<std::string>& names) {
                 return vesk_bench::TraceGroupsOfNames(names, kMaskFileLimit);
             },
             kMaskFileLimit / 28 + 1, TraceTableBuckets()},
            // 1 MiB of metric groups, refused past the 1024th.
            {"metric_refused", true, false,
             [](const std::vector<std::string>& names) {
                 return vesk_bench::MetricGroupsOfNames(names, kMaskFileLimit);
             },
             kMaskFileLimit / 29 + 1, MetricTableBuckets()},
    };
    return files;
}

// Each iteration reads the file of colliding names and counts its lines (the floor), parses the
// file of distinct names of the same form, then the colliding one. Time: the colliding parse.
// ratio_to_distinct: colliding / distinct; ratio: colliding / floor.
void BM_CollidingNames(benchmark::State& state) {
    const CollidingFile& file = CollidingFiles()[static_cast<size_t>(state.range(0))];
    state.SetLabel(file.name);
    static std::map<int64_t, std::pair<std::string, std::string>> paths;
    auto& [colliding, distinct] = paths[state.range(0)];
    if (colliding.empty()) {
        const char* suffix = file.metric ? ".metric" : ".mask";
        colliding = vesk_bench::ScratchDir::Get().Write(
                std::string("colliding_") + file.name + suffix,
                file.make(vesk_bench::NamesInOneBucket(file.names, file.buckets, AttackersHash())));
        distinct = vesk_bench::ScratchDir::Get().Write(
                std::string("distinct_") + file.name + suffix,
                file.make(vesk_bench::DistinctNames(file.names)));
    }
    Held held;
    Clock::duration floor{};
    Clock::duration plain{};
    Clock::duration attacked{};
    size_t lines = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        lines = vesk_bench::ReadAndCountLines(colliding.c_str());
        const Clock::time_point read = Clock::now();
        const bool plain_usable = Parse(file.metric, distinct.c_str(), &held);
        const Clock::time_point parsed_plain = Clock::now();
        const bool usable = Parse(file.metric, colliding.c_str(), &held);
        const Clock::time_point parsed = Clock::now();
        if (usable != file.usable || plain_usable != file.usable) {
            state.SkipWithError(file.usable ? "a file was refused" : "a file was accepted");
            return;
        }
        benchmark::DoNotOptimize(lines);
        floor += read - start;
        plain += parsed_plain - read;
        attacked += parsed - parsed_plain;
        state.SetIterationTime(std::chrono::duration<double>(parsed - parsed_plain).count());
    }
    held = Held();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["floor_us"] =
            std::chrono::duration<double, std::micro>(floor).count() / iterations;
    state.counters["distinct_us"] =
            std::chrono::duration<double, std::micro>(plain).count() / iterations;
    state.counters["ratio"] = std::chrono::duration<double>(attacked).count() /
                              std::chrono::duration<double>(floor).count();
    state.counters["ratio_to_distinct"] = std::chrono::duration<double>(attacked).count() /
                                          std::chrono::duration<double>(plain).count();
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(colliding));
    state.counters["lines"] = static_cast<double>(lines);
    MemoryCounters(state, file.metric, colliding.c_str(), lines);
}
BENCHMARK(BM_CollidingNames)
        ->ArgName("file")
        ->DenseRange(0, 2)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);

// What the contract's form of a trace mask costs by itself: the names of the groups of a
// trace series file (already split out) inserted into two hash tables keyed by the names, with
// the names copied, the tables sized first and their arrays taken from an arena as the mask
// does. Beside the parse of the same file it shows how much of the parse is the tables.
void BM_TraceTablesAlone(benchmark::State& state) {
    using quelt_modem::dovrin::DmMaskNameTable;
    const std::string text = TextOf(FileKind::kTrace, state.range(0));
    std::vector<std::pair<std::string, uint16_t>> groups;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("TRACE_GROUP_", 0) != 0) continue;
        const size_t space = line.find(' ');
        groups.emplace_back(line.substr(0, space), static_cast<uint16_t>(groups.size()));
    }
    for (auto _ : state) {
        quelt_modem::dovrin::DmMaskArena arena(1024);
        // As the mask does: one block for what the tables will hold (the first table's arrays,
        // the second's values, and the names), the first table sized before the first
        // insertion, each name hashed once from the file's text and copied as it is inserted,
        // and the second table made from the first at the end.
        arena.Reserve(DmMaskNameTable<uint16_t>::BytesFor(groups.size()) +
                      DmMaskNameTable<bool>::BytesForValuesOf(groups.size()) + groups.size() * 24);
        DmMaskNameTable<uint16_t> ids(&arena);
        DmMaskNameTable<bool> enabled(&arena);
        ids.Reserve(groups.size());
        for (const auto& [name, id] : groups) ids.TryEmplaceCopyOf(name, ids.HashOf(name), id);
        enabled.CopyNamesOf(ids, [](uint16_t id) { return id % 4 != 3; });
        benchmark::DoNotOptimize(ids.size() + enabled.size());
    }
    state.counters["groups"] = static_cast<double>(groups.size());
    state.counters["ns/group"] = benchmark::Counter(
            static_cast<double>(groups.size()),
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TraceTablesAlone)
        ->ArgName("bytes")
        ->Arg(32 * 1024)
        ->Arg(256 * 1024)
        ->Arg(kMaskFileLimit)
        ->Unit(benchmark::kMicrosecond);

void BM_Refuse(benchmark::State& state) {
    size_t count = 0;
    const vesk_bench::HostileFile* files = vesk_bench::HostileFiles(&count);
    const vesk_bench::HostileFile& file = files[state.range(0)];
    state.SetLabel(file.name);
    static std::map<int64_t, std::string> paths;
    std::string& path = paths[state.range(0)];
    if (path.empty()) {
        path = vesk_bench::ScratchDir::Get().Write(
                std::string(file.name) + (file.metric ? ".metric" : ".mask"), file.make());
    }
    RunBesideFloor(state, file.metric, path, false);
}

void HostileSeries(benchmark::internal::Benchmark* b) {
    size_t count = 0;
    vesk_bench::HostileFiles(&count);
    b->ArgName("file");
    for (size_t i = 0; i < count; ++i) b->Arg(static_cast<int64_t>(i));
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Refuse)->Apply(HostileSeries);

}  // namespace

int main(int argc, char** argv) {
    // The library's ERROR lines for the hostile files go nowhere: they are expected.
    android::base::SetLogger([](android::base::LogId, android::base::LogSeverity, const char*,
                                const char*, unsigned int, const char*) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
