// A selection request written out byte by byte from the frame layout, independently of the
// library's own writer, for suites that check what the modem receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk_test {

// The request of size bytes: 7F, size-2, 00, size-5, 00 00, A0 00, command, field 1, field 2
// (both 16-bit little-endian), the bitmap with bit (id % 8) of byte 15 + id / 8 set for each id
// of selected, and the end flag 7E.
inline std::vector<uint8_t> SelectionRequest(size_t size, uint8_t command, uint16_t field1,
                                             uint16_t field2, const std::vector<size_t>& selected) {
    std::vector<uint8_t> frame(size, 0);
    frame[0] = 0x7F;
    frame[1] = static_cast<uint8_t>((size - 2) & 0xFF);
    frame[2] = static_cast<uint8_t>((size - 2) >> 8);
    frame[4] = static_cast<uint8_t>((size - 5) & 0xFF);
    frame[5] = static_cast<uint8_t>((size - 5) >> 8);
    frame[8] = 0xA0;
    frame[10] = command;
    frame[11] = static_cast<uint8_t>(field1 & 0xFF);
    frame[12] = static_cast<uint8_t>(field1 >> 8);
    frame[13] = static_cast<uint8_t>(field2 & 0xFF);
    frame[14] = static_cast<uint8_t>(field2 >> 8);
    for (size_t id : selected) frame[15 + id / 8] |= static_cast<uint8_t>(1u << (id % 8));
    frame[size - 1] = 0x7E;
    return frame;
}

}  // namespace vesk_test
