// Host stand-in for the HIDL runtime: transport status and call results.
#pragma once

#include <utils/Errors.h>

#include <cstdint>
#include <string>
#include <utility>

namespace android {
namespace hardware {

// The outcome of one transaction: OK, or failed with an exception code. A transport failure
// (EX_TRANSACTION_FAILED) also carries the transport's error: DEAD_OBJECT when the peer is gone,
// FAILED_TRANSACTION when the transaction could not be delivered (too large for the binder
// buffer, for one), or another status_t.
class Status final {
  public:
    enum Exception : int32_t {
        EX_NONE = 0,
        EX_SECURITY = -1,
        EX_BAD_PARCELABLE = -2,
        EX_ILLEGAL_ARGUMENT = -3,
        EX_NULL_POINTER = -4,
        EX_ILLEGAL_STATE = -5,
        EX_NETWORK_MAIN_THREAD = -6,
        EX_UNSUPPORTED_OPERATION = -7,
        EX_HAS_REPLY_HEADER = -128,
        EX_TRANSACTION_FAILED = -129,
    };

    Status() = default;
    static Status ok() { return Status(); }
    // EX_TRANSACTION_FAILED without a transport error stands for FAILED_TRANSACTION.
    static Status fromExceptionCode(int32_t exceptionCode) {
        return Status(exceptionCode, exceptionCode == EX_TRANSACTION_FAILED
                                             ? ::android::FAILED_TRANSACTION
                                             : ::android::OK);
    }
    // A transport error: OK gives the OK status, anything else EX_TRANSACTION_FAILED with it.
    static Status fromStatusT(::android::status_t status) {
        return status == ::android::OK ? Status() : Status(EX_TRANSACTION_FAILED, status);
    }

    bool isOk() const { return mException == EX_NONE; }
    int32_t exceptionCode() const { return mException; }
    // The transport error of an EX_TRANSACTION_FAILED status, else OK.
    ::android::status_t transactionError() const {
        return mException == EX_TRANSACTION_FAILED ? mErrorCode : ::android::OK;
    }
    std::string description() const;

  private:
    Status(int32_t exception, ::android::status_t errorCode)
        : mException(exception), mErrorCode(errorCode) {}
    int32_t mException = EX_NONE;
    ::android::status_t mErrorCode = ::android::OK;
};

namespace details {

// Shared part of every call result. A failed result that is destroyed without anyone having
// looked at it aborts the process, as it does on a device: a lost transport error is a bug.
class return_status {
  public:
    return_status() = default;
    return_status(const Status& s) : mStatus(s) {}  // NOLINT(google-explicit-constructor)
    return_status(const return_status&) = delete;
    return_status& operator=(const return_status&) = delete;
    return_status(return_status&& other) noexcept { *this = std::move(other); }
    return_status& operator=(return_status&& other) noexcept;
    ~return_status();

    bool isOkUnchecked() const { return mStatus.isOk(); }
    bool isOk() const {
        mCheckedStatus = true;
        return mStatus.isOk();
    }
    // Only a peer that is gone: other transport failures leave the peer alive.
    bool isDeadObject() const {
        mCheckedStatus = true;
        return mStatus.transactionError() == ::android::DEAD_OBJECT;
    }
    void assertOk() const;
    std::string description() const { return mStatus.description(); }

  private:
    Status mStatus{};
    mutable bool mCheckedStatus = false;
};

}  // namespace details

template <typename T>
class Return : public details::return_status {
  public:
    Return(T value) : mVal(std::move(value)) {}             // NOLINT(google-explicit-constructor)
    Return(const Status& s) : details::return_status(s) {}  // NOLINT(google-explicit-constructor)
    Return(Return&&) noexcept = default;
    Return& operator=(Return&&) noexcept = default;

    T withDefault(T t) { return isOk() ? mVal : t; }
    operator T() const {  // NOLINT(google-explicit-constructor)
        assertOk();
        return mVal;
    }

  private:
    T mVal{};
};

template <>
class Return<void> : public details::return_status {
  public:
    Return() : details::return_status() {}
    Return(const Status& s) : details::return_status(s) {}  // NOLINT(google-explicit-constructor)
    Return(Return&&) noexcept = default;
    Return& operator=(Return&&) noexcept = default;
};

inline Return<void> Void() {
    return Return<void>();
}

}  // namespace hardware
}  // namespace android
