#pragma once

#include <libveskservice.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>

#include <cstddef>
#include <cstdint>

#include "VeskServiceImpl.h"

namespace quelt_modem {

// The handle the daemon holds for one registered service name: it owns the name's servant and
// the daemon's request handler, and carries the daemon's notifications to the client.
class VeskService {
  public:
    // Longest name kept; longer names are cut to their first kMaxNameLength characters.
    static constexpr size_t kMaxNameLength = 128;

    // A handle for name (null or empty gives null) whose servant calls the table's handler.
    static VeskService* makeInstance(const char* name, const VESK_ServiceFunctions* functions);

    explicit VeskService(const char* name);
    ~VeskService();

    // Frees handle (null is ignored). From inside this service's own request handler it
    // detaches the handler at once and frees the handle when that request returns.
    static void destroy(VeskService* handle);

    VeskService(const VeskService&) = delete;
    VeskService& operator=(const VeskService&) = delete;

    // Takes the request handler from functions (null leaves the handle without one).
    void setServiceFunction(const VESK_ServiceFunctions* functions);

    // Publishes the servant under the stored name; OK (0) or the failure status.
    ::android::status_t registerService();

    // Delivers a notification to the client's callback without copying data. 0 when delivered,
    // when there is no callback, or when the client is gone (its callback is then forgotten);
    // -1 for null data or size 0 with a callback installed, and when the transport failed
    // otherwise (the callback stays).
    int32_t onCallback(int32_t a, int32_t b, const void* data, uint32_t size);

    const char* name() const { return serviceName; }
    const ::android::sp<VeskServiceImpl>& servant() const { return serviceImpl; }

  private:
    ::android::sp<VeskServiceImpl> serviceImpl;
    char serviceName[kMaxNameLength + 1] = {};
    // Read and written only through the servant's handler slot, under its handler lock, which
    // the lock analysis follows there.
    VESK_RawRequestHandler rawRequestHandler = nullptr;
};

}  // namespace quelt_modem
