#pragma once

#include <ClockManager.h>

namespace quelt_modem {

// The real clock: Sleep blocks the calling thread.
class ClockManagerImpl : public ClockManager {
  public:
    constexpr ClockManagerImpl() = default;
    void Sleep(uint32_t seconds) override;
};

}  // namespace quelt_modem
