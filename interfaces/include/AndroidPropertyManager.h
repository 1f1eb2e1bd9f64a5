#pragma once

#include <cstdint>
#include <string>

namespace quelt_modem {

// The system property store, behind an interface so that it can be faked in tests.
class AndroidPropertyManager {
  public:
    virtual ~AndroidPropertyManager() = default;

    virtual std::string GetProperty(const std::string& key, const std::string& default_value) = 0;
    virtual bool GetBoolProperty(const std::string& key, bool default_value) = 0;
    virtual int64_t GetIntProperty(const std::string& key, int64_t default_value) = 0;

    // Sets key to value. On failure returns false and leaves the reason in errno.
    virtual bool SetProperty(const std::string& key, const std::string& value) = 0;
};

}  // namespace quelt_modem
