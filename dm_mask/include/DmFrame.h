// The layout every DM frame shares. The mask library's selection requests and the control
// service's own commands are all written through it:
//
//   offset  0     start flag 7F
//           1-2   frame length less 2, 16-bit little-endian
//           3     00
//           4-5   frame length less 5, 16-bit little-endian
//           6-9   00 00 A0 00
//           10    command
//           11..  parameters
//           last  end flag 7E
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelt_modem {
namespace dovrin {

constexpr uint8_t kDmStartFlag = 0x7F;
constexpr uint8_t kDmEndFlag = 0x7E;
constexpr size_t kDmCommandOffset = 10;
constexpr size_t kDmParametersOffset = 11;
// The bytes of a frame that are not parameters: the header up to the command, the end flag.
constexpr size_t kDmFrameOverhead = kDmParametersOffset + 1;

// Writes the low `width` bytes of value at out, least significant first.
inline void PutLittleEndian(uint8_t* out, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Makes *frame the DM frame of `size` bytes (kDmFrameOverhead at least) that carries command,
// with every parameter byte zero. Reuses the vector's storage.
inline void WriteDmFrame(size_t size, uint8_t command, std::vector<uint8_t>* frame) {
    frame->assign(size, 0);
    uint8_t* out = frame->data();
    out[0] = kDmStartFlag;
    PutLittleEndian(out + 1, static_cast<uint32_t>(size - 2), 2);
    PutLittleEndian(out + 4, static_cast<uint32_t>(size - 5), 2);
    out[8] = 0xA0;
    out[kDmCommandOffset] = command;
    out[size - 1] = kDmEndFlag;
}

}  // namespace dovrin
}  // namespace quelt_modem
