// Host stand-in for the NDK binder: status codes, exception codes and the AStatus record that
// every binder call returns.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Transport-level status codes, negative errno values where one fits.
typedef int32_t binder_status_t;
enum {
    STATUS_OK = 0,
    STATUS_UNKNOWN_ERROR = INT32_MIN,
    STATUS_NO_MEMORY = -12,          // -ENOMEM
    STATUS_INVALID_OPERATION = -38,  // -ENOSYS
    STATUS_BAD_VALUE = -22,          // -EINVAL
    STATUS_BAD_TYPE = INT32_MIN + 1,
    STATUS_NAME_NOT_FOUND = -2,     // -ENOENT
    STATUS_PERMISSION_DENIED = -1,  // -EPERM
    STATUS_NO_INIT = -19,           // -ENODEV
    STATUS_ALREADY_EXISTS = -17,    // -EEXIST
    STATUS_DEAD_OBJECT = -32,       // -EPIPE
    STATUS_FAILED_TRANSACTION = INT32_MIN + 2,
    STATUS_BAD_INDEX = -75,            // -EOVERFLOW
    STATUS_NOT_ENOUGH_DATA = -61,      // -ENODATA
    STATUS_WOULD_BLOCK = -11,          // -EWOULDBLOCK
    STATUS_TIMED_OUT = -110,           // -ETIMEDOUT
    STATUS_UNKNOWN_TRANSACTION = -74,  // -EBADMSG
    STATUS_FDS_NOT_ALLOWED = INT32_MIN + 7,
    STATUS_UNEXPECTED_NULL = INT32_MIN + 8,
};

// Exception codes carried back to the caller of a binder operation.
typedef int32_t binder_exception_t;
enum {
    EX_NONE = 0,
    EX_SECURITY = -1,
    EX_BAD_PARCELABLE = -2,
    EX_ILLEGAL_ARGUMENT = -3,
    EX_NULL_POINTER = -4,
    EX_ILLEGAL_STATE = -5,
    EX_NETWORK_MAIN_THREAD = -6,
    EX_UNSUPPORTED_OPERATION = -7,
    EX_SERVICE_SPECIFIC = -8,
    EX_PARCELABLE = -9,
    EX_TRANSACTION_FAILED = -129,
};

// The outcome of one binder call. Owned by whoever receives it; released with AStatus_delete.
typedef struct AStatus AStatus;

// A status without exception.
AStatus* AStatus_newOk(void);

// From an exception code; EX_NONE gives the OK status, EX_TRANSACTION_FAILED carries
// STATUS_FAILED_TRANSACTION.
AStatus* AStatus_fromExceptionCode(binder_exception_t exception);
AStatus* AStatus_fromExceptionCodeWithMessage(binder_exception_t exception, const char* message);

// An EX_SERVICE_SPECIFIC status carrying the service's own error code.
AStatus* AStatus_fromServiceSpecificError(int32_t serviceSpecific);
AStatus* AStatus_fromServiceSpecificErrorWithMessage(int32_t serviceSpecific, const char* message);

// STATUS_OK gives the OK status; any other code gives EX_TRANSACTION_FAILED carrying that code.
// A code that is not one of the STATUS_* values is carried as STATUS_UNKNOWN_ERROR.
AStatus* AStatus_fromStatus(binder_status_t status);

// Readers. A null status reads as a failed transaction with STATUS_UNEXPECTED_NULL.
bool AStatus_isOk(const AStatus* status);
binder_exception_t AStatus_getExceptionCode(const AStatus* status);
// The service's error code when the exception is EX_SERVICE_SPECIFIC, else 0.
int32_t AStatus_getServiceSpecificError(const AStatus* status);
// The transport status when the exception is EX_TRANSACTION_FAILED, else STATUS_OK.
binder_status_t AStatus_getStatus(const AStatus* status);
// The message given at creation, "" when none; valid as long as the status.
const char* AStatus_getMessage(const AStatus* status);

// A readable text of the whole status; release it with AStatus_deleteDescription.
const char* AStatus_getDescription(const AStatus* status);
void AStatus_deleteDescription(const char* description);

void AStatus_delete(AStatus* status);

#ifdef __cplusplus
}  // extern "C"
#endif
