/*
 * Turns the raw bytes of one request, and the integer pair sent with them, into a kind and a line
 * of text, or into the reason they are malformed. DecodeRequest takes a four-byte request as a
 * bare mode word and anything from 12 bytes up as a frame, whose envelope it checks from the
 * outside in before it looks up the command in kFrames. The row found fixes the exact size, and
 * only then do DecodeFrameBody and DecodeSelection read the parameters. They do no bounds checks
 * of their own and rely on that order. Nothing is kept between calls.
 */
#include "ModemDecoder.h"

#include <cstdio>
#include <string>

namespace vesk_host {
namespace {

constexpr uint8_t kStartFlag = 0x7F;
constexpr uint8_t kEndFlag = 0x7E;
constexpr size_t kCommandOffset = 10;
constexpr size_t kParameterOffset = 11;
// In a selection frame the bitmap starts here; in a frame with a single value, that value does.
// Bytes 11 to 14 before it hold two 16-bit header fields or four zeros.
constexpr size_t kBitmapOffset = 15;
// The DM stop frame: header, command and end flag, no parameters.
constexpr size_t kShortestFrame = 12;
constexpr size_t kDmdModeCommandSize = 4;
constexpr uint32_t kSecondSymbolsWord = 0x404E4925;

// One row per command byte. size counts the whole frame, both flags included, and the decoder
// reads at fixed offsets on the strength of it, so a wrong size here could let it read past the
// end.
struct FrameLayout {
    uint8_t command;
    RequestKind kind;
    size_t size;
    const char* name;
};

// Two commands share kTraceStart2, so the kind alone does not give the command back. The command
// bytes must stay distinct, since the lookup keeps the last row that matches.
constexpr FrameLayout kFrames[] = {
        {0x00, RequestKind::kLoggingSetup, 20, "logging setup"},
        {0x02, RequestKind::kDmStop, 12, "DM stop"},
        {0x06, RequestKind::kUpdatePeriod, 18, "update period"},
        {0x30, RequestKind::kTraceSelection, 1941, "trace selection"},
        {0x40, RequestKind::kMetricSelection, 529, "metric selection"},
        {0x50, RequestKind::kTraceStart1, 17, "trace start 1"},
        {0x60, RequestKind::kExtendedMetricSelection, 1941, "extended metric selection"},
        {0x61, RequestKind::kInternalExtendedMetricSelection, 1941,
         "internal extended metric selection"},
        {0x70, RequestKind::kTraceStart2, 16, "trace start 2"},
        {0x72, RequestKind::kTraceStart2, 16, "trace start 2"},
        {0xF0, RequestKind::kExtendedMetricSymbols, 20, "extended metric symbols"},
};

std::string Byte(uint8_t value) {
    char text[8];
    snprintf(text, sizeof(text), "0x%02x", value);
    return text;
}

std::string Word(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", value);
    return text;
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The bytes are widened before they are shifted: p[3] << 24 on a plain int could reach the sign
// bit.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

DecodedRequest Malformed(const std::string& why) {
    return {RequestKind::kMalformed, "malformed: " + why};
}

DecodedRequest Good(RequestKind kind, const std::string& meaning) {
    return {kind, meaning};
}

// Empty when bytes [from, to) are all zero, else the first one that is not.
std::string CheckZero(const uint8_t* data, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (data[i] != 0)
            return "byte " + std::to_string(i) + " is " + Byte(data[i]) + ", expected 0x00";
    }
    return "";
}

struct Bitmap {
    size_t count = 0;
    std::string ranges;  // "0-3 16-23", cut after max_ranges
};

// Bit 0 is the lowest bit of byte 15. Bitmap bytes 0f 00 ff give the ranges 0-3 and 16-23 and a
// count of 12. With max_ranges 1 the text becomes "0-3 ... and 1 more ranges" and the count is
// still 12, so it can be held against the header. The size must be at least 16, or the subtraction
// below wraps around.
Bitmap ReadBitmap(const uint8_t* data, size_t size, size_t max_ranges) {
    Bitmap bitmap;
    // The last byte is the end flag and not part of the bitmap: a 529-byte frame has 513 bitmap
    // bytes, or 4104 bits, and a 1941-byte one has 15400 bits. Both counts fit the header's 16-bit
    // fields.
    const size_t bits = (size - kBitmapOffset - 1) * 8;
    auto is_set = [&](size_t i) { return (data[kBitmapOffset + i / 8] >> (i % 8)) & 1; };
    size_t ranges = 0;
    for (size_t i = 0; i < bits;) {
        if (!is_set(i)) {
            ++i;
            continue;
        }
        // Runs to the end of this stretch of set bits. The bound is tested first, so a run that
        // reaches the last bit does not go on into the end flag.
        size_t last = i;
        while (last + 1 < bits && is_set(last + 1)) ++last;
        bitmap.count += last - i + 1;
        if (ranges < max_ranges) {
            if (!bitmap.ranges.empty()) bitmap.ranges += ' ';
            bitmap.ranges += std::to_string(i);
            if (last > i) bitmap.ranges += "-" + std::to_string(last);
        }
        ++ranges;
        i = last + 1;
    }
    if (ranges > max_ranges) {
        bitmap.ranges += " ... and " + std::to_string(ranges - max_ranges) + " more ranges";
    }
    return bitmap;
}

std::string Selected(const Bitmap& bitmap, const char* singular, const char* plural) {
    if (bitmap.count == 0) return std::string("no ") + singular;
    return std::to_string(bitmap.count) + " " + (bitmap.count == 1 ? singular : plural) + " (" +
           bitmap.ranges + ")";
}

// Needs four readable bytes, which the caller has checked by size. The pair is judged before the
// mode, so a wrong pair is what gets reported when both are wrong.
DecodedRequest DecodeDmdMode(int32_t a, int32_t b, const uint8_t* data) {
    const int32_t mode = static_cast<int32_t>(Le32(data));
    if (a != 0 || b != 0) {
        return Malformed("DMD mode command with the pair (" + std::to_string(a) + ", " +
                         std::to_string(b) + "); the modem takes it with (0, 0)");
    }
    if (mode == 1) return Good(RequestKind::kDmdMode, "DMD mode 1 (external logging)");
    if (mode == 2) return Good(RequestKind::kDmdMode, "DMD mode 2 (DMD logging)");
    return Malformed("DMD mode command with unknown mode " + std::to_string(mode));
}

// The two header fields change roles with the kind. A metric selection has its group in field 1
// and its count in field 2; the other kinds have the count in field 1 and zero in field 2. Either
// way the count must equal the number of bits set in the bitmap.
DecodedRequest DecodeSelection(const FrameLayout& layout, const uint8_t* data, size_t size,
                               size_t max_ranges) {
    const uint16_t field1 = Le16(data + 11);
    const uint16_t field2 = Le16(data + 13);
    const Bitmap bitmap = ReadBitmap(data, size, max_ranges);
    const std::string name = layout.name;
    if (layout.kind == RequestKind::kMetricSelection) {
        if (field2 != bitmap.count) {
            return Malformed(name + ": the header counts " + std::to_string(field2) +
                             " metrics, the bitmap selects " + std::to_string(bitmap.count));
        }
        char group[32];
        snprintf(group, sizeof(group), "group %u (0x%04x)", field1, field1);
        return Good(layout.kind, name + ": " + group + ", " + Selected(bitmap, "metric", "metrics"));
    }
    if (field2 != 0) {
        return Malformed(name + ": header field 2 (bytes 13-14) is " + std::to_string(field2) +
                         ", expected 0");
    }
    if (field1 != bitmap.count) {
        return Malformed(name + ": the header counts " + std::to_string(field1) +
                         " identifiers, the bitmap selects " + std::to_string(bitmap.count));
    }
    if (layout.kind == RequestKind::kTraceSelection) {
        return Good(layout.kind,
                    name + ": " + Selected(bitmap, "trace identifier", "trace identifiers"));
    }
    const bool internal = layout.kind == RequestKind::kInternalExtendedMetricSelection;
    return Good(layout.kind,
                name + ": " +
                        Selected(bitmap, internal ? "internal extended metric" : "extended metric",
                                 internal ? "internal extended metrics" : "extended metrics"));
}

DecodedRequest DecodeFrameBody(const FrameLayout& layout, const uint8_t* data, size_t size,
                               size_t max_ranges) {
    const std::string name = layout.name;
    // These kinds leave before the zero check: a DM stop frame ends at byte 11, and a selection
    // frame keeps its header fields in bytes 11 to 14, where zeros are not required.
    switch (layout.kind) {
        case RequestKind::kDmStop:
            return Good(layout.kind, "DM stop");
        case RequestKind::kTraceSelection:
        case RequestKind::kMetricSelection:
        case RequestKind::kExtendedMetricSelection:
        case RequestKind::kInternalExtendedMetricSelection:
            return DecodeSelection(layout, data, size, max_ranges);
        default:
            break;
    }
    // The frames the service builds itself carry four zero bytes before their value.
    const std::string zero = CheckZero(data, kParameterOffset, kBitmapOffset);
    if (!zero.empty()) return Malformed(name + ": " + zero);
    switch (layout.kind) {
        case RequestKind::kLoggingSetup: {
            const uint32_t word = Le32(data + 15);
            // The low byte picks the mask and the upper three are fixed. Bytes 02 76 65 5a read as
            // 0x5a657602, which is vendor default mask 2; a low byte of 04 passes here and is
            // refused further down.
            if ((word & 0xFFFFFF00u) != 0x5A657600u) {
                return Malformed(name + ": mode word " + Word(word) + " does not end in 76 65 5a");
            }
            const uint8_t index = word & 0xFF;
            if (index <= 3) {
                return Good(layout.kind, name + ": vendor default mask " + std::to_string(index) +
                                                 " (mode word " + Word(word) + ")");
            }
            if (index == 0xFF) {
                return Good(layout.kind, name + ": custom masks, no vendor default (mode word " +
                                                 Word(word) + ")");
            }
            return Malformed(name + ": mode word " + Word(word) + " names no mask");
        }
        case RequestKind::kUpdatePeriod:
            return Good(layout.kind, name + " " + std::to_string(Le16(data + 15)));
        case RequestKind::kTraceStart1:
            if (data[15] != 0x01) {
                return Malformed(name + ": byte 15 is " + Byte(data[15]) + ", expected 0x01");
            }
            return Good(layout.kind, name);
        // This frame has no value after the zeros, byte 15 being its end flag, so the command byte
        // is what tells the two variants apart.
        case RequestKind::kTraceStart2:
            return Good(layout.kind, data[kCommandOffset] == 0x70
                                             ? name + ": trace output immediate (0x70)"
                                             : name + ": trace output deferred (0x72)");
        case RequestKind::kExtendedMetricSymbols: {
            const uint32_t word = Le32(data + 15);
            if (word == 0) return Good(layout.kind, name + " 1");
            if (word == kSecondSymbolsWord) return Good(layout.kind, name + " 2");
            return Malformed(name + ": unknown word " + Word(word));
        }
        default:
            return Malformed("unknown frame");
    }
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points out a
// kind added without a label. The last return serves values outside the enum.
const char* RequestKindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::kMalformed:
            return "malformed";
        case RequestKind::kDmdMode:
            return "dmd-mode";
        case RequestKind::kLoggingSetup:
            return "logging-setup";
        case RequestKind::kDmStop:
            return "dm-stop";
        case RequestKind::kUpdatePeriod:
            return "update-period";
        case RequestKind::kTraceSelection:
            return "trace-select";
        case RequestKind::kMetricSelection:
            return "metric-select";
        case RequestKind::kExtendedMetricSelection:
            return "ex-metric-select";
        case RequestKind::kInternalExtendedMetricSelection:
            return "ex-metric-internal-select";
        case RequestKind::kTraceStart1:
            return "trace-start-1";
        case RequestKind::kTraceStart2:
            return "trace-start-2";
        case RequestKind::kExtendedMetricSymbols:
            return "ex-metric-symbols";
    }
    return "malformed";
}

// Byte 10 is read only for a 12-byte request, so this works on bytes that have not been checked
// yet. The first test looks at the size alone, without reading data.
RequestPair ExpectedPair(const uint8_t* data, size_t size) {
    if (size == kDmdModeCommandSize) return {0, 0};
    if (data != nullptr && size == kShortestFrame && data[kCommandOffset] == 0x02) return {1, 0};
    return {0, 1};
}

DecodedRequest DecodeRequest(int32_t a, int32_t b, const uint8_t* data, size_t size,
                             size_t max_ranges) {
    if (data == nullptr || size == 0) return Malformed("an empty request");
    if (size == kDmdModeCommandSize) return DecodeDmdMode(a, b, data);
    if (size < kShortestFrame) {
        return Malformed(std::to_string(size) +
                         " bytes: neither a 4-byte DMD mode command nor a DM frame (at least " +
                         std::to_string(kShortestFrame) + " bytes)");
    }
    if (data[0] != kStartFlag) {
        return Malformed("no start flag: byte 0 is " + Byte(data[0]) + ", expected 0x7f");
    }
    if (data[size - 1] != kEndFlag) {
        return Malformed("no end flag: the last byte is " + Byte(data[size - 1]) +
                         ", expected 0x7e");
    }
    // Both length fields follow from the real size: a 529-byte frame must say 527 at byte 1 and
    // 524 at byte 4. The flags alone would not show that bytes are missing or added in between.
    if (Le16(data + 1) != size - 2) {
        return Malformed("the length field at byte 1 says " + std::to_string(Le16(data + 1)) +
                         ", the frame's " + std::to_string(size) + " bytes make it " +
                         std::to_string(size - 2));
    }
    if (data[3] != 0) return Malformed("byte 3 is " + Byte(data[3]) + ", expected 0x00");
    if (Le16(data + 4) != size - 5) {
        return Malformed("the length field at byte 4 says " + std::to_string(Le16(data + 4)) +
                         ", the frame's " + std::to_string(size) + " bytes make it " +
                         std::to_string(size - 5));
    }
    if (data[6] != 0 || data[7] != 0) return Malformed(CheckZero(data, 6, 8));
    if (data[8] != 0xA0) return Malformed("byte 8 is " + Byte(data[8]) + ", expected 0xa0");
    if (data[9] != 0) return Malformed("byte 9 is " + Byte(data[9]) + ", expected 0x00");

    const uint8_t command = data[kCommandOffset];
    const FrameLayout* layout = nullptr;
    for (const FrameLayout& candidate : kFrames) {
        if (candidate.command == command) layout = &candidate;
    }
    if (layout == nullptr) return Malformed("unknown command " + Byte(command));
    // The envelope can be consistent and the size still wrong for the command. This is the check
    // that lets the body decoder read at fixed offsets.
    if (size != layout->size) {
        return Malformed(std::string(layout->name) + " frame (command " + Byte(command) + ") of " +
                         std::to_string(size) + " bytes; it has " + std::to_string(layout->size));
    }
    const RequestPair want = ExpectedPair(data, size);
    if (a != want.a || b != want.b) {
        return Malformed(std::string(layout->name) + " frame with the pair (" + std::to_string(a) +
                         ", " + std::to_string(b) + "); the modem takes it with (" +
                         std::to_string(want.a) + ", " + std::to_string(want.b) + ")");
    }
    return DecodeFrameBody(*layout, data, size, max_ranges);
}

}  // namespace vesk_host
