#pragma once

#include <stdint.h>  // Debian's StrongPointer.h uses uintptr_t without including it
#include <utils/StrongPointer.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DmMaskArena.h"
#include "DmMaskNameTable.h"

namespace quelt_modem {
namespace dovrin {

class DmLogMaskBuilder;

// A trace mask read from a trace mask file: which trace groups the modem should log.
class DmLogMask {
  public:
    // Length of the trace selection request.
    static constexpr size_t kTraceSelectRequestSize = 1941;

    // Parses the trace mask file at path; empty when the file is unusable (an ERROR line says
    // why). service is not kept.
    static std::unique_ptr<DmLogMask> tryCreate(
            const char* path,
            android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService>
                    service);

    // The trace selection request: a DM frame of kTraceSelectRequestSize bytes.
    std::vector<uint8_t> getDmTraceSelectRequest() const;

    // Chooses the command of the second trace start frame (true: 0x70, false: 0x72).
    bool trace_start_flag = false;

  private:
    friend class DmLogMaskBuilder;
    DmLogMask();

    using GroupIds = DmMaskNameTable<uint16_t>;
    using GroupEnabled = DmMaskNameTable<bool>;

    // The names of the groups and both tables' arrays, in a few blocks that grow with the file:
    // a mask costs a few allocations, not some for every group.
    std::unique_ptr<DmMaskArena> arena_;
    // Trace group name to its trace identifier, and to whether the group is selected. The keys
    // are the mask's own copies of the names, in arena_; the second table, made from the first
    // once the file is read, shares its slots and keys and has values of its own.
    GroupIds group_ids_;
    GroupEnabled group_enabled_;
    // The trace selection request, built with the mask from the groups that are on.
    std::vector<uint8_t> trace_select_request_;
};

}  // namespace dovrin
}  // namespace quelt_modem
