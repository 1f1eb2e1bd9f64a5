#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DmMaskArena.h"
#include "DmMaskNameTable.h"

namespace quelt_modem {
namespace dovrin {

class DmMetricMaskBuilder;

// A metric mask read from a metric file: which metrics the modem should report.
class DmMetricMask {
  public:
    // Length of each metric selection request.
    static constexpr size_t kMetricSelectRequestSize = 529;
    // Length of each extended metric selection request.
    static constexpr size_t kExMetricSelectRequestSize = 1941;

    // Parses the metric file at path; empty when the file is unusable (an ERROR line says why).
    static std::unique_ptr<DmMetricMask> tryCreate(const char* path);

    // The metric selection requests, in the file's order; each a DM frame of
    // kMetricSelectRequestSize bytes. May be empty.
    std::vector<std::vector<uint8_t>> getDmMetricSelectRequests() const;

    // The number of metric selection requests, and request `index` of them (in sending order,
    // the same bytes as in getDmMetricSelectRequests) written into *request, reusing its
    // storage: the requests can be built and sent one at a time in one buffer. False, with
    // *request emptied, when there is no such request.
    size_t getDmMetricSelectRequestCount() const;
    bool getDmMetricSelectRequest(size_t index, std::vector<uint8_t>* request) const;

    // The extended metric selection request (kExMetricSelectRequestSize bytes); with enable
    // false it selects nothing.
    std::vector<uint8_t> getDmExMetricSelectRequest(bool enable) const;

    // The same for the internal extended metrics.
    std::vector<uint8_t> getDmExMetricInternalSelectRequest(bool enable) const;

    // Bytes of the bitmap of a metric group: one bit for each of its 4104 possible metrics.
    static constexpr size_t kMetricBitmapSize = 513;
    // Bytes of the bitmap of the extended and the internal extended metrics (15400 bits).
    static constexpr size_t kExMetricBitmapSize = 1925;

  private:
    friend class DmMetricMaskBuilder;
    DmMetricMask();

    // A group's metrics (see group_metrics_): a vector of bytes in the arena.
    struct Metrics {
        const uint8_t* data;
        uint16_t size;
    };

    // A metric selection request to make, in file order.
    struct GroupRequest {
        std::string_view name;
        uint16_t id;        // the group identifier
        uint16_t selected;  // how many metrics its bitmap selects
        Metrics metrics;
    };

    using GroupMetrics = DmMaskNameTable<Metrics>;
    using GroupOrder = std::vector<GroupRequest, DmMaskAllocator<GroupRequest>>;

    // The names, the metrics, the table's arrays and the order, in a few blocks that grow with
    // the file: a mask costs a few allocations, not some for every group. The order is made in
    // the arena and goes with it, never destroyed: all it holds is in the arena too.
    std::unique_ptr<DmMaskArena> arena_;
    // Metric group name to the metrics it selects: the bitmap of its request (kMetricBitmapSize
    // bytes, bit i % 8 of byte i / 8 for metric i) or, for a group of at most 256 metrics, their
    // numbers (two bytes each, little-endian: an even size below the bitmap's), so that a short
    // group keeps a few bytes instead of 513. The keys are the mask's own copies of the names,
    // in arena_.
    GroupMetrics group_metrics_;
    // The groups in file order: the order of the requests.
    GroupOrder& group_order_;
    // Bitmaps of the extended and the internal extended metrics (kExMetricBitmapSize bytes;
    // empty when the file lists none) and how many each selects.
    std::vector<uint8_t> ex_metrics_;
    std::vector<uint8_t> ex_internal_metrics_;
    uint16_t ex_metric_count_ = 0;
    uint16_t ex_internal_metric_count_ = 0;
};

}  // namespace dovrin
}  // namespace quelt_modem
