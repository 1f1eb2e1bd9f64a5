// What the NDK back end of the AIDL compiler makes of ILibveskserviceProxy.aidl: the base of
// local implementations.
#pragma once

#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <android/binder_ibinder.h>

namespace aidl {
namespace com {
namespace zorvex {
namespace quelt {
namespace modem {
namespace logmasklibrary {

class BnLibveskserviceProxy : public ::ndk::BnCInterface<ILibveskserviceProxy> {
  public:
    BnLibveskserviceProxy();
    virtual ~BnLibveskserviceProxy();

    ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) final;
    ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) final;

  protected:
    ::ndk::SpAIBinder createBinder() override;
};

}  // namespace logmasklibrary
}  // namespace modem
}  // namespace quelt
}  // namespace zorvex
}  // namespace com
}  // namespace aidl
