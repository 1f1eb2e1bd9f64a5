#define LOG_TAG "dm_mask"

#include "DmMetricMask.h"

#include <android-base/logging.h>

#include "DmSelectFrames.h"
#include "MaskProblems.h"
#include "MetricMaskParser.h"

namespace quelt_modem {
namespace dovrin {

std::unique_ptr<DmMetricMask> DmMetricMask::tryCreate(const char* path) {
    MetricMaskContent content;
    MaskProblems problems;
    if (!LoadMetricMask(path, &content, &problems)) {
        LOG(ERROR) << DescribeUnusableFile("metric file", path != nullptr ? path : "(null)",
                                           problems);
        return nullptr;
    }
    std::unique_ptr<DmMetricMask> mask(new DmMetricMask());
    for (MetricGroup& group : content.groups) {
        mask->group_order_.emplace_back(group.name, group.id);
        mask->group_metrics_.emplace(std::move(group.name), std::move(group.metrics));
    }
    mask->ex_metrics_ = std::move(content.extended);
    mask->ex_internal_metrics_ = std::move(content.internal);
    return mask;
}

std::vector<std::vector<uint8_t>> DmMetricMask::getDmMetricSelectRequests() const {
    std::vector<std::vector<uint8_t>> requests;
    requests.reserve(group_order_.size());
    for (const auto& [name, group_id] : group_order_) {
        const auto metrics = group_metrics_.find(name);
        if (metrics == group_metrics_.end()) continue;  // cannot happen: both come from one list
        requests.push_back(
                MakeSelectRequest(kMetricSelectRequestSize, kMetricSelectCommand, group_id,
                                  static_cast<uint16_t>(metrics->second.size()), metrics->second));
    }
    return requests;
}

std::vector<uint8_t> DmMetricMask::getDmExMetricSelectRequest(bool enable) const {
    const std::vector<uint16_t> none;
    const std::vector<uint16_t>& ids = enable ? ex_metrics_ : none;
    return MakeSelectRequest(kExMetricSelectRequestSize, kExMetricSelectCommand,
                             static_cast<uint16_t>(ids.size()), 0, ids);
}

std::vector<uint8_t> DmMetricMask::getDmExMetricInternalSelectRequest(bool enable) const {
    const std::vector<uint16_t> none;
    const std::vector<uint16_t>& ids = enable ? ex_internal_metrics_ : none;
    return MakeSelectRequest(kExMetricSelectRequestSize, kExMetricInternalSelectCommand,
                             static_cast<uint16_t>(ids.size()), 0, ids);
}

}  // namespace dovrin
}  // namespace quelt_modem
