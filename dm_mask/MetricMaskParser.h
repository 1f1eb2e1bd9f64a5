// The metric file: metric groups with their identifiers and the metrics they select, and the
// extended and internal extended metrics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DmSelectFrames.h"
#include "MaskProblems.h"

namespace quelt_modem {
namespace dovrin {

constexpr uint32_t kMaxMetricGroupIdentifier = 0xFFFF;
constexpr uint32_t kMaxMetricIdentifier = kMetricIdentifierCount - 1;
constexpr uint32_t kMaxExMetricIdentifier = kExMetricIdentifierCount - 1;
// Each group costs one request; this bounds what one file can make the service send.
constexpr size_t kMaxMetricGroups = 1024;

struct MetricGroup {
    std::string name;
    uint16_t id;
    std::vector<uint16_t> metrics;  // in the order listed
    size_t line;
};

struct MetricMaskContent {
    std::vector<MetricGroup> groups;  // in file order
    std::vector<uint16_t> extended;   // in the order listed
    std::vector<uint16_t> internal;   // in the order listed
};

// Parses the text of a metric file. Every problem is reported; the result is usable only when
// none was.
bool ParseMetricMask(std::string_view text, MetricMaskContent* content, MaskProblems* problems);

// Reads the file (see ReadMaskFile) and parses it.
bool LoadMetricMask(const char* path, MetricMaskContent* content, MaskProblems* problems);

}  // namespace dovrin
}  // namespace quelt_modem
