#include "StatusText.h"

#include <cstring>

namespace vesk_logctl {
namespace {

struct Named {
    int32_t code;
    const char* name;
};

constexpr Named kStatusNames[] = {
        {STATUS_OK, "OK"},
        {STATUS_UNKNOWN_ERROR, "UNKNOWN_ERROR"},
        {STATUS_NO_MEMORY, "NO_MEMORY"},
        {STATUS_INVALID_OPERATION, "INVALID_OPERATION"},
        {STATUS_BAD_VALUE, "BAD_VALUE"},
        {STATUS_BAD_TYPE, "BAD_TYPE"},
        {STATUS_NAME_NOT_FOUND, "NAME_NOT_FOUND"},
        {STATUS_PERMISSION_DENIED, "PERMISSION_DENIED"},
        {STATUS_NO_INIT, "NO_INIT"},
        {STATUS_ALREADY_EXISTS, "ALREADY_EXISTS"},
        {STATUS_DEAD_OBJECT, "DEAD_OBJECT"},
        {STATUS_FAILED_TRANSACTION, "FAILED_TRANSACTION"},
        {STATUS_BAD_INDEX, "BAD_INDEX"},
        {STATUS_NOT_ENOUGH_DATA, "NOT_ENOUGH_DATA"},
        {STATUS_WOULD_BLOCK, "WOULD_BLOCK"},
        {STATUS_TIMED_OUT, "TIMED_OUT"},
        {STATUS_UNKNOWN_TRANSACTION, "UNKNOWN_TRANSACTION"},
        {STATUS_FDS_NOT_ALLOWED, "FDS_NOT_ALLOWED"},
        {STATUS_UNEXPECTED_NULL, "UNEXPECTED_NULL"},
};

constexpr Named kExceptionNames[] = {
        {EX_SECURITY, "EX_SECURITY"},
        {EX_BAD_PARCELABLE, "EX_BAD_PARCELABLE"},
        {EX_ILLEGAL_ARGUMENT, "EX_ILLEGAL_ARGUMENT"},
        {EX_NULL_POINTER, "EX_NULL_POINTER"},
        {EX_ILLEGAL_STATE, "EX_ILLEGAL_STATE"},
        {EX_NETWORK_MAIN_THREAD, "EX_NETWORK_MAIN_THREAD"},
        {EX_UNSUPPORTED_OPERATION, "EX_UNSUPPORTED_OPERATION"},
        {EX_SERVICE_SPECIFIC, "EX_SERVICE_SPECIFIC"},
        {EX_PARCELABLE, "EX_PARCELABLE"},
        {EX_TRANSACTION_FAILED, "EX_TRANSACTION_FAILED"},
};

template <size_t N>
const char* Find(const Named (&table)[N], int32_t code) {
    for (const Named& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

std::string StatusCodeText(binder_status_t status) {
    const char* name = StatusCodeName(status);
    if (name == nullptr) return "status " + std::to_string(status);
    if (status == STATUS_OK) return name;
    return std::string(name) + " (" + std::to_string(status) + ")";
}

}  // namespace

const char* StatusCodeName(binder_status_t status) {
    return Find(kStatusNames, status);
}

std::string DescribeStatus(const ::ndk::ScopedAStatus& status) {
    const binder_exception_t exception = status.getExceptionCode();
    std::string text;
    if (exception == EX_NONE) {
        text = "OK";
    } else if (exception == EX_TRANSACTION_FAILED) {
        text = StatusCodeText(status.getStatus());
    } else {
        const char* name = Find(kExceptionNames, exception);
        text = std::string(name != nullptr ? name : "exception") + " (exception " +
               std::to_string(exception) + ")";
        if (exception == EX_SERVICE_SPECIFIC) {
            text += ", error " + std::to_string(status.getServiceSpecificError());
        }
    }
    const char* message = status.getMessage();
    if (message != nullptr && message[0] != '\0') text += std::string(": ") + message;
    return text;
}

}  // namespace vesk_logctl
