#define LOG_TAG "dm_mask"

#include "DmLogMask.h"

#include <android-base/logging.h>

#include "DmSelectFrames.h"
#include "MaskProblems.h"
#include "TraceMaskParser.h"

namespace quelt_modem {
namespace dovrin {

// The service is not used: building a mask never talks to the modem. Taking the reference by
// value lets it go when the call returns, so the mask holds none.
std::unique_ptr<DmLogMask> DmLogMask::tryCreate(
        const char* path,
        android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService>) {
    TraceMaskContent content;
    MaskProblems problems;
    if (!LoadTraceMask(path, &content, &problems)) {
        LOG(ERROR) << DescribeUnusableFile("trace mask file", path != nullptr ? path : "(null)",
                                           problems);
        return nullptr;
    }
    std::unique_ptr<DmLogMask> mask(new DmLogMask());
    mask->trace_start_flag = content.trace_start_flag;
    for (TraceGroup& group : content.groups) {
        mask->group_ids_.emplace(group.name, group.id);
        mask->group_enabled_.emplace(std::move(group.name), group.enabled);
    }
    return mask;
}

std::vector<uint8_t> DmLogMask::getDmTraceSelectRequest() const {
    std::vector<uint16_t> selected;
    for (const auto& [name, id] : group_ids_) {
        const auto enabled = group_enabled_.find(name);
        if (enabled != group_enabled_.end() && enabled->second) selected.push_back(id);
    }
    return MakeSelectRequest(kTraceSelectRequestSize, kTraceSelectCommand,
                             static_cast<uint16_t>(selected.size()), 0, selected);
}

}  // namespace dovrin
}  // namespace quelt_modem
