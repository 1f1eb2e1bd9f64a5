#include "IdentifierSet.h"

#include <algorithm>
#include <cstring>

namespace quelt_modem {
namespace dovrin {
namespace {

// The bits of a word from bit `from` on, and up to bit `to` included.
constexpr uint64_t BitsFrom(uint32_t from) {
    return ~uint64_t{0} << from;
}
constexpr uint64_t BitsUpTo(uint32_t to) {
    return to == 63 ? ~uint64_t{0} : (uint64_t{1} << (to + 1)) - 1;
}

}  // namespace

int64_t IdentifierSet::FirstIn(uint32_t low, uint32_t high) const {
    // An empty set, as a group's is before its first range, need not be looked at.
    if (count_ == 0) return -1;
    const uint32_t first = low / 64;
    const uint32_t last = high / 64;
    const uint64_t* words = words_.data();
    if (first == last) {
        const uint64_t word = words[first] & BitsFrom(low % 64) & BitsUpTo(high % 64);
        return word != 0 ? int64_t{first} * 64 + __builtin_ctzll(word) : -1;
    }
    if (const uint64_t word = words[first] & BitsFrom(low % 64); word != 0) {
        return int64_t{first} * 64 + __builtin_ctzll(word);
    }
    uint32_t w = first + 1;
    // Four words at a time while they are all empty, the usual case of a range new to the list.
    while (w + 4 <= last && (words[w] | words[w + 1] | words[w + 2] | words[w + 3]) == 0) w += 4;
    for (; w < last; ++w) {
        if (words[w] != 0) return int64_t{w} * 64 + __builtin_ctzll(words[w]);
    }
    if (const uint64_t word = words[last] & BitsUpTo(high % 64); word != 0) {
        return int64_t{last} * 64 + __builtin_ctzll(word);
    }
    return -1;
}

void IdentifierSet::AddRange(uint32_t low, uint32_t high) {
    const uint32_t first = low / 64;
    const uint32_t last = high / 64;
    if (first == last) {
        words_[first] |= BitsFrom(low % 64) & BitsUpTo(high % 64);
    } else {
        words_[first] |= BitsFrom(low % 64);
        std::fill(words_.begin() + first + 1, words_.begin() + last, ~uint64_t{0});
        words_[last] |= BitsUpTo(high % 64);
    }
    const uint32_t added = high - low + 1;
    if (count_ + added <= kMaxListed) {
        for (uint32_t id = low; id <= high; ++id) listed_[count_++] = static_cast<uint16_t>(id);
    } else {
        count_ += added;
    }
}

void IdentifierSet::clear() {
    if (count_ <= kMaxListed) {
        for (uint32_t i = 0; i < count_; ++i) words_[listed_[i] / 64] = 0;
    } else {
        std::fill(words_.begin(), words_.end(), 0);
    }
    count_ = 0;
}

void IdentifierSet::WriteBitmap(uint8_t* out, size_t bytes) const {
    bytes = std::min(bytes, words_.size() * sizeof(uint64_t));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The words' bytes in memory are already the bitmap's.
    memcpy(out, words_.data(), bytes);
#else
    for (size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(words_[i / 8] >> (8 * (i % 8)));
    }
#endif
}

const uint8_t* IdentifierSet::Bitmap(uint8_t* scratch, size_t bytes) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    (void)scratch;
    (void)bytes;
    return reinterpret_cast<const uint8_t*>(words_.data());
#else
    WriteBitmap(scratch, bytes);
    return scratch;
#endif
}

std::vector<uint16_t> IdentifierSet::ToVector() const {
    std::vector<uint16_t> ids;
    ids.reserve(count());
    for (size_t w = 0; w < words_.size(); ++w) {
        for (uint64_t word = words_[w]; word != 0; word &= word - 1) {
            ids.push_back(
                    static_cast<uint16_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(word))));
        }
    }
    return ids;
}

}  // namespace dovrin
}  // namespace quelt_modem
