// The memory of one mask: blocks that grow with the file, handed out in order and freed
// together with the mask, and the allocator through which the mask's tables take from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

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
            if (blocks_ == reserved_) {
                KeepSpare(blocks_);
            } else {
                ::operator delete(blocks_);
            }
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

    // Gives back the last allocation, when p is it (size its bytes): what a refused line took
    // goes back at once instead of staying until the mask goes. Anything else stays.
    void Release(void* p, size_t bytes) {
        if (reinterpret_cast<uintptr_t>(p) + bytes == next_) next_ = reinterpret_cast<uintptr_t>(p);
    }

    // Makes room for bytes more bytes in one block of that size, for a mask that can tell
    // beforehand about what it will need: it then costs one allocation instead of a chain of
    // growing blocks. Blocks after it start small again. Once per arena.
    //
    // A mask replaces the one before it, so a process parses while the previous mask still
    // holds its block and frees that block just after: at the sizes of a full mask (a megabyte
    // or so), the C library's heap may then give the pages back to the system and fault them in
    // anew for each parse, which costs more than the parse itself. So the reserved block of the
    // mask that goes is kept as one of the process's two spares (a trace mask's and a metric
    // mask's), and the next reservation it fits (not more than twice over) takes it, warm: two
    // blocks at most are kept beyond the masks alive.
    void Reserve(size_t bytes) {
        if (bytes == 0 || reserved_ != nullptr || (blocks_ != nullptr && end_ - next_ >= bytes)) {
            return;
        }
        Block* block = TakeSpare(bytes);
        if (block == nullptr) {
            block = static_cast<Block*>(::operator new(sizeof(Block) + bytes));
            block->size = bytes;
        }
        block->previous = blocks_;
        blocks_ = block;
        reserved_ = block;
        next_ = reinterpret_cast<uintptr_t>(block + 1);
        end_ = next_ + block->size;
    }

    // Frees every block when the arena goes, the reserved one too: for the mask of a refused
    // file, which replaces nothing, so that a refusal leaves nothing behind.
    void FreeAllWhenGone() { reserved_ = nullptr; }

    // Frees the process's spare blocks (for measurements of what a parse allocates).
    static void DropSpare();

  private:
    struct alignas(alignof(std::max_align_t)) Block {
        Block* previous;
        size_t size;  // the bytes after the header
    };

    // A spare block that holds at least bytes bytes and not more than twice as many (a small
    // mask does not take a large block), taken from the spares; else null.
    static Block* TakeSpare(size_t bytes);
    // Makes block a spare, freeing an older one when both places are taken.
    static void KeepSpare(Block* block);

    void NewBlock(size_t at_least) {
        size_t size = next_block_ > at_least ? next_block_ : at_least;
        next_block_ = size + size / 2;
        Block* block = static_cast<Block*>(::operator new(sizeof(Block) + size));
        block->previous = blocks_;
        block->size = size;
        blocks_ = block;
        next_ = reinterpret_cast<uintptr_t>(block + 1);
        end_ = next_ + size;
    }

    Block* blocks_ = nullptr;
    Block* reserved_ = nullptr;  // the block Reserve made, among blocks_
    uintptr_t next_ = 0;
    uintptr_t end_ = 0;
    size_t next_block_;
};

// A standard allocator that takes from a DmMaskArena. What a table gives back goes with the arena,
// unless it is the arena's last allocation (a node just made and erased again), which the arena
// takes back at once.
template <typename T>
class DmMaskAllocator {
  public:
    using value_type = T;

    explicit DmMaskAllocator(DmMaskArena* arena) : arena_(arena) {}
    template <typename U>
    DmMaskAllocator(const DmMaskAllocator<U>& other) : arena_(other.arena()) {}

    T* allocate(size_t n) { return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, size_t n) { arena_->Release(p, n * sizeof(T)); }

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

}  // namespace dovrin
}  // namespace quelt_modem
