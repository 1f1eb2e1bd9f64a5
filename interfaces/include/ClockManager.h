#pragma once

#include <cstdint>

namespace quelt_modem {

// The process's clock, behind an interface so that waits can be faked in tests.
class ClockManager {
  public:
    virtual ~ClockManager() = default;

    // Blocks the calling thread for the given number of seconds.
    virtual void Sleep(uint32_t seconds) = 0;
};

}  // namespace quelt_modem
