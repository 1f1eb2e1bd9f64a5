#include "ClockManagerImpl.h"

#include <chrono>
#include <thread>

namespace quelt_modem {

void ClockManagerImpl::Sleep(uint32_t seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

}  // namespace quelt_modem
