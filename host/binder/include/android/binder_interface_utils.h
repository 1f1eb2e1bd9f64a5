// Host stand-in for the NDK binder: the C++ base classes of binder interfaces and of their
// local implementations.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace ndk {

// Base of every object that binder code shares. Such objects are created only with make<T>(),
// which forms the owning shared_ptr at once; ref() hands out further shared_ptrs that share
// that ownership, so the object dies with the last of them.
class SharedRefBase {
  public:
    SharedRefBase() = default;
    // As on a device, an object that was never shared (made some other way than make<T>()) or
    // that is destroyed while shared handles still own it is a fault that ends the process.
    virtual ~SharedRefBase() {
        std::call_once(mFlagThis, [] {
            std::fprintf(stderr, "SharedRefBase: destroyed, but never owned by a shared handle\n");
            std::abort();
        });
        if (mThis.lock() != nullptr) {
            std::fprintf(stderr, "SharedRefBase: destroyed while shared handles still own it\n");
            std::abort();
        }
    }

    template <typename T = SharedRefBase>
    std::shared_ptr<T> ref() {
        std::shared_ptr<SharedRefBase> self;
        std::call_once(mFlagThis, [&] {
            self = std::shared_ptr<SharedRefBase>(this);
            mThis = self;
        });
        if (self == nullptr) self = mThis.lock();
        return std::static_pointer_cast<T>(self);
    }

    template <typename T = SharedRefBase>
    std::shared_ptr<const T> ref() const {
        return const_cast<SharedRefBase*>(this)->ref<T>();
    }

    template <typename T, typename... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        T* object = new T(std::forward<Args>(args)...);
        return object->template ref<T>();
    }

    static void operator delete(void* p) { ::operator delete(p); }

  private:
    // Private so that a plain `new` of a derived class does not compile: use make<T>().
    static void* operator new(std::size_t size) { return ::operator new(size); }

    std::once_flag mFlagThis;
    std::weak_ptr<SharedRefBase> mThis;
};

// Base of every interface, local or remote.
class ICInterface : public SharedRefBase {
  public:
    ICInterface() = default;
    virtual ~ICInterface() = default;

    virtual SpAIBinder asBinder() = 0;
    virtual bool isRemote() = 0;

    virtual binder_status_t dump(int /*fd*/, const char** /*args*/, uint32_t /*numArgs*/) {
        return STATUS_OK;
    }
    virtual binder_status_t handleShellCommand(int /*in*/, int /*out*/, int /*err*/,
                                               const char** /*argv*/, uint32_t /*argc*/) {
        return STATUS_OK;
    }

    // A binder class for interfaceDescriptor whose binders, made by AIBinder_new with an
    // ICInterface* argument, hold a strong reference to that object until they die.
    static AIBinder_Class* defineClass(const char* interfaceDescriptor);

    // The object behind a binder of a class made by defineClass; null for any other binder.
    static std::shared_ptr<ICInterface> asInterface(AIBinder* binder);
};

// Base of a local implementation of INTERFACE. The binder object is made on demand and cached
// weakly, so it lives only as long as someone (a client, the service manager) holds it.
template <typename INTERFACE>
class BnCInterface : public INTERFACE {
  public:
    BnCInterface() = default;
    virtual ~BnCInterface() = default;

    SpAIBinder asBinder() final;
    bool isRemote() final { return false; }

  protected:
    // Makes a new binder object for this instance.
    virtual SpAIBinder createBinder() = 0;

  private:
    std::mutex mMutex;  // guards mWeakBinder
    ScopedAIBinder_Weak mWeakBinder;
};

template <typename INTERFACE>
SpAIBinder BnCInterface<INTERFACE>::asBinder() {
    std::lock_guard<std::mutex> lock(mMutex);
    SpAIBinder binder = mWeakBinder.promote();
    if (binder.get() == nullptr) {
        binder = createBinder();
        mWeakBinder.set(AIBinder_Weak_new(binder.get()));
    }
    return binder;
}

}  // namespace ndk
