/*
 * Builds, reads and describes the heap-allocated record that carries a binder call's outcome. The
 * factories fill an exception, one error code and a message, and the exception decides how that
 * code is read: as a transport status, as a service's own code, or not at all. Readers go through
 * Read(), which replaces a null status with a constant failed one, so they need no null checks of
 * their own.
 */
#include <android/binder_status.h>

#include <cstring>
#include <string>

struct AStatus {
    binder_exception_t exception = EX_NONE;
    int32_t errorCode = 0;  // transport status or service-specific code, by exception
    std::string message;
};

namespace {

// Null for a code outside the list, which AStatus_fromStatus uses as its test for unknown codes. A
// new STATUS_* value needs a case here, or it will be turned into STATUS_UNKNOWN_ERROR.
const char* StatusName(binder_status_t status) {
    switch (status) {
        case STATUS_OK:
            return "OK";
        case STATUS_UNKNOWN_ERROR:
            return "UNKNOWN_ERROR";
        case STATUS_NO_MEMORY:
            return "NO_MEMORY";
        case STATUS_INVALID_OPERATION:
            return "INVALID_OPERATION";
        case STATUS_BAD_VALUE:
            return "BAD_VALUE";
        case STATUS_BAD_TYPE:
            return "BAD_TYPE";
        case STATUS_NAME_NOT_FOUND:
            return "NAME_NOT_FOUND";
        case STATUS_PERMISSION_DENIED:
            return "PERMISSION_DENIED";
        case STATUS_NO_INIT:
            return "NO_INIT";
        case STATUS_ALREADY_EXISTS:
            return "ALREADY_EXISTS";
        case STATUS_DEAD_OBJECT:
            return "DEAD_OBJECT";
        case STATUS_FAILED_TRANSACTION:
            return "FAILED_TRANSACTION";
        case STATUS_BAD_INDEX:
            return "BAD_INDEX";
        case STATUS_NOT_ENOUGH_DATA:
            return "NOT_ENOUGH_DATA";
        case STATUS_WOULD_BLOCK:
            return "WOULD_BLOCK";
        case STATUS_TIMED_OUT:
            return "TIMED_OUT";
        case STATUS_UNKNOWN_TRANSACTION:
            return "UNKNOWN_TRANSACTION";
        case STATUS_FDS_NOT_ALLOWED:
            return "FDS_NOT_ALLOWED";
        case STATUS_UNEXPECTED_NULL:
            return "UNEXPECTED_NULL";
    }
    return nullptr;
}

// Unlike StatusName this never returns null: exception codes are stored unchecked, so an unlisted
// one can reach the description.
const char* ExceptionName(binder_exception_t exception) {
    switch (exception) {
        case EX_NONE:
            return "EX_NONE";
        case EX_SECURITY:
            return "EX_SECURITY";
        case EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case EX_SERVICE_SPECIFIC:
            return "EX_SERVICE_SPECIFIC";
        case EX_PARCELABLE:
            return "EX_PARCELABLE";
        case EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
    }
    return "EX_UNKNOWN";
}

AStatus* NewStatus(binder_exception_t exception, int32_t errorCode, const char* message) {
    // A std::string must not be built from a null pointer, so a missing message becomes an empty
    // one.
    return new AStatus{exception, errorCode, message != nullptr ? message : ""};
}

// What a null status reads as: a status was expected and none came.
const AStatus kNullStatus{EX_TRANSACTION_FAILED, STATUS_UNEXPECTED_NULL, ""};

// The reference is to the caller's status or to a constant that lasts as long as the process, so
// pointers into it outlive the call.
const AStatus& Read(const AStatus* status) {
    return status != nullptr ? *status : kNullStatus;
}

}  // namespace

AStatus* AStatus_newOk() {
    return new AStatus();
}

AStatus* AStatus_fromExceptionCode(binder_exception_t exception) {
    return AStatus_fromExceptionCodeWithMessage(exception, nullptr);
}

AStatus* AStatus_fromExceptionCodeWithMessage(binder_exception_t exception, const char* message) {
    // A transaction failure needs a code other than STATUS_OK, or AStatus_getStatus would report
    // success for it.
    const int32_t errorCode =
            exception == EX_TRANSACTION_FAILED ? STATUS_FAILED_TRANSACTION : STATUS_OK;
    return NewStatus(exception, errorCode, message);
}

AStatus* AStatus_fromServiceSpecificError(int32_t serviceSpecific) {
    return AStatus_fromServiceSpecificErrorWithMessage(serviceSpecific, nullptr);
}

AStatus* AStatus_fromServiceSpecificErrorWithMessage(int32_t serviceSpecific, const char* message) {
    return NewStatus(EX_SERVICE_SPECIFIC, serviceSpecific, message);
}

AStatus* AStatus_fromStatus(binder_status_t status) {
    // Handled first because STATUS_OK has a name too and would otherwise end up as a failed
    // transaction with code 0.
    if (status == STATUS_OK) return AStatus_newOk();
    // For example, 5 has no name, so it is carried as STATUS_UNKNOWN_ERROR, while -32 stays
    // STATUS_DEAD_OBJECT.
    if (StatusName(status) == nullptr) status = STATUS_UNKNOWN_ERROR;
    return NewStatus(EX_TRANSACTION_FAILED, status, nullptr);
}

bool AStatus_isOk(const AStatus* status) {
    return Read(status).exception == EX_NONE;
}

binder_exception_t AStatus_getExceptionCode(const AStatus* status) {
    return Read(status).exception;
}

int32_t AStatus_getServiceSpecificError(const AStatus* status) {
    const AStatus& s = Read(status);
    // The exception has to be checked because errorCode is shared: a service's own code -32 must
    // not read as STATUS_DEAD_OBJECT, nor a transport status as a service's code.
    return s.exception == EX_SERVICE_SPECIFIC ? s.errorCode : 0;
}

binder_status_t AStatus_getStatus(const AStatus* status) {
    const AStatus& s = Read(status);
    return s.exception == EX_TRANSACTION_FAILED ? s.errorCode : STATUS_OK;
}

const char* AStatus_getMessage(const AStatus* status) {
    return Read(status).message.c_str();
}

// Service code 7 with message "busy" gives "Status(-8, EX_SERVICE_SPECIFIC): '7: busy'", and
// STATUS_DEAD_OBJECT gives "Status(-129, EX_TRANSACTION_FAILED): '-32: DEAD_OBJECT'". An OK status
// gives "No error", even if it has a message.
const char* AStatus_getDescription(const AStatus* status) {
    const AStatus& s = Read(status);
    std::string text;
    if (s.exception == EX_NONE) {
        text = "No error";
    } else {
        text = "Status(" + std::to_string(s.exception) + ", " + ExceptionName(s.exception) + "): '";
        if (s.exception == EX_TRANSACTION_FAILED) {
            const char* name = StatusName(s.errorCode);
            text += std::to_string(s.errorCode) + ": " + (name != nullptr ? name : "UNKNOWN_ERROR");
        } else if (s.exception == EX_SERVICE_SPECIFIC) {
            text += std::to_string(s.errorCode);
        }
        if (!s.message.empty()) {
            // Text still ending in the opening quote means no code was written, so the message
            // follows without a separator, as in "Status(-1, EX_SECURITY): 'denied'".
            if (text.back() != '\'') text += ": ";
            text += s.message;
        }
        text += "'";
    }
    // The local string dies on return, so the caller gets a copy from malloc, which is why
    // AStatus_deleteDescription uses free and not delete.
    return strdup(text.c_str());
}

void AStatus_deleteDescription(const char* description) {
    free(const_cast<char*>(description));
}

void AStatus_delete(AStatus* status) {
    // Deleting null does nothing, so a null status may be passed.
    delete status;
}
