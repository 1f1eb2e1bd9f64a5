// Fakes of the control service's clock, property store and "dm0" lookup.
#pragma once

#include <AndroidPropertyManager.h>
#include <ClockManager.h>
#include <VeskServiceProvider.h>

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeVeskService.h"

namespace vesk_test {

class FakeClockManager : public quelt_modem::ClockManager {
  public:
    void Sleep(uint32_t seconds) override {
        std::function<void()> during;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sleeps_.push_back(seconds);
            during = during_;
        }
        if (during) during();
    }
    // Runs while a Sleep is in progress (on the sleeping thread), e.g. to hold it.
    void WhileSleeping(std::function<void()> during) {
        std::lock_guard<std::mutex> lock(mutex_);
        during_ = std::move(during);
    }
    std::vector<uint32_t> Sleeps() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sleeps_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<uint32_t> sleeps_;
    std::function<void()> during_;
};

class FakePropertyManager : public quelt_modem::AndroidPropertyManager {
  public:
    std::string GetProperty(const std::string& key, const std::string& default_value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = values_.find(key);
        return it != values_.end() ? it->second : default_value;
    }
    bool GetBoolProperty(const std::string& key, bool default_value) override {
        const std::string value = GetProperty(key, "");
        if (value == "true") return true;
        if (value == "false") return false;
        return default_value;
    }
    int64_t GetIntProperty(const std::string& key, int64_t default_value) override {
        const std::string value = GetProperty(key, "");
        return value.empty() ? default_value : std::stoll(value);
    }
    bool SetProperty(const std::string& key, const std::string& value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto failure = failures_.find(key);
        if (failure != failures_.end()) {
            errno = failure->second;
            return false;
        }
        values_[key] = value;
        writes_.emplace_back(key, value);
        return true;
    }

    // Makes every write of key fail with error in errno.
    void FailWrites(const std::string& key, int error) {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_[key] = error;
    }
    // The successful writes, in order.
    std::vector<std::pair<std::string, std::string>> Writes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
    std::map<std::string, int> failures_;
    std::vector<std::pair<std::string, std::string>> writes_;
};

class FakeVeskServiceProvider : public quelt_modem::dovrin::VeskServiceProvider {
  public:
    using IVeskService = vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;

    android::base::Result<android::sp<IVeskService>> GetService() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++lookups_;
        if (service_ == nullptr) {
            return android::base::Error() << "Could not find an instance of IVeskservice.";
        }
        return service_;
    }
    // What the next lookups find; null makes them fail.
    void Provide(android::sp<IVeskService> service) {
        std::lock_guard<std::mutex> lock(mutex_);
        service_ = std::move(service);
    }
    int Lookups() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lookups_;
    }

  private:
    mutable std::mutex mutex_;
    android::sp<IVeskService> service_;
    int lookups_ = 0;
};

}  // namespace vesk_test
