#include <hidl/Status.h>

#include <cstdio>
#include <cstdlib>

namespace android {
namespace hardware {

namespace {
const char* ExceptionName(int32_t exception) {
    switch (exception) {
        case Status::EX_SECURITY:
            return "EX_SECURITY";
        case Status::EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case Status::EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case Status::EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case Status::EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case Status::EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case Status::EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case Status::EX_HAS_REPLY_HEADER:
            return "EX_HAS_REPLY_HEADER";
        case Status::EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
        default:
            return "EX_UNKNOWN";
    }
}

const char* TransportErrorName(status_t error) {
    switch (error) {
        case DEAD_OBJECT:
            return "DEAD_OBJECT";
        case FAILED_TRANSACTION:
            return "FAILED_TRANSACTION";
        case BAD_VALUE:
            return "BAD_VALUE";
        case NO_MEMORY:
            return "NO_MEMORY";
        case UNKNOWN_ERROR:
            return "UNKNOWN_ERROR";
        default:
            return "";
    }
}
}  // namespace

std::string Status::description() const {
    if (isOk()) return "No error";
    std::string text =
            "Status(" + std::to_string(mException) + ", " + ExceptionName(mException) + ")";
    if (mException == EX_TRANSACTION_FAILED) {
        text += ": '" + std::to_string(mErrorCode) + ": " + TransportErrorName(mErrorCode) + "'";
    }
    return text;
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
