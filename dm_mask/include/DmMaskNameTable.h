// A hash table keyed by names, for the masks' group tables: open addressing in two flat arrays
// taken from the mask's arena.
//
// A node-based table put every name in a node of its own and every bucket behind a pointer, so
// an insertion read two or three cache lines scattered over a table that outgrew the cache. Here
// a look-up probes an array of small slots (the name's hash and the number of its entry), in
// order from the slot the hash picks, and reads an entry only when a slot holds the same 32-bit
// hash: almost always the entry of that very name. The entries (the name's place and size, and
// the value) are written one after another in insertion order.
//
// Probing stays short because the hash is keyed (DmMaskNameHash: names cannot be chosen to
// share a slot without the process's key) and at least half of the slots are always free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "DmMaskArena.h"
#include "DmMaskNameHash.h"

namespace quelt_modem {
namespace dovrin {

template <typename Value>
class DmMaskNameTable {
    // Entries are moved by copying their bytes and never destroyed: they go with the arena.
    static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>);

  public:
    // The table takes its memory from arena, which must outlive it. The names inserted must
    // stay as long as the table: they are not copied (the mask copies them into the arena).
    explicit DmMaskNameTable(DmMaskArena* arena, DmMaskNameHash hash = DmMaskNameHash())
        : arena_(arena), hash_(hash) {}
    DmMaskNameTable(const DmMaskNameTable&) = delete;
    DmMaskNameTable& operator=(const DmMaskNameTable&) = delete;

    // Makes room for names names before the first insertion, so that the table is sized once
    // instead of doubling as it fills. More insertions than that still work: the table grows.
    void Reserve(size_t names) {
        if (names > MaxSize()) Grow(SlotsFor(names));
    }

    // The hash by which the table places name: for TryEmplace with a hash already known.
    uint32_t HashOf(std::string_view name) const { return static_cast<uint32_t>(hash_(name)); }

    // Inserts name with value unless the table holds the name already; true when inserted.
    bool TryEmplace(std::string_view name, Value value) {
        return TryEmplace(name, HashOf(name), value);
    }
    // The same, for a hash of name already computed by HashOf of a table of the same hash
    // (each name is hashed once for both of the mask's tables).
    bool TryEmplace(std::string_view name, uint32_t hash, Value value) {
        if (size_ == MaxSize()) Grow(slot_mask_ == 0 ? kMinSlots : 2 * (slot_mask_ + 1));
        Slot* slot = FindSlot(name, hash);
        if (slot->entry != 0) return false;
        entries_[size_] = Entry{name.data(), name.size(), value};
        *slot = Slot{hash, static_cast<uint32_t>(++size_)};
        return true;
    }

    // The value of name, or nullptr when the table does not hold it.
    const Value* Find(std::string_view name) const {
        if (size_ == 0) return nullptr;
        const Slot* slot = FindSlot(name, HashOf(name));
        return slot->entry != 0 ? &entries_[slot->entry - 1].value : nullptr;
    }

    size_t size() const { return size_; }
    // How many slots the table has: a power of two, at least twice its size.
    size_t slot_count() const { return slot_mask_ == 0 ? 0 : slot_mask_ + 1; }
    // How many names the table takes before it grows.
    size_t MaxSize() const { return slot_count() / 2; }

    // The slots needed for names names: a power of two, at least twice as many. The first slot
    // a name probes is its hash modulo this.
    static size_t SlotsFor(size_t names) {
        size_t slots = kMinSlots;
        while (slots / 2 < names) slots *= 2;
        return slots;
    }

  private:
    // entry: the number of the name's entry, from 1; 0 for a free slot.
    struct Slot {
        uint32_t hash;
        uint32_t entry;
    };
    struct Entry {
        const char* name;
        size_t size;
        Value value;
    };
    static constexpr size_t kMinSlots = 16;

    // The slot holding name, or the free slot where it belongs. One is always free.
    Slot* FindSlot(std::string_view name, uint32_t hash) const {
        for (size_t i = hash & slot_mask_;; i = (i + 1) & slot_mask_) {
            Slot* slot = &slots_[i];
            if (slot->entry == 0) return slot;
            if (slot->hash == hash) {
                const Entry& entry = entries_[slot->entry - 1];
                if (entry.size == name.size() && memcmp(entry.name, name.data(), entry.size) == 0) {
                    return slot;
                }
            }
        }
    }

    // Moves to slots slots (a power of two, larger than now). The slots keep each name's hash,
    // so no name is hashed again; the entries keep their numbers. The old arrays stay in the
    // arena until the mask goes: with the table reserved beforehand this happens at most once.
    void Grow(size_t slots) {
        Slot* old_slots = slots_;
        const size_t old_count = slot_count();
        slots_ = static_cast<Slot*>(arena_->allocate(slots * sizeof(Slot), alignof(Slot)));
        memset(slots_, 0, slots * sizeof(Slot));
        slot_mask_ = slots - 1;
        Entry* old_entries = entries_;
        entries_ = static_cast<Entry*>(arena_->allocate(slots / 2 * sizeof(Entry), alignof(Entry)));
        if (size_ != 0) memcpy(entries_, old_entries, size_ * sizeof(Entry));
        for (size_t i = 0; i < old_count; ++i) {
            if (old_slots[i].entry == 0) continue;
            size_t at = old_slots[i].hash & slot_mask_;
            while (slots_[at].entry != 0) at = (at + 1) & slot_mask_;
            slots_[at] = old_slots[i];
        }
    }

    DmMaskArena* arena_;
    DmMaskNameHash hash_;
    Slot* slots_ = nullptr;
    Entry* entries_ = nullptr;
    size_t slot_mask_ = 0;  // slot_count() - 1; 0 before the first slots
    size_t size_ = 0;
};

}  // namespace dovrin
}  // namespace quelt_modem
