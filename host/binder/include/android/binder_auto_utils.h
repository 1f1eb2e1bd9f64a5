// Host stand-in for the NDK binder: owning C++ wrappers of binder objects, weak references and
// statuses.
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_status.h>

#include <ostream>
#include <string>

namespace ndk {

// A strong reference to a binder object. Constructing from a raw pointer adopts the reference
// the caller owns; copies take references of their own.
class SpAIBinder {
  public:
    explicit SpAIBinder(AIBinder* binder = nullptr) : mBinder(binder) {}
    SpAIBinder(const SpAIBinder& other) : mBinder(other.mBinder) {
        if (mBinder != nullptr) AIBinder_incStrong(mBinder);
    }
    SpAIBinder& operator=(const SpAIBinder& other) {
        if (this != &other) {
            if (other.mBinder != nullptr) AIBinder_incStrong(other.mBinder);
            set(other.mBinder);
        }
        return *this;
    }
    SpAIBinder(SpAIBinder&& other) noexcept : mBinder(other.release()) {}
    SpAIBinder& operator=(SpAIBinder&& other) noexcept {
        set(other.release());
        return *this;
    }
    ~SpAIBinder() { set(nullptr); }

    AIBinder* get() const { return mBinder; }

    // Hands the reference over to the caller.
    AIBinder* release() {
        AIBinder* binder = mBinder;
        mBinder = nullptr;
        return binder;
    }

    // Adopts binder and drops the reference held so far.
    void set(AIBinder* binder) {
        AIBinder* old = mBinder;
        mBinder = binder;
        if (old != nullptr) AIBinder_decStrong(old);
    }

    bool operator==(const SpAIBinder& rhs) const { return mBinder == rhs.mBinder; }
    bool operator!=(const SpAIBinder& rhs) const { return mBinder != rhs.mBinder; }
    bool operator<(const SpAIBinder& rhs) const { return mBinder < rhs.mBinder; }

  private:
    AIBinder* mBinder;
};

namespace impl {

// Sole owner of a C resource that Destroy releases; moves, never copies.
template <typename T, void (*Destroy)(T), T kDefault>
class ScopedAResource {
  public:
    explicit ScopedAResource(T resource = kDefault) : mResource(resource) {}
    ScopedAResource(const ScopedAResource&) = delete;
    ScopedAResource& operator=(const ScopedAResource&) = delete;
    ScopedAResource(ScopedAResource&& other) noexcept : mResource(other.release()) {}
    ScopedAResource& operator=(ScopedAResource&& other) noexcept {
        set(other.release());
        return *this;
    }
    ~ScopedAResource() { set(kDefault); }

    T get() const { return mResource; }

    T release() {
        T resource = mResource;
        mResource = kDefault;
        return resource;
    }

    void set(T resource) {
        T old = mResource;
        mResource = resource;
        if (old != kDefault) Destroy(old);
    }

  private:
    T mResource;
};

}  // namespace impl

// Sole owner of a weak reference to a binder object.
class ScopedAIBinder_Weak
    : public impl::ScopedAResource<AIBinder_Weak*, AIBinder_Weak_delete, nullptr> {
  public:
    explicit ScopedAIBinder_Weak(AIBinder_Weak* weak = nullptr) : ScopedAResource(weak) {}

    // A strong reference while the binder is alive, else an empty one.
    SpAIBinder promote() const {
        return SpAIBinder(get() != nullptr ? AIBinder_Weak_promote(get()) : nullptr);
    }
};

// Sole owner of the status of a binder call. An empty one (moved from, or default) is not OK.
class ScopedAStatus : public impl::ScopedAResource<AStatus*, AStatus_delete, nullptr> {
  public:
    explicit ScopedAStatus(AStatus* status = nullptr) : ScopedAResource(status) {}

    bool isOk() const { return get() != nullptr && AStatus_isOk(get()); }
    binder_exception_t getExceptionCode() const { return AStatus_getExceptionCode(get()); }
    int32_t getServiceSpecificError() const { return AStatus_getServiceSpecificError(get()); }
    binder_status_t getStatus() const { return AStatus_getStatus(get()); }
    const char* getMessage() const { return AStatus_getMessage(get()); }
    std::string getDescription() const {
        const char* description = AStatus_getDescription(get());
        std::string text(description);
        AStatus_deleteDescription(description);
        return text;
    }

    static ScopedAStatus ok() { return ScopedAStatus(AStatus_newOk()); }
    static ScopedAStatus fromStatus(binder_status_t status) {
        return ScopedAStatus(AStatus_fromStatus(status));
    }
    static ScopedAStatus fromExceptionCode(binder_exception_t exception) {
        return ScopedAStatus(AStatus_fromExceptionCode(exception));
    }
    static ScopedAStatus fromExceptionCodeWithMessage(binder_exception_t exception,
                                                      const char* message) {
        return ScopedAStatus(AStatus_fromExceptionCodeWithMessage(exception, message));
    }
    static ScopedAStatus fromServiceSpecificError(int32_t serviceSpecific) {
        return ScopedAStatus(AStatus_fromServiceSpecificError(serviceSpecific));
    }
    static ScopedAStatus fromServiceSpecificErrorWithMessage(int32_t serviceSpecific,
                                                             const char* message) {
        return ScopedAStatus(AStatus_fromServiceSpecificErrorWithMessage(serviceSpecific, message));
    }
};

inline std::ostream& operator<<(std::ostream& os, const ScopedAStatus& status) {
    return os << status.getDescription();
}

}  // namespace ndk
