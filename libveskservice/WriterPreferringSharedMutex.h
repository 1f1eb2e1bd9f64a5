#pragma once

#include <pthread.h>

#include <cstdlib>

namespace quelt_modem {

// A shared mutex on which a waiting writer holds back new readers. A steady stream of
// overlapping readers (raw requests on several binder threads) can therefore never keep the
// writer (the daemon releasing a handle) waiting forever, as it can with std::shared_mutex,
// which prefers readers on glibc. Meets the SharedMutex requirements, so std::shared_lock and
// std::unique_lock work with it.
class WriterPreferringSharedMutex {
  public:
    WriterPreferringSharedMutex() {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        if (pthread_rwlock_init(&lock_, &attr) != 0) std::abort();
        pthread_rwlockattr_destroy(&attr);
    }
    ~WriterPreferringSharedMutex() { pthread_rwlock_destroy(&lock_); }
    WriterPreferringSharedMutex(const WriterPreferringSharedMutex&) = delete;
    WriterPreferringSharedMutex& operator=(const WriterPreferringSharedMutex&) = delete;

    void lock() { pthread_rwlock_wrlock(&lock_); }
    bool try_lock() { return pthread_rwlock_trywrlock(&lock_) == 0; }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    bool try_lock_shared() { return pthread_rwlock_tryrdlock(&lock_) == 0; }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

  private:
    pthread_rwlock_t lock_;
};

}  // namespace quelt_modem
