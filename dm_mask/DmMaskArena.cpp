#include "DmMaskArena.h"

#include <atomic>

namespace quelt_modem {
namespace dovrin {
namespace {

// Two spares: the service replaces a trace mask and a metric mask on each application, whose
// blocks differ in size. Masks are made and destroyed on any thread, so a spare changes hands
// in one exchange.
std::atomic<void*> g_spares[2] = {};

}  // namespace

DmMaskArena::Block* DmMaskArena::TakeSpare(size_t bytes) {
    for (std::atomic<void*>& spare : g_spares) {
        Block* block = static_cast<Block*>(spare.exchange(nullptr));
        if (block == nullptr) continue;
        if (block->size >= bytes && block->size / 2 <= bytes) return block;
        // Not this one: back where it was, unless another thread filled the place meanwhile.
        ::operator delete(spare.exchange(block));
    }
    return nullptr;
}

void DmMaskArena::KeepSpare(Block* block) {
    for (std::atomic<void*>& spare : g_spares) {
        void* empty = nullptr;
        if (spare.compare_exchange_strong(empty, block)) return;
    }
    // Both taken: the newer block stays, the older one of the first place goes.
    ::operator delete(g_spares[0].exchange(block));
}

void DmMaskArena::DropSpare() {
    for (std::atomic<void*>& spare : g_spares) ::operator delete(spare.exchange(nullptr));
}

}  // namespace dovrin
}  // namespace quelt_modem
