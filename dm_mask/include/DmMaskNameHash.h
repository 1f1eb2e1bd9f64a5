// The hash of the masks' name tables, and its defence against files built to defeat it.
//
// A mask file is chosen by the service's client and parsed with the service's mutex held, so a
// file whose names all fall into one bucket would make every insertion walk every name before it:
// a parse that grows with the square of the group count. The hash is therefore keyed: each
// process draws a random 256-bit key at its first use, and the hash mixes the key into every
// piece of the name with full 64 x 64 -> 128-bit multiplications, so that which names share a
// bucket depends on the key. Without the key, names cannot be chosen to collide any better than
// by chance, and the key never leaves the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quelt_modem {
namespace dovrin {

// The key of the name hash.
struct DmMaskHashKey {
    uint64_t words[4];
};

// The process's key: DmMaskDrawHashKey's, drawn once at the first call; thread-safe.
const DmMaskHashKey& DmMaskProcessHashKey();
// A new key from the kernel's random source.
DmMaskHashKey DmMaskDrawHashKey();

// Names are short, so they are taken sixteen bytes at a time and mixed with the key: the
// last sixteen (or eight, or four) bytes are read back from the name's end, over bytes already
// read, instead of piece by piece, and the name's length is mixed in first, so that names of
// one length differ wherever their bytes differ. Not declared noexcept, so that the tables
// keep each name's hash beside it and never hash a key again to walk a bucket.
class DmMaskNameHash {
  public:
    // With the process's key: what the masks' tables use.
    DmMaskNameHash() : key_(DmMaskProcessHashKey()) {}
    // With a key of the caller's (for the tests and for the benchmark that plays the attacker).
    explicit DmMaskNameHash(const DmMaskHashKey& key) : key_(key) {}

    size_t operator()(std::string_view name) const {
        const char* p = name.data();
        const size_t size = name.size();
        uint64_t state = key_.words[0] ^ (uint64_t{size} * 0x9E3779B97F4A7C15ull);
        uint64_t a = 0;
        uint64_t b = 0;
        if (size > 16) {
            const char* const last = p + size - 16;
            for (; p < last; p += 16) {
                state = Mix(Read<uint64_t>(p) ^ key_.words[1], Read<uint64_t>(p + 8) ^ state);
            }
            a = Read<uint64_t>(last);
            b = Read<uint64_t>(last + 8);
        } else if (size >= 8) {
            a = Read<uint64_t>(p);
            b = Read<uint64_t>(p + size - 8);
        } else if (size >= 4) {
            a = Read<uint32_t>(p);
            b = Read<uint32_t>(p + size - 4);
        } else if (size != 0) {  // every byte of one to three
            a = static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[size / 2]) << 8 |
                static_cast<uint8_t>(p[size - 1]) << 16;
        }
        state = Mix(a ^ key_.words[2], b ^ state ^ key_.words[3]);
        // 32 bits are plenty for tables of at most some thousands of names.
        return static_cast<size_t>(static_cast<uint32_t>(state ^ (state >> 32)));
    }

    // Whether two hashes are one function: the same key.
    bool operator==(const DmMaskNameHash& other) const {
        return memcmp(&key_, &other.key_, sizeof(key_)) == 0;
    }

  private:
    // The two halves of the 128-bit product, folded: every bit of the result depends on every
    // bit of both factors, and a factor is never known to whoever does not know the key.
    static uint64_t Mix(uint64_t a, uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    }
    template <typename T>
    static T Read(const char* p) {
        T value;
        memcpy(&value, p, sizeof(value));
        return value;
    }

    DmMaskHashKey key_;
};

// Copies a name of size bytes to to: in two pieces that may overlap, for a name of at most
// 32 bytes (almost every name), without the call and the size dispatch of memcpy.
inline void DmMaskCopyName(char* to, const char* from, size_t size) {
    const auto copy_ends = [&](auto piece) {
        memcpy(to, from, sizeof(piece));
        memcpy(to + size - sizeof(piece), from + size - sizeof(piece), sizeof(piece));
    };
    struct Sixteen {
        char bytes[16];
    };
    if (size > 32) {
        memcpy(to, from, size);
    } else if (size >= 16) {
        copy_ends(Sixteen{});
    } else if (size >= 8) {
        copy_ends(uint64_t{});
    } else if (size >= 4) {
        copy_ends(uint32_t{});
    } else if (size != 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

}  // namespace dovrin
}  // namespace quelt_modem
