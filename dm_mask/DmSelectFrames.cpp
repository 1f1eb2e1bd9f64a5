#include "DmSelectFrames.h"

#include <cstring>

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

void WriteSelectRequest(size_t size, uint8_t command, uint16_t header_first, uint16_t header_second,
                        const uint8_t* bitmap, size_t bitmap_bytes, std::vector<uint8_t>* frame) {
    frame->assign(size, 0);
    uint8_t* out = frame->data();
    out[0] = 0x7F;
    out[1] = static_cast<uint8_t>((size - 2) & 0xFF);
    out[2] = static_cast<uint8_t>((size - 2) >> 8);
    out[4] = static_cast<uint8_t>((size - 5) & 0xFF);
    out[5] = static_cast<uint8_t>((size - 5) >> 8);
    out[8] = 0xA0;
    out[10] = command;
    PutLe16(frame, kSelectHeaderOffset, header_first);
    PutLe16(frame, kSelectHeaderOffset + 2, header_second);
    if (bitmap != nullptr && bitmap_bytes <= size - kSelectBitmapOffset - 1) {
        memcpy(out + kSelectBitmapOffset, bitmap, bitmap_bytes);
    }
    out[size - 1] = 0x7E;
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
