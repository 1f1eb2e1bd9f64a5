// Host stand-in for the HIDL runtime: the string, vector and handle types of HIDL interfaces.
#pragma once

#include <hidl/Status.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {
struct IBase;
}  // namespace V1_0
}  // namespace base
}  // namespace hidl

namespace hardware {

class hidl_string {
  public:
    hidl_string() = default;
    hidl_string(const char* s) : mValue(s != nullptr ? s : "") {}  // NOLINT
    hidl_string(const std::string& s) : mValue(s) {}               // NOLINT
    hidl_string(const char* s, size_t length) : mValue(s, length) {}

    const char* c_str() const { return mValue.c_str(); }
    size_t size() const { return mValue.size(); }
    bool empty() const { return mValue.empty(); }
    operator std::string() const { return mValue; }  // NOLINT(google-explicit-constructor)

    friend bool operator==(const hidl_string& a, const hidl_string& b) {
        return a.mValue == b.mValue;
    }
    friend bool operator!=(const hidl_string& a, const hidl_string& b) { return !(a == b); }

  private:
    std::string mValue;
};

// A vector with a 32-bit length that either owns its elements or lends someone else's buffer
// (setToExternal), so that payloads cross an interface without being copied.
template <typename T>
class hidl_vec {
  public:
    hidl_vec() = default;
    explicit hidl_vec(size_t size) { resize(size); }
    hidl_vec(std::initializer_list<T> list) { assignCopy(list.begin(), list.size()); }
    hidl_vec(const std::vector<T>& other) { assignCopy(other.data(), other.size()); }  // NOLINT
    template <typename It>
    hidl_vec(It first, It last) {
        std::vector<T> items(first, last);
        assignCopy(items.data(), items.size());
    }
    hidl_vec(const hidl_vec& other) { assignCopy(other.mBuffer, other.mSize); }
    hidl_vec(hidl_vec&& other) noexcept { moveFrom(other); }
    ~hidl_vec() { release(); }

    hidl_vec& operator=(const hidl_vec& other) {
        if (this != &other) {
            hidl_vec copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    hidl_vec& operator=(hidl_vec&& other) noexcept {
        if (this != &other) {
            release();
            moveFrom(other);
        }
        return *this;
    }
    hidl_vec& operator=(const std::vector<T>& other) { return *this = hidl_vec(other); }

    // Makes the vector refer to size elements at data. With shouldOwn false (the zero-copy case)
    // the caller keeps ownership and must keep the buffer alive while the vector refers to it.
    void setToExternal(T* data, size_t size, bool shouldOwn = false) {
        checkSize(size);
        release();
        mBuffer = data;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = shouldOwn;
    }

    T* data() { return mBuffer; }
    const T* data() const { return mBuffer; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    T& operator[](size_t index) { return mBuffer[index]; }
    const T& operator[](size_t index) const { return mBuffer[index]; }
    T* begin() { return mBuffer; }
    T* end() { return mBuffer + mSize; }
    const T* begin() const { return mBuffer; }
    const T* end() const { return mBuffer + mSize; }

    void resize(size_t size) {
        checkSize(size);
        T* buffer = size > 0 ? new T[size]() : nullptr;
        std::copy(mBuffer, mBuffer + std::min<size_t>(size, mSize), buffer);
        release();
        mBuffer = buffer;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = true;
    }

    operator std::vector<T>() const {  // NOLINT(google-explicit-constructor)
        return std::vector<T>(begin(), end());
    }

    friend bool operator==(const hidl_vec& a, const hidl_vec& b) {
        return a.mSize == b.mSize && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const hidl_vec& a, const hidl_vec& b) { return !(a == b); }

  private:
    static void checkSize(size_t size) {
        // The wire format carries a 32-bit count; a larger vector cannot exist.
        if (size > std::numeric_limits<uint32_t>::max()) std::abort();
    }
    void assignCopy(const T* data, size_t size) {
        resize(size);
        std::copy(data, data + size, mBuffer);
    }
    void moveFrom(hidl_vec& other) {
        mBuffer = other.mBuffer;
        mSize = other.mSize;
        mOwnsBuffer = other.mOwnsBuffer;
        other.mBuffer = nullptr;
        other.mSize = 0;
        other.mOwnsBuffer = true;
    }
    void release() {
        if (mOwnsBuffer) delete[] mBuffer;
        mBuffer = nullptr;
        mSize = 0;
        mOwnsBuffer = true;
    }

    T* mBuffer = nullptr;
    uint32_t mSize = 0;
    bool mOwnsBuffer = true;
};

// A file-descriptor bundle; no interface of this library passes one, so it stays empty.
class hidl_handle {
  public:
    hidl_handle() = default;
    const void* getNativeHandle() const { return nullptr; }
};

struct hidl_death_recipient : virtual public RefBase {
    virtual void serviceDied(uint64_t cookie, const wp<::android::hidl::base::V1_0::IBase>& who) = 0;
};

}  // namespace hardware
}  // namespace android
