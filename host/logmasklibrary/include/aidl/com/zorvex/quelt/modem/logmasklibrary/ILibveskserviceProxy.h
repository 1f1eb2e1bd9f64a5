// What the NDK back end of the AIDL compiler makes of ILibveskserviceProxy.aidl: the interface.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_interface_utils.h>

#include <cstdint>
#include <memory>
#include <string>

namespace aidl {
namespace com {
namespace zorvex {
namespace quelt {
namespace modem {
namespace logmasklibrary {

class ILibveskserviceProxy : public ::ndk::ICInterface {
  public:
    static const char* descriptor;
    static const int32_t version = 1;
    static inline const std::string hash = "notfrozen";

    ILibveskserviceProxy();
    virtual ~ILibveskserviceProxy();

    // For a binder of this interface: the object itself when the binder is local, a client-side
    // proxy whose calls are transactions when it is remote (as what the service manager hands
    // out is). Null for a null binder or one of another interface.
    static std::shared_ptr<ILibveskserviceProxy> fromBinder(const ::ndk::SpAIBinder& binder);

    virtual ::ndk::ScopedAStatus startModemLogging() = 0;
    virtual ::ndk::ScopedAStatus stopModemLogging() = 0;
    virtual ::ndk::ScopedAStatus applyLogMask(const std::string& in_logMaskPath,
                                              const std::string& in_metricPath,
                                              const std::string& in_configPath) = 0;
    virtual ::ndk::ScopedAStatus dumpLogBuffer(const std::string& in_text) = 0;
    virtual ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) = 0;
};

}  // namespace logmasklibrary
}  // namespace modem
}  // namespace quelt
}  // namespace zorvex
}  // namespace com
}  // namespace aidl
