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

// Names are short, so they are taken eight bytes at a time (then four, two, one) and mixed with
// the key. Not declared noexcept, so that the tables keep each node's hash beside it and never
// hash a key again to walk a bucket.
//
// The bytes are read in pieces of 8 bytes, then at most one of 4, of 2 and of 1, at the offsets
// at which DmMaskCopyName writes them: the tables hash a name just after the mask has copied it,
// and a read that a single earlier write holds whole is served from that write at once, where
// one that spans two writes waits for both to reach the cache.
class DmMaskNameHash {
  public:
    // With the process's key: what the masks' tables use.
    DmMaskNameHash() : key_(DmMaskProcessHashKey()) {}
    // With a key of the caller's (for the tests and for the benchmark that plays the attacker).
    explicit DmMaskNameHash(const DmMaskHashKey& key) : key_(key) {}

    size_t operator()(std::string_view name) const {
        const char* p = name.data();
        size_t left = name.size();
        uint64_t state = key_.words[0] ^ (uint64_t{left} * 0x9E3779B97F4A7C15ull);
        for (; left >= 16; left -= 16, p += 16) {
            state = Mix(Read<uint64_t>(p) ^ key_.words[1], Read<uint64_t>(p + 8) ^ state);
        }
        uint64_t a = 0;
        if (left >= 8) {
            a = Read<uint64_t>(p);
            p += 8;
            left -= 8;
        }
        uint64_t b = 0;
        if (left & 4) {
            b = Read<uint32_t>(p);
            p += 4;
        }
        if (left & 2) {
            b = (b << 16) | Read<uint16_t>(p);
            p += 2;
        }
        if (left & 1) b = (b << 8) | static_cast<uint8_t>(*p);
        state = Mix(a ^ key_.words[2], b ^ state ^ key_.words[3]);
        // 32 bits are plenty for tables of at most some thousands of names, and a division of
        // a 32-bit hash by the bucket count takes the processor about half the time.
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

// Copies a name of size bytes to to, in the pieces in which DmMaskNameHash reads it.
inline void DmMaskCopyName(char* to, const char* from, size_t size) {
    for (; size >= 8; size -= 8, to += 8, from += 8) memcpy(to, from, 8);
    if (size & 4) {
        memcpy(to, from, 4);
        to += 4;
        from += 4;
    }
    if (size & 2) {
        memcpy(to, from, 2);
        to += 2;
        from += 2;
    }
    if (size & 1) *to = *from;
}

}  // namespace dovrin
}  // namespace quelt_modem
