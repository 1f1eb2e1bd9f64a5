// The memory of one mask: blocks that grow with the file, handed out in order and freed
// together with the mask, and the allocator through which the mask's tables take from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace quelt_modem {
namespace dovrin {

class DmMaskArena {
  public:
    // The first block holds first_block bytes; each further block half as much again as the
    // one before, or what one allocation needs.
    explicit DmMaskArena(size_t first_block) : next_block_(first_block) {}
    ~DmMaskArena() {
        while (blocks_ != nullptr) {
            Block* previous = blocks_->previous;
            ::operator delete(blocks_);
            blocks_ = previous;
        }
    }
    DmMaskArena(const DmMaskArena&) = delete;
    DmMaskArena& operator=(const DmMaskArena&) = delete;

    // bytes bytes aligned to align (a power of two no larger than a block header's alignment).
    void* allocate(size_t bytes, size_t align) {
        uintptr_t at = (next_ + (align - 1)) & ~uintptr_t{align - 1};
        if (blocks_ == nullptr || at + bytes > end_) {
            NewBlock(bytes + align);
            at = (next_ + (align - 1)) & ~uintptr_t{align - 1};
        }
        next_ = at + bytes;
        return reinterpret_cast<void*>(at);
    }

    // Makes room for bytes more bytes in one block of that size, for a mask that can tell
    // beforehand about what it will need: it then costs one allocation, and the same one on
    // every parse of the same file, which the heap hands back warm instead of a chain of growing
    // blocks that it maps and unmaps anew each time. Blocks after it start small again.
    void Reserve(size_t bytes) {
        if (blocks_ != nullptr && end_ - next_ >= bytes) return;
        const size_t growth = next_block_;
        next_block_ = 0;
        NewBlock(bytes);
        next_block_ = growth;
    }

  private:
    struct alignas(alignof(std::max_align_t)) Block {
        Block* previous;
    };

    void NewBlock(size_t at_least) {
        size_t size = next_block_ > at_least ? next_block_ : at_least;
        next_block_ = size + size / 2;
        Block* block = static_cast<Block*>(::operator new(sizeof(Block) + size));
        block->previous = blocks_;
        blocks_ = block;
        next_ = reinterpret_cast<uintptr_t>(block + 1);
        end_ = next_ + size;
    }

    Block* blocks_ = nullptr;
    uintptr_t next_ = 0;
    uintptr_t end_ = 0;
    size_t next_block_;
};

// A standard allocator that takes from a DmMaskArena and gives nothing back: what a mask's tables
// give back goes with the arena.
template <typename T>
class DmMaskAllocator {
  public:
    using value_type = T;

    explicit DmMaskAllocator(DmMaskArena* arena) : arena_(arena) {}
    template <typename U>
    DmMaskAllocator(const DmMaskAllocator<U>& other) : arena_(other.arena()) {}

    T* allocate(size_t n) { return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T*, size_t) {}

    DmMaskArena* arena() const { return arena_; }
    template <typename U>
    bool operator==(const DmMaskAllocator<U>& other) const {
        return arena_ == other.arena();
    }
    template <typename U>
    bool operator!=(const DmMaskAllocator<U>& other) const {
        return arena_ != other.arena();
    }

  private:
    DmMaskArena* arena_;
};

// The hash of the masks' name tables: group names are short, so they are taken eight bytes at
// a time and mixed once at the end, at a fraction of the cost of the standard string hash. Not
// declared noexcept, so that the tables keep each node's hash beside it and never hash a key
// again to walk a bucket.
//
// The bytes are read in pieces of 8 bytes, then at most one of 4, of 2 and of 1, at the
// offsets at which DmMaskCopyName writes them: the tables hash a name just after the mask has
// copied it, and a read that a single earlier write holds whole is served from that write
// at once, where one that spans two writes waits for both to reach the cache.
struct DmMaskNameHash {
    size_t operator()(std::string_view name) const {
        constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
        const char* p = name.data();
        size_t left = name.size();
        uint64_t hash = uint64_t{left} * kMultiplier;
        for (; left >= 8; left -= 8, p += 8) {
            uint64_t word;
            memcpy(&word, p, sizeof(word));
            hash = (hash ^ word) * kMultiplier;
            hash ^= hash >> 32;
        }
        uint64_t tail = left;
        if (left & 4) {
            uint32_t piece;
            memcpy(&piece, p, sizeof(piece));
            tail = (tail << 32) | piece;
            p += 4;
        }
        if (left & 2) {
            uint16_t piece;
            memcpy(&piece, p, sizeof(piece));
            tail = (tail << 16) | piece;
            p += 2;
        }
        if (left & 1) tail = (tail << 8) | static_cast<uint8_t>(*p);
        hash = (hash ^ tail) * kMultiplier;
        hash ^= hash >> 29;
        hash *= 0xBF58476D1CE4E5B9ull;
        // 32 bits are plenty for tables of at most some thousands of names, and a division of
        // a 32-bit hash by the bucket count takes the processor about half the time.
        return static_cast<size_t>(static_cast<uint32_t>(hash ^ (hash >> 32)));
    }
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
