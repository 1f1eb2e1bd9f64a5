#include "DmSelectFrames.h"

namespace quelt_modem {
namespace dovrin {

std::vector<uint8_t> MakeDmFrame(size_t size, uint8_t command) {
    std::vector<uint8_t> frame(size, 0);
    frame[0] = 0x7F;
    PutLe16(&frame, 1, static_cast<uint16_t>(size - 2));
    PutLe16(&frame, 4, static_cast<uint16_t>(size - 5));
    frame[8] = 0xA0;
    frame[10] = command;
    frame[size - 1] = 0x7E;
    return frame;
}

void PutLe16(std::vector<uint8_t>* frame, size_t offset, uint16_t value) {
    (*frame)[offset] = static_cast<uint8_t>(value & 0xFF);
    (*frame)[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void SetSelectBit(std::vector<uint8_t>* frame, uint32_t id) {
    const size_t byte = kSelectBitmapOffset + id / 8;
    if (byte + 1 >= frame->size()) return;
    (*frame)[byte] |= static_cast<uint8_t>(1u << (id % 8));
}

std::vector<uint8_t> MakeSelectRequest(size_t size, uint8_t command, uint16_t header_first,
                                       uint16_t header_second, const std::vector<uint16_t>& ids) {
    std::vector<uint8_t> frame = MakeDmFrame(size, command);
    PutLe16(&frame, kSelectHeaderOffset, header_first);
    PutLe16(&frame, kSelectHeaderOffset + 2, header_second);
    for (uint16_t id : ids) SetSelectBit(&frame, id);
    return frame;
}

}  // namespace dovrin
}  // namespace quelt_modem
