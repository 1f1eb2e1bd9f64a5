#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelt_modem {
namespace dovrin {

// Commands of the DM frames the control service builds itself.
enum class DmCommand : uint8_t {
    kLoggingSetup = 0x00,
    kStop = 0x02,
    kUpdatePeriod = 0x06,
    kTraceStart = 0x50,
    kTraceOutputImmediate = 0x70,
    kTraceOutputDeferred = 0x72,
    kExtendedMetricSymbols = 0xF0,
};

// The two integers that go with a request to "dm0": they tell the daemon what kind it is.
struct RequestPair {
    int32_t a;
    int32_t b;
};
constexpr RequestPair kModeCommandPair = {0, 0};
constexpr RequestPair kDmStopPair = {1, 0};
constexpr RequestPair kDmFramePair = {0, 1};

// DMD modes, sent as a bare 4-byte word.
constexpr int32_t kDmdModeExternalLogging = 1;
constexpr int32_t kDmdModeLogging = 2;

// Second word of the second extended metric symbol frame.
constexpr uint32_t kExtendedMetricSymbolsWord = 0x404E4925;

// The DM frame (DmFrame.h) that carries command and parameters.
std::vector<uint8_t> MakeDmFrame(DmCommand command, const std::vector<uint8_t>& parameters = {});

// The DMD mode command: the mode as a signed 32-bit little-endian word, unframed.
std::vector<uint8_t> DmdModeCommand(int32_t mode);

// The mode word of the logging-setup frame: names the vendor default mask 0 to 3, or none.
uint32_t LoggingSetupModeWord(int32_t logging_index);

// Whether logging_index names one of the vendor default masks.
bool IsVendorDefaultMask(int32_t logging_index);

std::vector<uint8_t> LoggingSetupFrame(uint32_t mode_word);
std::vector<uint8_t> UpdatePeriodFrame();
std::vector<uint8_t> ExtendedMetricSymbolFrame(uint32_t word);
std::vector<uint8_t> TraceStartFrame();
std::vector<uint8_t> TraceOutputFrame(DmCommand command);
std::vector<uint8_t> DmStopFrame();

}  // namespace dovrin
}  // namespace quelt_modem
