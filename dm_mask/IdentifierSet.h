// A set of identifiers as a bitmap: what a metric group, the extended lists and the trace
// identifiers in use are kept as while a file is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelt_modem {
namespace dovrin {

// A set of identifiers 0 to bits - 1 (at most 65536), as a bitmap of 64-bit words; bit i is
// identifier i.
class IdentifierSet {
  public:
    explicit IdentifierSet(uint32_t bits) : bits_(bits), words_((bits + 63) / 64, 0) {}

    uint32_t bits() const { return bits_; }
    bool test(uint32_t id) const { return (words_[id / 64] >> (id % 64)) & 1u; }
    void set(uint32_t id) { TrySet(id); }
    // Adds id unless the set holds it already; true when added.
    bool TrySet(uint32_t id) {
        uint64_t& word = words_[id / 64];
        const uint64_t bit = uint64_t{1} << (id % 64);
        if (word & bit) return false;
        word |= bit;
        if (count_ < kMaxListed) listed_[count_] = static_cast<uint16_t>(id);
        ++count_;
        return true;
    }
    // The first identifier of low..high (both included) in the set, or -1.
    int64_t FirstIn(uint32_t low, uint32_t high) const;
    // Adds low..high, both included, none of which may be in the set yet (FirstIn said so).
    void AddRange(uint32_t low, uint32_t high);
    // How many identifiers the set holds.
    uint32_t count() const { return count_; }
    // Empties the set: a set of at most kMaxListed identifiers only the words that hold them.
    void clear();
    // A set of at most kMaxListed identifiers also keeps them in the order they came, so that a
    // group of a few metrics can be kept as their numbers, and emptied, without a look at every
    // word of the bitmap: the count() identifiers, or null when there are more.
    static constexpr uint32_t kMaxListed = 256;
    const uint16_t* Listed() const { return count_ <= kMaxListed ? listed_ : nullptr; }
    // The set as the bitmap of a selection request: bit i % 8 of byte i / 8, least significant
    // bit first, over bytes bytes.
    void WriteBitmap(uint8_t* out, size_t bytes) const;
    // The same bitmap, read in place where the words' bytes already are one (little-endian
    // processors), else written into scratch of at least bytes bytes.
    const uint8_t* Bitmap(uint8_t* scratch, size_t bytes) const;
    // The identifiers in ascending order.
    std::vector<uint16_t> ToVector() const;

  private:
    uint32_t bits_;
    uint32_t count_ = 0;
    std::vector<uint64_t> words_;
    uint16_t listed_[kMaxListed] = {};  // the first count_ of them, while count_ <= kMaxListed
};

}  // namespace dovrin
}  // namespace quelt_modem
