#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quelt_modem {
namespace dovrin {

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

    // The extended metric selection request (kExMetricSelectRequestSize bytes); with enable
    // false it selects nothing.
    std::vector<uint8_t> getDmExMetricSelectRequest(bool enable) const;

    // The same for the internal extended metrics.
    std::vector<uint8_t> getDmExMetricInternalSelectRequest(bool enable) const;

  private:
    DmMetricMask() = default;

    // Metric group name to the metric identifiers it selects.
    std::unordered_map<std::string, std::vector<uint16_t>> group_metrics_;
    // Group names with their group identifiers, in file order: the order of the requests.
    std::vector<std::pair<std::string, uint16_t>> group_order_;
    std::vector<uint16_t> ex_metrics_;
    std::vector<uint16_t> ex_internal_metrics_;
};

}  // namespace dovrin
}  // namespace quelt_modem
