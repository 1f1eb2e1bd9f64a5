// Trace mask files, metric files and extended metric lists of a given size, in the formats of
// docs/mask-files.md, for the benchmarks; and the hostile files that must be cheap to refuse.
// Every file is generated here, deterministically, so that each run measures the same bytes.
#pragma once

#include <android-base/file.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vesk_bench {

// The largest file the mask library reads.
constexpr size_t kMaskFileLimit = 1024 * 1024;

// The formats' limits on entries.
constexpr uint32_t kTraceIdentifiers = 15400;
constexpr uint32_t kMetricIdentifiers = 4104;
constexpr uint32_t kExMetricIdentifiers = 15400;
constexpr uint32_t kMaxMetricGroups = 1024;

// Comment lines of up to 80 bytes until the text is `size` bytes long (or one byte short, when
// a single byte is left: a comment line needs two).
inline void FillWithComments(std::string* text, size_t size) {
    while (text->size() + 2 <= size) {
        const size_t room = size - text->size();
        const size_t length = room < 81 ? room : (room - 81 < 2 ? 40 : 80);
        text->append("#");
        text->append(length - 2, '-');
        text->append("\n");
    }
}

// A permutation of 0..count-1 (step is a prime that divides no count used here), so that
// identifiers come in no particular order.
inline uint32_t Spread(uint32_t i, uint32_t count) {
    return static_cast<uint32_t>((uint64_t{i} * 7919u) % count);
}

// Trace groups "TRACE_GROUP_NNNNN  ID  on|off" (every fourth off) up to `size` bytes or every
// trace identifier, then comment lines up to `size`.
inline std::string TraceMaskOfSize(size_t size) {
    std::string text = "trace_start immediate\n";
    char line[128];
    for (uint32_t i = 0; i < kTraceIdentifiers; ++i) {
        const int n = std::snprintf(line, sizeof(line), "TRACE_GROUP_%05u  %5u  %s\n", i,
                                    Spread(i, kTraceIdentifiers), i % 4 == 3 ? "off" : "on");
        if (text.size() + static_cast<size_t>(n) > size) break;
        text.append(line, static_cast<size_t>(n));
    }
    FillWithComments(&text, size);
    return text;
}

// Metric groups "group METRIC_GROUP_NNNN ID M M M ...": as many groups as lines of about 40
// bytes fit, at most 1024, each listing as many distinct metrics as fill its share of `size`
// (a line stays within 4000 bytes); then comment lines up to `size`.
inline std::string MetricFileOfSize(size_t size) {
    size_t groups = size / 40;
    if (groups < 1) groups = 1;
    if (groups > kMaxMetricGroups) groups = kMaxMetricGroups;
    size_t line_size = size / groups;
    if (line_size > 4000) line_size = 4000;
    std::string text;
    char word[32];
    for (uint32_t g = 0; g < groups; ++g) {
        const size_t start = text.size();
        std::snprintf(word, sizeof(word), "group METRIC_GROUP_%04u %u", g, g * 61);
        text += word;
        // Distinct within the group: a permutation of the group's metrics.
        for (uint32_t j = 0; j < kMetricIdentifiers; ++j) {
            const int n =
                    std::snprintf(word, sizeof(word), " %u", (j * 37 + g) % kMetricIdentifiers);
            if (text.size() - start + static_cast<size_t>(n) + 1 > line_size && j > 0) break;
            text.append(word, static_cast<size_t>(n));
        }
        text += "\n";
        if (text.size() > size) {  // the last line did not fit after all
            text.resize(start);
            break;
        }
    }
    FillWithComments(&text, size);
    return text;
}

// Lines "extended ID ..." of 50 identifiers each, then "internal ID ...", up to `size` bytes or
// every identifier of both lists, then comment lines up to `size`.
inline std::string ExtendedListsOfSize(size_t size) {
    std::string text;
    char word[16];
    for (const char* keyword : {"extended", "internal"}) {
        for (uint32_t i = 0; i < kExMetricIdentifiers;) {
            std::string line = keyword;
            for (int k = 0; k < 50 && i < kExMetricIdentifiers; ++k, ++i) {
                const int n =
                        std::snprintf(word, sizeof(word), " %u", Spread(i, kExMetricIdentifiers));
                line.append(word, static_cast<size_t>(n));
            }
            line += "\n";
            if (text.size() + line.size() > size) {
                FillWithComments(&text, size);
                return text;
            }
            text += line;
        }
    }
    FillWithComments(&text, size);
    return text;
}

// Lines made by make(i), i = 0, 1, ..., for as long as they fit in `size` bytes.
template <typename MakeLine>
std::string LinesUpTo(size_t size, MakeLine make) {
    std::string text;
    for (uint32_t i = 0;; ++i) {
        const std::string line = make(i);
        if (text.size() + line.size() > size) break;
        text += line;
    }
    return text;
}

// ---- Names built against the name hash --------------------------------------------------------

// A name of 16 characters from the number n: 'N', then 15 characters of the 64 that names may
// hold after their first (letters, digits, '_' and '.'), each from 6 bits of a mix of n.
inline std::string SixteenCharacterName(uint64_t n) {
    static constexpr char kCharacters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
    const auto mix = [](uint64_t x) {  // a bijection of 64-bit numbers that spreads every bit
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    std::string name(16, 'N');
    uint64_t bits = mix(n);
    for (size_t i = 1; i < name.size(); ++i) {
        if (i == 10) bits = mix(n ^ 0x5555555555555555ull);
        name[i] = kCharacters[bits & 63];
        bits >>= 6;
    }
    return name;
}

// What an attacker outside the process makes, who knows the library's hash and how it sizes its
// tables but not the process's key (hash stands for the attacker's guess of it): count distinct
// names of 16 characters that all fall into bucket 0 of a table of `buckets` buckets, found by
// trying names on every processor. In the library's table they fall into one bucket only if
// the guess was right. The names come in the same order on every run of a machine.
template <typename Hash>
std::vector<std::string> NamesInOneBucket(size_t count, size_t buckets, const Hash& hash) {
    const size_t threads =
            std::max<size_t>(1, std::min<size_t>(16, std::thread::hardware_concurrency()));
    std::vector<std::vector<std::string>> found(threads);
    std::vector<std::thread> workers;
    const size_t share = (count + threads - 1) / threads;
    for (size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (uint64_t n = t; found[t].size() < share; n += threads) {
                std::string name = SixteenCharacterName(n);
                if (hash(std::string_view(name)) % buckets == 0)
                    found[t].push_back(std::move(name));
            }
        });
    }
    std::vector<std::string> names;
    for (size_t t = 0; t < threads; ++t) {
        workers[t].join();
        for (std::string& name : found[t]) names.push_back(std::move(name));
    }
    names.resize(count);
    return names;
}

// count distinct names of the same form, with no regard to the hash.
inline std::vector<std::string> DistinctNames(size_t count) {
    std::vector<std::string> names;
    for (uint64_t n = 0; names.size() < count; ++n) names.push_back(SixteenCharacterName(n));
    return names;
}

// Trace groups "NAME ID on|off" of the names, with the identifiers of TraceMaskOfSize, up to
// `size` bytes; past the 15 400th group the identifiers come round again (lines refused as
// identifiers used twice), so a file of more names than identifiers is refused.
inline std::string TraceGroupsOfNames(const std::vector<std::string>& names, size_t size) {
    std::string text = "trace_start immediate\n";
    char tail[32];
    for (uint32_t i = 0; i < names.size(); ++i) {
        const int n = std::snprintf(tail, sizeof(tail), " %u %s\n",
                                    Spread(i % kTraceIdentifiers, kTraceIdentifiers),
                                    i % 4 == 3 ? "off" : "on");
        if (text.size() + names[i].size() + static_cast<size_t>(n) > size) break;
        text += names[i];
        text.append(tail, static_cast<size_t>(n));
    }
    return text;
}

// Metric groups "group NAME ID 0" of the names (identifiers 0, 1, ...), up to `size` bytes: past
// the 1024th group every line is refused.
inline std::string MetricGroupsOfNames(const std::vector<std::string>& names, size_t size) {
    std::string text;
    for (uint32_t i = 0; i < names.size(); ++i) {
        const std::string line = "group " + names[i] + " " + std::to_string(i % 65536) + " 0\n";
        if (text.size() + line.size() > size) break;
        text += line;
    }
    return text;
}

// A metric file of 1024 short groups, four metrics each.
inline std::string ShortMetricGroups() {
    std::string text;
    for (uint32_t g = 0; g < kMaxMetricGroups; ++g) {
        text += "group METRIC_GROUP_" + std::to_string(g) + " " + std::to_string(g);
        for (uint32_t k = 0; k < 4; ++k)
            text += " " + std::to_string((g + k * 1000) % kMetricIdentifiers);
        text += "\n";
    }
    return text;
}

// A metric file of `size` bytes that lists every extended and internal extended metric, then
// `groups` groups that share what is left evenly, each listing as many distinct metrics as fit.
inline std::string MetricFileWithExtendedLists(size_t size, uint32_t groups) {
    std::string lists = ExtendedListsOfSize(size);
    lists.resize(lists.find('#') == std::string::npos ? lists.size() : lists.find('#'));
    std::string text;
    const size_t line_size = std::min<size_t>(4000, (size - lists.size()) / groups);
    char word[32];
    for (uint32_t g = 0; g < groups; ++g) {
        const size_t start = text.size();
        std::snprintf(word, sizeof(word), "group METRIC_GROUP_%04u %u", g, g * 61);
        text += word;
        for (uint32_t j = 0; j < kMetricIdentifiers; ++j) {
            const int n =
                    std::snprintf(word, sizeof(word), " %u", (j * 37 + g) % kMetricIdentifiers);
            if (text.size() - start + static_cast<size_t>(n) + 1 > line_size && j > 0) break;
            text.append(word, static_cast<size_t>(n));
        }
        text += "\n";
    }
    text += lists;
    FillWithComments(&text, size);
    return text;
}

// The files at the limit that the mask library must refuse cheaply.
struct HostileFile {
    const char* name;
    bool metric;  // a metric file; otherwise a trace mask file
    std::string (*make)();
};

inline const HostileFile* HostileFiles(size_t* count) {
    static const HostileFile kFiles[] = {
            // Every line lists a whole group, then a metric already listed: each range is
            // expanded before the line fails, unless the parser stops at the line's failure.
            {"metric_failing_ranges", true,
             [] {
                 return LinesUpTo(kMaskFileLimit, [](uint32_t i) {
                     return "group G" + std::to_string(i) + " " + std::to_string(i % 65536) +
                            " 0-4103 0\n";
                 });
             }},
            // Valid groups past the limit of 1024, each naming every metric.
            {"metric_too_many_groups", true,
             [] {
                 return LinesUpTo(kMaskFileLimit, [](uint32_t i) {
                     return "group G" + std::to_string(i) + " " + std::to_string(i % 65536) +
                            " 0-4103\n";
                 });
             }},
            {"metric_short_bad_lines", true,
             [] { return LinesUpTo(kMaskFileLimit, [](uint32_t) { return std::string("x\n"); }); }},
            {"trace_short_bad_lines", false,
             [] { return LinesUpTo(kMaskFileLimit, [](uint32_t) { return std::string("x\n"); }); }},
            // A usable file at the limit but for its first line: everything after it is still
            // checked, for the count of problems.
            {"trace_bad_first_line", false,
             [] {
                 std::string text = "BAD_FIRST_LINE 99999 on\n" + TraceMaskOfSize(kMaskFileLimit);
                 text.resize(kMaskFileLimit);
                 return text.substr(0, text.rfind('\n') + 1);
             }},
            {"metric_bad_first_line", true,
             [] {
                 std::string text = "bogus\n" + MetricFileOfSize(kMaskFileLimit);
                 text.resize(kMaskFileLimit);
                 return text.substr(0, text.rfind('\n') + 1);
             }},
            // Distinct names all on one identifier: every line but the first is refused, and a
            // refused line must leave nothing behind.
            {"trace_one_identifier", false,
             [] {
                 return LinesUpTo(kMaskFileLimit, [](uint32_t i) {
                     char line[48];
                     std::snprintf(line, sizeof(line), "TRACE_GROUP_%08u 0 on\n", i);
                     return std::string(line);
                 });
             }},
            // The same with names of three characters: the most lines a name each.
            {"trace_short_names_one_identifier", false,
             [] {
                 static constexpr char kRest[] =
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
                 return LinesUpTo(kMaskFileLimit, [](uint32_t i) {
                     std::string line = "aaa 0 on\n";
                     line[0] = kRest[(i / 4096) % 52];
                     line[1] = kRest[(i / 64) % 64];
                     line[2] = kRest[i % 64];
                     return line;
                 });
             }},
            // Lines longer than the line limit.
            {"trace_long_lines", false,
             [] {
                 return LinesUpTo(kMaskFileLimit,
                                  [](uint32_t) { return std::string(5000, 'A') + "\n"; });
             }},
            // Bytes of every value, a line feed now and then.
            {"metric_binary", true,
             [] {
                 std::string text(kMaskFileLimit, '\0');
                 uint32_t x = 12345;
                 for (char& c : text) {
                     x = x * 1103515245u + 12345u;
                     c = static_cast<char>(x >> 24);
                 }
                 return text;
             }},
    };
    *count = sizeof(kFiles) / sizeof(kFiles[0]);
    return kFiles;
}

// A directory of its own for generated files, removed with everything in it when the program
// ends.
class ScratchDir {
  public:
    static const ScratchDir& Get() {
        static ScratchDir dir;
        return dir;
    }
    // Writes text to a file of the directory and returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string path = std::string(dir_.path) + "/" + name;
        if (!android::base::WriteStringToFile(text, path)) std::abort();
        return path;
    }

  private:
    ScratchDir() = default;
    TemporaryDir dir_;
};

// The files of applyLogMask with both files at their 1 MiB limit, written once: every trace
// identifier with comment lines up to the limit; 1024 metric groups that share the limit; and
// 963 groups that share what every extended and internal extended metric leaves of it.
inline const std::string& TraceMaskAtLimitPath() {
    static const std::string path =
            ScratchDir::Get().Write("limit.mask", TraceMaskOfSize(kMaskFileLimit));
    return path;
}
inline const std::string& MetricFileAtLimitPath() {
    static const std::string path =
            ScratchDir::Get().Write("limit.metric", MetricFileOfSize(kMaskFileLimit));
    return path;
}
inline const std::string& MetricFileWithExtendedListsAtLimitPath() {
    static const std::string path = ScratchDir::Get().Write(
            "limit_extended.metric", MetricFileWithExtendedLists(kMaskFileLimit, 963));
    return path;
}

// The floor of every parse: open the file, read it whole into page-aligned memory that the
// process already holds (so that the read pays no page faults of a fresh buffer), and count its
// lines (its line feeds, and a last line without one). Returns the line count.
inline size_t ReadAndCountLines(const char* path) {
    constexpr size_t kPage = 4096;
    // Room for the largest file the library reads and one byte more, to see that it ended.
    static char* const buffer = [] {
        void* memory = nullptr;
        if (posix_memalign(&memory, kPage, kMaskFileLimit + kPage) != 0) std::abort();
        memset(memory, 0, kMaskFileLimit + kPage);
        return static_cast<char*>(memory);
    }();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    struct stat st;
    if (fstat(fd, &st) != 0) std::abort();
    const size_t size = static_cast<size_t>(st.st_size);
    if (size > kMaskFileLimit) std::abort();
    size_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer + total, size + 1 - total);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
        if (total == size + 1) break;
    }
    close(fd);
    // Sixteen bytes a step in vector instructions, as a careful line counter would count
    // (std::count takes a byte a step with g++ 12, four times as long as the read itself).
    using Bytes = uint8_t __attribute__((vector_size(16)));
    size_t feeds = 0;
    size_t i = 0;
    while (i + sizeof(Bytes) <= total) {
        Bytes found = {};  // each byte counts up to 255 line feeds
        for (int k = 0; k < 255 && i + sizeof(Bytes) <= total; ++k, i += sizeof(Bytes)) {
            Bytes bytes;
            memcpy(&bytes, buffer + i, sizeof(bytes));
            found -= reinterpret_cast<Bytes>(bytes == '\n');
        }
        for (size_t k = 0; k < sizeof(Bytes); ++k) feeds += found[k];
    }
    for (; i < total; ++i) feeds += buffer[i] == '\n' ? 1 : 0;
    const bool unterminated = total > 0 && buffer[total - 1] != '\n';
    return feeds + (unterminated ? 1 : 0);
}

}  // namespace vesk_bench
