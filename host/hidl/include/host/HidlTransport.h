// Host-only model of what a HIDL call between two processes may carry. Calls in this process go
// straight to the servant; the generated client-side objects apply this limit to each call that
// would cross a process on a device. Product code never includes this header.
#pragma once

#include <hidl/Status.h>
#include <utils/Errors.h>

#include <cstddef>

namespace host {

// The receiving process's binder buffer: 1 MiB less the two pages the driver keeps back, with
// the largest page size a handset uses (16 KiB), so that what passes here passes on every one.
constexpr size_t kHidlBinderBufferSize = 1024 * 1024 - 2 * 16 * 1024;

// Room for the rest of one transaction besides its byte vector: header, interface token, the
// other arguments, the vector's descriptor and object offsets.
constexpr size_t kHidlTransactionOverhead = 8 * 1024;

// The most bytes one call's byte vector may hold.
constexpr size_t kHidlMaxPayloadSize = kHidlBinderBufferSize - kHidlTransactionOverhead;

// The status of a call whose byte vector holds payloadBytes: OK when it fits, else the
// transport's FAILED_TRANSACTION (the peer is alive; the transaction did not fit).
inline ::android::hardware::Status HidlTransactionStatus(size_t payloadBytes) {
    return payloadBytes <= kHidlMaxPayloadSize
                   ? ::android::hardware::Status::ok()
                   : ::android::hardware::Status::fromStatusT(::android::FAILED_TRANSACTION);
}

}  // namespace host
