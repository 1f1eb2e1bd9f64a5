// Host-only model of what one binder transaction between two processes may carry. Calls
// through a remote binder (one looked up through the service manager) are such transactions:
// the generated client-side objects lay out each call's parcel by these rules and hand it to
// Transact, which refuses what would not fit the receiving process's binder buffer. Product code
// never includes this header.
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_status.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

// The receiving process's binder buffer: 1 MiB less the two pages the driver keeps back, with
// the largest page size a handset uses (16 KiB), so that what passes here passes on every one.
constexpr size_t kBinderBufferSize = 1024 * 1024 - 2 * 16 * 1024;

// Parcel data is laid out in 4-byte units.
constexpr size_t ParcelPadded(size_t bytes) {
    return (bytes + 3) & ~static_cast<size_t>(3);
}

// A string as the parcel carries it: its length, then its UTF-16 code units and a terminating
// one. A UTF-8 lead byte of four bytes makes two units, any other lead byte one.
inline size_t ParcelStringSize(const std::string& text) {
    size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        units += (c >= 0xF0) ? 2 : 1;
    }
    return sizeof(int32_t) + ParcelPadded((units + 1) * sizeof(char16_t));
}

// The interface token that opens every call's parcel: the strict-mode policy, the work source,
// the header word, then the interface descriptor as a string.
inline size_t ParcelInterfaceTokenSize(const char* descriptor) {
    return 3 * sizeof(int32_t) + ParcelStringSize(descriptor);
}

// Carries a transaction of dataSize bytes through binder to the object it stands for, by
// calling deliver with that object's local binder. A transaction larger than the buffer fails
// with STATUS_FAILED_TRANSACTION, as the driver refuses it, and reaches nobody; a binder that is
// not remote gives STATUS_INVALID_OPERATION. Otherwise the result is deliver's.
binder_status_t Transact(AIBinder* binder, size_t dataSize,
                         const std::function<binder_status_t(AIBinder* local)>& deliver);

}  // namespace host
