// A hash table keyed by names, for the masks' group tables: open addressing in two flat arrays
// taken from the mask's arena.
//
// A node-based table put every name in a node of its own and every bucket behind a pointer, so
// an insertion read two or three cache lines scattered over a table that outgrew the cache. Here
// a look-up probes an array of four-byte slots (16 bits of the name's hash and the number of its
// entry), in order from the slot the hash picks, and reads an entry only when a slot holds the
// same 16 bits: almost always the entry of that very name. The entries (the name's place, size
// and hash, and the value) are written one after another in insertion order.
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

template <typename Value>
class DmMaskNameTable {
    // Entries are moved by copying their bytes and never destroyed: they go with the arena.
    static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>);

  public:
    // The most names a table holds (an entry's number fits a slot's 16 bits), and the longest
    // name: mask names are far shorter, and no mask holds more names than its identifiers.
    static constexpr size_t kMaxNames = 0xFFFF;
    static constexpr size_t kMaxNameSize = 0xFFFF;

    // The table takes its memory from arena, which must outlive it. The names inserted must
    // stay as long as the table: they are not copied (the mask copies them into the arena).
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
    // Inserts name, which the table is known not to hold (Find said so, and nothing was
    // inserted since): the probe looks for a free slot only.
    void EmplaceNew(std::string_view name, uint32_t hash, Value value) {
        MakeRoom(name);
        Fill(FreeSlot(hash), name, hash, value);
    }

    // Makes this table, still empty, hold the names of other with value_of(value) for each of
    // other's values. For tables of the same hash, other's slots are copied as they stand: the
    // same names inserted in the same order into as many slots take the same slots.
    template <typename OtherValue, typename ValueOf>
    void CopyNamesOf(const DmMaskNameTable<OtherValue>& other, ValueOf&& value_of) {
        if (size_ != 0) abort();
        if (other.size_ == 0) return;
        if (!(hash_ == other.hash_)) {  // placed anew, each by its own probe
            Reserve(other.size_);
            for (size_t i = 0; i < other.size_; ++i) {
                const std::string_view name(other.entries_[i].name, other.entries_[i].size);
                EmplaceNew(name, HashOf(name), value_of(other.entries_[i].value));
            }
            return;
        }
        if (slot_count() != other.slot_count()) Grow(other.slot_count());
        memcpy(slots_, other.slots_, slot_count() * sizeof(Slot));
        for (size_t i = 0; i < other.size_; ++i) {
            const auto& from = other.entries_[i];
            entries_[size_++] = Entry{from.name, from.hash, from.size, value_of(from.value)};
        }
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
    // What a table reserved for names names takes from its arena, alignment included.
    static size_t BytesFor(size_t names) {
        const size_t slots = SlotsFor(names);
        return slots * sizeof(Slot) + slots / 2 * sizeof(Entry) + alignof(Entry);
    }

  private:
    template <typename>
    friend class DmMaskNameTable;

    // A slot's tag is the top half of its name's hash, which a probe compares before it reads
    // the entry; the bottom half picks the first slot. entry: the number of the name's entry,
    // from 1; 0 for a free slot. Four bytes a slot keep a table of the most trace groups
    // within 128 KiB, in the processor's second-level cache.
    struct Slot {
        uint16_t tag;
        uint16_t entry;
    };
    struct Entry {
        const char* name;
        uint32_t hash;  // the whole hash, to place the name again when the table grows
        uint16_t size;
        Value value;
    };
    static constexpr size_t kMinSlots = 16;

    static uint16_t TagOf(uint32_t hash) { return static_cast<uint16_t>(hash >> 16); }

    // The slot holding name, or the free slot where it belongs. One is always free.
    Slot* FindSlot(std::string_view name, uint32_t hash) const {
        const uint16_t tag = TagOf(hash);
        for (size_t i = hash & slot_mask_;; i = (i + 1) & slot_mask_) {
            Slot* slot = &slots_[i];
            if (slot->entry == 0) return slot;
            if (slot->tag == tag) {
                const Entry& entry = entries_[slot->entry - 1];
                if (entry.size == name.size() && memcmp(entry.name, name.data(), entry.size) == 0) {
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

    // Grows the table when it is half full. Past the limits the caller broke its promise: the
    // table would hand out wrong entries, so the process stops instead.
    void MakeRoom(std::string_view name) {
        if (size_ == kMaxNames || name.size() > kMaxNameSize) abort();
        if (size_ == MaxSize()) Grow(slot_mask_ == 0 ? kMinSlots : 2 * (slot_mask_ + 1));
    }

    void Fill(Slot* slot, std::string_view name, uint32_t hash, Value value) {
        entries_[size_] = Entry{name.data(), hash, static_cast<uint16_t>(name.size()), value};
        *slot = Slot{TagOf(hash), static_cast<uint16_t>(++size_)};
    }

    // Moves to slots slots (a power of two, larger than now). The entries keep each name's hash,
    // so no name is hashed again, and their numbers. The old arrays stay in the arena until the
    // mask goes: with the table reserved beforehand this happens at most once.
    void Grow(size_t slots) {
        slots_ = static_cast<Slot*>(arena_->allocate(slots * sizeof(Slot), alignof(Slot)));
        memset(slots_, 0, slots * sizeof(Slot));
        slot_mask_ = slots - 1;
        Entry* old_entries = entries_;
        entries_ = static_cast<Entry*>(arena_->allocate(slots / 2 * sizeof(Entry), alignof(Entry)));
        if (size_ != 0) memcpy(entries_, old_entries, size_ * sizeof(Entry));
        for (size_t i = 0; i < size_; ++i) {
            *FreeSlot(entries_[i].hash) =
                    Slot{TagOf(entries_[i].hash), static_cast<uint16_t>(i + 1)};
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
