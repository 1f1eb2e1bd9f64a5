#include "DmFrames.h"

#include <DmFrame.h>

#include <algorithm>

namespace quelt_modem {
namespace dovrin {
namespace {

constexpr uint16_t kUpdatePeriod = 5;
constexpr uint32_t kModeWordBase = 0x5A657600;
constexpr uint32_t kModeWordNoDefaultMask = 0x5A6576FF;
constexpr uint32_t kVendorDefaultMaskCount = 4;

// The parameters most frames carry: a zero word, then value in width little-endian bytes.
std::vector<uint8_t> ZeroWordThen(uint32_t value, size_t width) {
    std::vector<uint8_t> parameters(4 + width, 0x00);
    PutLittleEndian(parameters.data() + 4, value, width);
    return parameters;
}

}  // namespace

std::vector<uint8_t> MakeDmFrame(DmCommand command, const std::vector<uint8_t>& parameters) {
    std::vector<uint8_t> frame;
    WriteDmFrame(kDmFrameOverhead + parameters.size(), static_cast<uint8_t>(command), &frame);
    std::copy(parameters.begin(), parameters.end(), frame.begin() + kDmParametersOffset);
    return frame;
}

std::vector<uint8_t> DmdModeCommand(int32_t mode) {
    std::vector<uint8_t> command(4);
    PutLittleEndian(command.data(), static_cast<uint32_t>(mode), 4);
    return command;
}

bool IsVendorDefaultMask(int32_t logging_index) {
    // Read unsigned, so that every negative index is out of range too.
    return static_cast<uint32_t>(logging_index) < kVendorDefaultMaskCount;
}

uint32_t LoggingSetupModeWord(int32_t logging_index) {
    if (!IsVendorDefaultMask(logging_index)) return kModeWordNoDefaultMask;
    return kModeWordBase + static_cast<uint32_t>(logging_index);
}

std::vector<uint8_t> LoggingSetupFrame(uint32_t mode_word) {
    return MakeDmFrame(DmCommand::kLoggingSetup, ZeroWordThen(mode_word, 4));
}

std::vector<uint8_t> UpdatePeriodFrame() {
    return MakeDmFrame(DmCommand::kUpdatePeriod, ZeroWordThen(kUpdatePeriod, 2));
}

std::vector<uint8_t> ExtendedMetricSymbolFrame(uint32_t word) {
    return MakeDmFrame(DmCommand::kExtendedMetricSymbols, ZeroWordThen(word, 4));
}

std::vector<uint8_t> TraceStartFrame() {
    return MakeDmFrame(DmCommand::kTraceStart, ZeroWordThen(0x01, 1));
}

std::vector<uint8_t> TraceOutputFrame(DmCommand command) {
    return MakeDmFrame(command, ZeroWordThen(0, 0));
}

std::vector<uint8_t> DmStopFrame() {
    return MakeDmFrame(DmCommand::kStop);
}

}  // namespace dovrin
}  // namespace quelt_modem
