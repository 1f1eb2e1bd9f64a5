#include "DmSelectFrames.h"

#include <cstring>

namespace quelt_modem {
namespace dovrin {

void WriteSelectRequest(size_t size, uint8_t command, uint16_t header_first, uint16_t header_second,
                        const uint8_t* bitmap, size_t bitmap_bytes, std::vector<uint8_t>* frame) {
    WriteDmFrame(size, command, frame);
    uint8_t* out = frame->data();
    PutLittleEndian(out + kSelectHeaderOffset, header_first, 2);
    PutLittleEndian(out + kSelectHeaderOffset + 2, header_second, 2);
    if (bitmap != nullptr && bitmap_bytes <= size - kSelectBitmapOffset - 1) {
        memcpy(out + kSelectBitmapOffset, bitmap, bitmap_bytes);
    }
}

}  // namespace dovrin
}  // namespace quelt_modem
