#include <hidl/Status.h>

#include <cstdio>
#include <cstdlib>

namespace android {
namespace hardware {

std::string Status::description() const {
    if (isOk()) return "No error";
    return "Status(EX_" + std::to_string(mException) + ")";
}

namespace details {

return_status& return_status::operator=(return_status&& other) noexcept {
    if (this == &other) return *this;
    if (!mCheckedStatus && !isOkUnchecked()) {
        // Overwriting an unchecked failure loses it just as destroying it would.
        std::fprintf(stderr, "Failed HIDL return status not checked: %s\n", description().c_str());
        std::abort();
    }
    mStatus = other.mStatus;
    mCheckedStatus = other.mCheckedStatus;
    other.mCheckedStatus = true;
    return *this;
}

return_status::~return_status() {
    if (!mCheckedStatus && !isOkUnchecked()) {
        std::fprintf(stderr, "Failed HIDL return status not checked: %s\n", description().c_str());
        std::abort();
    }
}

void return_status::assertOk() const {
    if (!isOk()) {
        std::fprintf(stderr, "Attempted to retrieve value from failed HIDL call: %s\n",
                     description().c_str());
        std::abort();
    }
}

}  // namespace details
}  // namespace hardware
}  // namespace android
