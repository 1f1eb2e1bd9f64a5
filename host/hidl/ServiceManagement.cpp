#include <android/log.h>
#include <hidl/ServiceManagement.h>
#include <host/HidlServiceManager.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

using android::sp;
using android::status_t;
using android::hidl::base::V1_0::IBase;

namespace {

using Clock = std::chrono::steady_clock;

class HidlServiceManager {
  public:
    static HidlServiceManager& instance() {
        // Never destroyed: servants may still be looked up from exit-time handlers.
        static auto* manager = new HidlServiceManager();
        return *manager;
    }

    status_t add(const sp<IBase>& service, const std::string& descriptor, const std::string& name) {
        std::string declared;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_failure_ != android::OK) {
                return std::exchange(pending_failure_, android::OK);
            }
            if (service == nullptr) return android::BAD_VALUE;
            if (declaredLocked(descriptor, name)) {
                services_[{descriptor, name}] = service;
                published_.notify_all();
                return android::OK;
            }
            declared = declaredListLocked(descriptor);
        }
        // A device's manager refuses what its manifest does not declare, and says why in the log:
        // the caller sees only a failed status. Logged outside the lock, which a log hook may
        // need.
        __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                            "refused %s/%s: the device manifest declares no such instance (it "
                            "declares: %s)",
                            descriptor.c_str(), name.c_str(), declared.c_str());
        return android::UNKNOWN_ERROR;
    }

    sp<IBase> get(const std::string& descriptor, const std::string& name, bool retry) {
        std::unique_lock<std::mutex> lock(mutex_);
        const Clock::time_point start = Clock::now();
        for (;;) {
            // An undeclared instance can never appear, so nobody waits for it.
            if (!declaredLocked(descriptor, name)) return nullptr;
            auto it = services_.find({descriptor, name});
            if (it != services_.end()) return it->second;
            if (!retry) return nullptr;
            ++waiters_;
            bool timedOut = false;
            if (wait_limit_ == std::chrono::milliseconds::max()) {
                published_.wait(lock);
            } else {
                timedOut =
                        published_.wait_until(lock, start + wait_limit_) == std::cv_status::timeout;
            }
            --waiters_;
            if (timedOut) {
                it = services_.find({descriptor, name});
                return it != services_.end() ? it->second : nullptr;
            }
        }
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

    void declare(const std::string& descriptor, const std::vector<std::string>& instances) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            declared_[descriptor] = std::set<std::string>(instances.begin(), instances.end());
        }
        published_.notify_all();  // a waiter whose instance is no longer declared gives up
    }

    void setWaitLimit(std::chrono::milliseconds limit) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            wait_limit_ = limit < std::chrono::milliseconds::zero()
                                  ? std::chrono::milliseconds::zero()
                                  : limit;
        }
        published_.notify_all();  // waiters measure again against the new limit
    }

    size_t waiterCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiters_;
    }

    void reset() {
        std::map<std::pair<std::string, std::string>, sp<IBase>> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dropped.swap(services_);
            pending_failure_ = android::OK;
            declared_.clear();
            wait_limit_ = std::chrono::milliseconds::max();
        }
        // The servants are released outside the lock: their destructors may call back in.
    }

  private:
    // The tag of the platform's hardware service manager, where a device logs the same refusal.
    static constexpr char kLogTag[] = "hwservicemanager";

    bool declaredLocked(const std::string& descriptor, const std::string& name) const {
        auto it = declared_.find(descriptor);
        return it == declared_.end() || it->second.count(name) != 0;
    }

    // The instances declared for a descriptor that has a list, for the refusal's log line.
    std::string declaredListLocked(const std::string& descriptor) const {
        std::string list;
        for (const std::string& instance : declared_.at(descriptor)) {
            list += (list.empty() ? "" : ", ") + instance;
        }
        return list.empty() ? "none" : list;
    }

    std::mutex mutex_;
    std::condition_variable published_;
    std::map<std::pair<std::string, std::string>, sp<IBase>> services_;
    // Descriptors with a declared list; any other descriptor declares every name.
    std::map<std::string, std::set<std::string>> declared_;
    std::chrono::milliseconds wait_limit_ = std::chrono::milliseconds::max();
    size_t waiters_ = 0;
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
                                bool retry, bool /*getStub*/) {
    return HidlServiceManager::instance().get(descriptor, instance, retry);
}

}  // namespace details
}  // namespace hardware
}  // namespace android

namespace host {

void FailNextHidlRegistration(status_t status) {
    HidlServiceManager::instance().failNext(status);
}

void DeclareHidlInstances(const std::string& descriptor, const std::vector<std::string>& instances) {
    HidlServiceManager::instance().declare(descriptor, instances);
}

void SetHidlServiceWaitLimit(std::chrono::milliseconds limit) {
    HidlServiceManager::instance().setWaitLimit(limit);
}

size_t HidlServiceWaiterCount() {
    return HidlServiceManager::instance().waiterCount();
}

void ResetHidlServiceManager() {
    HidlServiceManager::instance().reset();
}

std::vector<std::string> ListHidlInstances(const std::string& descriptor) {
    return HidlServiceManager::instance().list(descriptor);
}

}  // namespace host
