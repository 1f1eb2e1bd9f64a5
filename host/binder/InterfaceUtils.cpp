#include <android/binder_interface_utils.h>

#include "BinderObjects.h"

namespace ndk {
namespace {

// The user data of a binder made by an ICInterface class: the strong reference that keeps the
// implementation alive for as long as the binder is.
struct InterfaceData {
    std::shared_ptr<ICInterface> interface;
};

void* OnCreateInterface(void* args) {
    return new InterfaceData{static_cast<ICInterface*>(args)->ref<ICInterface>()};
}

void OnDestroyInterface(void* userData) {
    delete static_cast<InterfaceData*>(userData);
}

}  // namespace

AIBinder_Class* ICInterface::defineClass(const char* interfaceDescriptor) {
    return AIBinder_Class_define(interfaceDescriptor, OnCreateInterface, OnDestroyInterface);
}

std::shared_ptr<ICInterface> ICInterface::asInterface(AIBinder* binder) {
    const AIBinder_Class* clazz = AIBinder_getClass(binder);
    if (clazz == nullptr || clazz->onCreate != OnCreateInterface) return nullptr;
    // A remote binder has no object in this process.
    auto* data = static_cast<InterfaceData*>(AIBinder_getUserData(binder));
    return data != nullptr ? data->interface : nullptr;
}

}  // namespace ndk
