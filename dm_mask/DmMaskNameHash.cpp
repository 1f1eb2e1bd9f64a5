#include "DmMaskNameHash.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace quelt_modem {
namespace dovrin {
// The key from the kernel's random source. getrandom may fail only where it is missing or is
// interrupted; a key that is merely hard to guess (the clock, the process and the position of
// this code, which differs between processes) then still keeps files from colliding on purpose
// across processes, far better than no key.
DmMaskHashKey DmMaskDrawHashKey() {
    DmMaskHashKey key = {};
    size_t got = 0;
    while (got < sizeof(key.words)) {
        const ssize_t n =
                getrandom(reinterpret_cast<char*>(key.words) + got, sizeof(key.words) - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got < sizeof(key.words)) {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t x = static_cast<uint64_t>(now.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(now.tv_nsec) + static_cast<uint64_t>(getpid());
        x ^= reinterpret_cast<uintptr_t>(&key);
        for (uint64_t& word : key.words) {
            // splitmix64: each word a different scramble of the seed
            x += 0x9E3779B97F4A7C15ull;
            uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word ^= z ^ (z >> 31);
        }
    }
    return key;
}

const DmMaskHashKey& DmMaskProcessHashKey() {
    static const DmMaskHashKey key = DmMaskDrawHashKey();
    return key;
}

}  // namespace dovrin
}  // namespace quelt_modem
