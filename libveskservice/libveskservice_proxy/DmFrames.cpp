#include "DmFrames.h"

namespace quelt_modem {
namespace dovrin {
namespace {

constexpr uint8_t kStartFlag = 0x7F;
constexpr uint8_t kEndFlag = 0x7E;
// The bytes of a frame that are not parameters: the header up to the command, the end flag.
constexpr size_t kFrameOverhead = 12;
constexpr uint16_t kUpdatePeriod = 5;
constexpr uint32_t kModeWordBase = 0x5A657600;
constexpr uint32_t kModeWordNoDefaultMask = 0x5A6576FF;
constexpr uint32_t kVendorDefaultMaskCount = 4;

void AppendLittleEndian(std::vector<uint8_t>& out, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back((value >> (8 * i)) & 0xFF);
}

// The parameters most frames carry: a zero word, then value in width little-endian bytes.
std::vector<uint8_t> ZeroWordThen(uint32_t value, size_t width) {
    std::vector<uint8_t> parameters(4, 0x00);
    AppendLittleEndian(parameters, value, width);
    return parameters;
}

}  // namespace

std::vector<uint8_t> MakeDmFrame(DmCommand command, const std::vector<uint8_t>& parameters) {
    const size_t n = kFrameOverhead + parameters.size();
    std::vector<uint8_t> frame;
    frame.reserve(n);
    frame.push_back(kStartFlag);
    AppendLittleEndian(frame, n - 2, 2);
    frame.push_back(0x00);
    AppendLittleEndian(frame, n - 5, 2);
    frame.insert(frame.end(), {0x00, 0x00, 0xA0, 0x00, static_cast<uint8_t>(command)});
    frame.insert(frame.end(), parameters.begin(), parameters.end());
    frame.push_back(kEndFlag);
    return frame;
}

std::vector<uint8_t> DmdModeCommand(int32_t mode) {
    std::vector<uint8_t> command;
    AppendLittleEndian(command, static_cast<uint32_t>(mode), 4);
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
