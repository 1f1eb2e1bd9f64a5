// Inside of the host binder thread-pool record, shared by the stand-in's own sources only.
#pragma once

namespace host {
namespace internal {

// Forgets the thread-pool calls recorded so far.
void ResetBinderThreadPool();

}  // namespace internal
}  // namespace host
