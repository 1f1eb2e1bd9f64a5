// The layout of the selection requests that the mask library builds. Every request is a DM
// frame (DmFrame.h); its parameters are a 4-byte header at offsets 11-14 and a bitmap from
// offset 15 up to the end flag. Identifier i is bit (i % 8), least significant bit first, of
// byte 15 + i / 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DmFrame.h"
#include "DmLogMask.h"
#include "DmMetricMask.h"

namespace quelt_modem {
namespace dovrin {

// Command bytes, distinct from those of the frames the control service builds itself.
constexpr uint8_t kTraceSelectCommand = 0x30;
constexpr uint8_t kMetricSelectCommand = 0x40;
constexpr uint8_t kExMetricSelectCommand = 0x60;
constexpr uint8_t kExMetricInternalSelectCommand = 0x61;

// Two 16-bit little-endian fields, 11-12 and 13-14, open the parameters.
constexpr size_t kSelectHeaderOffset = kDmParametersOffset;
constexpr size_t kSelectBitmapOffset = 15;

// Bits of the bitmap in a request of the given length: every byte from offset 15 up to, but
// not including, the end flag.
constexpr uint32_t BitmapBits(size_t request_size) {
    return static_cast<uint32_t>((request_size - kSelectBitmapOffset - 1) * 8);
}

constexpr uint32_t kTraceIdentifierCount = BitmapBits(DmLogMask::kTraceSelectRequestSize);
constexpr uint32_t kMetricIdentifierCount = BitmapBits(DmMetricMask::kMetricSelectRequestSize);
constexpr uint32_t kExMetricIdentifierCount = BitmapBits(DmMetricMask::kExMetricSelectRequestSize);
static_assert(kTraceIdentifierCount == 15400);
static_assert(kMetricIdentifierCount == 4104);
static_assert(kExMetricIdentifierCount == 15400);

// Makes *frame the selection request of `size` bytes with the header fields and the bitmap of
// bitmap_bytes bytes at bitmap (null: none selected), reusing the vector's storage. The bitmap
// must fit between offset 15 and the end flag.
void WriteSelectRequest(size_t size, uint8_t command, uint16_t header_first, uint16_t header_second,
                        const uint8_t* bitmap, size_t bitmap_bytes, std::vector<uint8_t>* frame);

}  // namespace dovrin
}  // namespace quelt_modem
