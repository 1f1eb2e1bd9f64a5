#include "AndroidPropertyManagerImpl.h"

#include <android-base/properties.h>

#include <cerrno>

namespace quelt_modem {

std::string AndroidPropertyManagerImpl::GetProperty(const std::string& key,
                                                    const std::string& default_value) {
    return android::base::GetProperty(key, default_value);
}

bool AndroidPropertyManagerImpl::GetBoolProperty(const std::string& key, bool default_value) {
    return android::base::GetBoolProperty(key, default_value);
}

int64_t AndroidPropertyManagerImpl::GetIntProperty(const std::string& key, int64_t default_value) {
    return android::base::GetIntProperty<int64_t>(key, default_value);
}

bool AndroidPropertyManagerImpl::SetProperty(const std::string& key, const std::string& value) {
    const int saved_errno = errno;
    errno = 0;
    if (android::base::SetProperty(key, value)) {
        errno = saved_errno;
        return true;
    }
    // Callers report the reason from errno; the property service does not always leave one.
    if (errno == 0) errno = EIO;
    return false;
}

}  // namespace quelt_modem
