#pragma once

#include <android-base/thread_annotations.h>

#include <condition_variable>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "VeskService.h"
#include "VeskServiceImpl.h"
#include "WriterPreferringSharedMutex.h"

namespace quelt_modem {

// The process's registered services by name (their first 128 characters), and the handles it
// handed out. It owns the names, not the handles.
//
// Any thread may call it at once, a handler's too. Its lock is held only to find, add or remove
// an entry, never while a handle is made, published, released or notified, so nothing the
// registry waits for can wait for the registry. Notifications, the common call, take the lock
// shared and never wait for each other.
class ServiceRegistry {
  public:
    // registerService's look-up: the handle registered under name, or null when the caller is
    // now the one registering it and must call finishRegistering with the outcome. While
    // another thread registers the same name, waits for its outcome: its handle, or, when it
    // failed, the name for the caller to try afresh.
    VeskService* findOrStartRegistering(const char* name);

    // Ends what findOrStartRegistering started: records handle under name (null: the attempt
    // failed and leaves no entry) and wakes the threads waiting for that name.
    void finishRegistering(const char* name, VeskService* handle);

    // Takes handle out, so that no look-up finds it any more. False, with handle not read,
    // when the registry does not hold it (released before, or never ours).
    bool remove(const VeskService* handle);

    // For a notification: the servant of handle with a delivery begun on it (end it with
    // VeskServiceImpl::deliver), which keeps the servant and its callback for as long as the
    // delivery runs, whatever happens to the handle meanwhile. Null, with handle not read, when
    // the registry does not hold it.
    VeskServiceImpl* beginDelivery(const VeskService* handle);

    // The handle registered under name, or null.
    VeskService* find(const char* name);

    // Whether handle is one this registry holds.
    bool holds(const VeskService* handle);

  private:
    static std::string_view keyOf(const char* name);

    VeskService* findLocked(std::string_view key) REQUIRES_SHARED(mutex_);

    WriterPreferringSharedMutex mutex_;
    // std::less<> finds a key by its view, so a lookup copies no name.
    std::map<std::string, VeskService*, std::less<>> entries_ GUARDED_BY(mutex_);
    std::set<const VeskService*> handles_ GUARDED_BY(mutex_);
    // Names being registered right now, and where their outcome is announced.
    std::set<std::string, std::less<>> registering_ GUARDED_BY(mutex_);
    std::condition_variable_any registered_;
};

}  // namespace quelt_modem
