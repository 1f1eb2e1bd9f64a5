#include <hidl/ServiceManagement.h>
#include <host/HidlServiceManager.h>

#include <map>
#include <mutex>
#include <utility>

using android::sp;
using android::status_t;
using android::hidl::base::V1_0::IBase;

namespace {

class HidlServiceManager {
  public:
    static HidlServiceManager& instance() {
        // Never destroyed: servants may still be looked up from exit-time handlers.
        static auto* manager = new HidlServiceManager();
        return *manager;
    }

    status_t add(const sp<IBase>& service, const std::string& descriptor, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_failure_ != android::OK) {
            return std::exchange(pending_failure_, android::OK);
        }
        if (service == nullptr) return android::BAD_VALUE;
        services_[{descriptor, name}] = service;
        return android::OK;
    }

    sp<IBase> get(const std::string& descriptor, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = services_.find({descriptor, name});
        return it != services_.end() ? it->second : nullptr;
    }

    std::vector<std::string> list(const std::string& descriptor) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> names;
        for (const auto& [key, service] : services_) {
            if (key.first == descriptor) names.push_back(key.second);
        }
        return names;
    }

    void failNext(status_t status) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_failure_ = status;
    }

    void reset() {
        std::map<std::pair<std::string, std::string>, sp<IBase>> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dropped.swap(services_);
            pending_failure_ = android::OK;
        }
        // The servants are released outside the lock: their destructors may call back in.
    }

  private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, sp<IBase>> services_;
    status_t pending_failure_ = android::OK;
};

}  // namespace

namespace android {
namespace hardware {
namespace details {

status_t registerAsServiceInternal(const sp<IBase>& service, const std::string& descriptor,
                                   const std::string& instance) {
    return HidlServiceManager::instance().add(service, descriptor, instance);
}

sp<IBase> getRawServiceInternal(const std::string& descriptor, const std::string& instance,
                                bool /*retry*/, bool /*getStub*/) {
    return HidlServiceManager::instance().get(descriptor, instance);
}

}  // namespace details
}  // namespace hardware
}  // namespace android

namespace host {

void FailNextHidlRegistration(status_t status) {
    HidlServiceManager::instance().failNext(status);
}

void ResetHidlServiceManager() {
    HidlServiceManager::instance().reset();
}

std::vector<std::string> ListHidlInstances(const std::string& descriptor) {
    return HidlServiceManager::instance().list(descriptor);
}

}  // namespace host
