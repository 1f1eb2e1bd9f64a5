#pragma once

#include <AndroidPropertyManager.h>

namespace quelt_modem {

// The system property store, through the base library.
class AndroidPropertyManagerImpl : public AndroidPropertyManager {
  public:
    constexpr AndroidPropertyManagerImpl() = default;

    std::string GetProperty(const std::string& key, const std::string& default_value) override;
    bool GetBoolProperty(const std::string& key, bool default_value) override;
    int64_t GetIntProperty(const std::string& key, int64_t default_value) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
};

}  // namespace quelt_modem
