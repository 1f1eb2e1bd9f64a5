// A hash table keyed by names, for the masks' group tables: open addressing in flat arrays taken
// from the mask's arena.
//
// A node-based table put every name in a node of its own and every bucket behind a pointer, so
// an insertion read two or three cache lines scattered over a table that outgrew the cache. Here
// a look-up probes an array of four-byte slots (16 bits of the name's hash and the number of its
// entry), in order from the slot the hash picks, and reads an entry only when a slot holds the
// same 16 bits: almost always the entry of that very name. An entry is the name's key (its place,
// size and hash) and its value, each in an array of its own in insertion order.
//
// Probing stays short because the hash is keyed (DmMaskNameHash: names cannot be chosen to
// share a slot without the process's key) and at least half of the slots are always free.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "DmMaskArena.h"
#include "DmMaskNameHash.h"

namespace quelt_modem {
namespace dovrin {

// A slot's tag is the top half of its name's hash, which a probe compares before it reads the
// entry; the bottom half picks the first slot. entry: the number of the name's entry, from 1; 0
// for a free slot. Four bytes a slot keep a table of the most trace groups within 128 KiB, in
// the processor's second-level cache.
struct DmMaskNameSlot {
    uint16_t tag;
    uint16_t entry;
};
// A name's key: where the name stands, its size and its whole hash (to place the name again
// when the table grows).
struct DmMaskNameKey {
    const char* name;
    uint32_t hash;
    uint16_t size;
};

template <typename Value>
class DmMaskNameTable {
    // Values are moved by copying their bytes and never destroyed: they go with the arena.
    static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>);

  public:
    // The most names a table holds (an entry's number fits a slot's 16 bits), and the longest
    // name: mask names are far shorter, and no mask holds more names than its identifiers.
    static constexpr size_t kMaxNames = 0xFFFF;
    static constexpr size_t kMaxNameSize = 0xFFFF;

    // The table takes its memory from arena, which must outlive it. The names given to
    // TryEmplace and EmplaceNew must stay as long as the table: they are not copied (the masks
    // copy them into the arena, or let TryEmplaceCopyOf do it).
    explicit DmMaskNameTable(DmMaskArena* arena, DmMaskNameHash hash = DmMaskNameHash())
        : arena_(arena), hash_(hash) {}
    DmMaskNameTable(const DmMaskNameTable&) = delete;
    DmMaskNameTable& operator=(const DmMaskNameTable&) = delete;

    // Makes room for names names before the first insertion, so that the table is sized once
    // instead of doubling as it fills. More insertions than that still work: the table grows.
    void Reserve(size_t names) {
        if (names > MaxSize()) Grow(SlotsFor(std::min(names, kMaxNames)));
    }

    // The hash by which the table places name: for the calls below that take a hash already
    // known, by HashOf of a table of the same hash (each name is hashed once for both of the
    // trace mask's tables).
    uint32_t HashOf(std::string_view name) const { return static_cast<uint32_t>(hash_(name)); }

    // Inserts name with value unless the table holds the name already; true when inserted.
    bool TryEmplace(std::string_view name, Value value) {
        return TryEmplace(name, HashOf(name), value);
    }
    bool TryEmplace(std::string_view name, uint32_t hash, Value value) {
        MakeRoom(name);
        Slot* slot = FindSlot(name, hash);
        if (slot->entry != 0) return false;
        Fill(slot, name, hash, value);
        return true;
    }
    // The same, with a copy of name that the table makes in its arena, only when it inserts
    // it: for names whose text goes before the table does.
    bool TryEmplaceCopyOf(std::string_view name, uint32_t hash, Value value) {
        MakeRoom(name);
        Slot* slot = FindSlot(name, hash);
        if (slot->entry != 0) return false;
        char* copy = static_cast<char*>(arena_->allocate(name.size(), 1));
        DmMaskCopyName(copy, name.data(), name.size());
        Fill(slot, std::string_view(copy, name.size()), hash, value);
        return true;
    }
    // Inserts name, which the table is known not to hold (Find said so, and nothing was
    // inserted since): the probe looks for a free slot only.
    void EmplaceNew(std::string_view name, uint32_t hash, Value value) {
        MakeRoom(name);
        Fill(FreeSlot(hash), name, hash, value);
    }

    // Makes this table, still empty, hold the names of other with value_of(value) for each of
    // other's values. For tables of the same hash the two then share other's slots and keys
    // (the same names inserted in the same order into as many slots would take the same slots),
    // and this table writes only its values; the first insertion into either table afterwards
    // gives it slots and keys of its own again, leaving the other's as they were.
    template <typename OtherValue, typename ValueOf>
    void CopyNamesOf(DmMaskNameTable<OtherValue>& other, ValueOf&& value_of) {
        if (size_ != 0) abort();
        if (other.size_ == 0) return;
        if (!(hash_ == other.hash_)) {  // placed anew, each by its own probe
            Reserve(other.size_);
            for (size_t i = 0; i < other.size_; ++i) {
                const Key& key = other.keys_[i];
                const std::string_view name(key.name, key.size);
                EmplaceNew(name, HashOf(name), value_of(other.values_[i]));
            }
            return;
        }
        slots_ = other.slots_;
        slot_mask_ = other.slot_mask_;
        keys_ = other.keys_;
        size_ = other.size_;
        values_ = static_cast<Value*>(arena_->allocate(size_ * sizeof(Value), alignof(Value)));
        for (size_t i = 0; i < size_; ++i) values_[i] = value_of(other.values_[i]);
        grow_at_ = size_;
        other.grow_at_ = other.size_;
    }

    // Starts bringing the first slot a name of this hash probes into the cache, for a look-up
    // to come once other work is done.
    void Prefetch(uint32_t hash) const {
        if (slots_ != nullptr) __builtin_prefetch(&slots_[hash & slot_mask_]);
    }

    // The value of name, or nullptr when the table does not hold it.
    const Value* Find(std::string_view name) const { return Find(name, HashOf(name)); }
    const Value* Find(std::string_view name, uint32_t hash) const {
        if (size_ == 0) return nullptr;
        const Slot* slot = FindSlot(name, hash);
        return slot->entry != 0 ? &values_[slot->entry - 1] : nullptr;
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
    // What a table reserved for names names takes from its arena, alignment included; and what
    // a table that shares the names of another (CopyNamesOf) takes.
    static size_t BytesFor(size_t names) {
        const size_t slots = SlotsFor(names);
        return slots * sizeof(Slot) + slots / 2 * sizeof(Key) + alignof(Key) +
               BytesForValuesOf(slots / 2);
    }
    static size_t BytesForValuesOf(size_t names) { return names * sizeof(Value) + alignof(Value); }

  private:
    template <typename>
    friend class DmMaskNameTable;

    // The same for every value type, so that a table may share another's (CopyNamesOf).
    using Slot = DmMaskNameSlot;
    using Key = DmMaskNameKey;
    static constexpr size_t kMinSlots = 16;

    static uint16_t TagOf(uint32_t hash) { return static_cast<uint16_t>(hash >> 16); }

    // The slot holding name, or the free slot where it belongs. One is always free.
    Slot* FindSlot(std::string_view name, uint32_t hash) const {
        const uint16_t tag = TagOf(hash);
        for (size_t i = hash & slot_mask_;; i = (i + 1) & slot_mask_) {
            Slot* slot = &slots_[i];
            if (slot->entry == 0) return slot;
            if (slot->tag == tag) {
                const Key& key = keys_[slot->entry - 1];
                if (key.size == name.size() && memcmp(key.name, name.data(), key.size) == 0) {
                    return slot;
                }
            }
        }
    }
    Slot* FreeSlot(uint32_t hash) const {
        size_t i = hash & slot_mask_;
        while (slots_[i].entry != 0) i = (i + 1) & slot_mask_;
        return &slots_[i];
    }

    // Makes room for one more name: the table grows when it is half full, and a table that
    // shares its arrays (CopyNamesOf) takes arrays of its own. Past the limits the caller broke
    // its promise: the table would hand out wrong entries, so the process stops instead.
    void MakeRoom(std::string_view name) {
        if (size_ == grow_at_ || name.size() > kMaxNameSize) {
            if (size_ == kMaxNames || name.size() > kMaxNameSize) abort();
            const size_t slots = slot_mask_ == 0 ? kMinSlots : slot_mask_ + 1;
            Grow(size_ == MaxSize() ? 2 * slots : slots);
        }
    }

    void Fill(Slot* slot, std::string_view name, uint32_t hash, Value value) {
        keys_[size_] = Key{name.data(), hash, static_cast<uint16_t>(name.size())};
        values_[size_] = value;
        *slot = Slot{TagOf(hash), static_cast<uint16_t>(++size_)};
    }

    // Moves to slots slots (a power of two, not fewer than now) and arrays of its own. The keys
    // keep each name's hash, so no name is hashed again, and the entries their numbers. The old
    // arrays stay in the arena until the mask goes: with the table reserved beforehand this
    // happens at most once.
    void Grow(size_t slots) {
        slots_ = static_cast<Slot*>(arena_->allocate(slots * sizeof(Slot), alignof(Slot)));
        memset(slots_, 0, slots * sizeof(Slot));
        slot_mask_ = slots - 1;
        grow_at_ = std::min(MaxSize(), kMaxNames);
        Key* old_keys = keys_;
        keys_ = static_cast<Key*>(arena_->allocate(grow_at_ * sizeof(Key), alignof(Key)));
        Value* old_values = values_;
        values_ = static_cast<Value*>(arena_->allocate(grow_at_ * sizeof(Value), alignof(Value)));
        if (size_ != 0) {
            memcpy(keys_, old_keys, size_ * sizeof(Key));
            memcpy(values_, old_values, size_ * sizeof(Value));
        }
        for (size_t i = 0; i < size_; ++i) {
            *FreeSlot(keys_[i].hash) = Slot{TagOf(keys_[i].hash), static_cast<uint16_t>(i + 1)};
        }
    }

    DmMaskArena* arena_;
    DmMaskNameHash hash_;
    Slot* slots_ = nullptr;
    Key* keys_ = nullptr;
    Value* values_ = nullptr;
    size_t slot_mask_ = 0;  // slot_count() - 1; 0 before the first slots
    size_t size_ = 0;
    // The size at which an insertion must first make room: the table is half full, holds the
    // most names, or shares its arrays.
    size_t grow_at_ = 0;
};

}  // namespace dovrin
}  // namespace quelt_modem
