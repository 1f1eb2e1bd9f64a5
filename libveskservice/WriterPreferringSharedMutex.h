#pragma once

#include <android-base/thread_annotations.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace quelt_modem {

// A shared mutex on which a waiting writer holds back new readers. A steady stream of
// overlapping readers (raw requests on several binder threads) can therefore never keep the
// writer (the daemon releasing a handle) waiting forever, as it can with std::shared_mutex,
// which prefers readers on glibc. Writers hold an ExclusiveLock (or lock it as a Lockable);
// readers hold a SharedLock. Both are capabilities the compiler's lock analysis follows.
//
// Readers are counted in slots of their own, one cache line each, chosen by the processor the
// reader runs on: taking and releasing a shared lock writes only that slot, so readers on
// different processors never contend for a cache line (one shared counter, as in a plain
// reader-writer lock, costs every request a cache-line transfer between the binder threads'
// cores). A SharedLock releases the slot it took, even when its thread moved meanwhile.
//
// The writer raises a flag that every reader checks after counting itself in, and waits until
// every slot is empty; a reader that finds the flag raised steps back out and waits for the
// writer. Readers and writer block on a condition variable, never spin, so a long-running
// handler costs a waiting writer no processor time. Not recursive: a reader that takes the lock
// again while a writer waits deadlocks, as with any writer-preferring lock.
class CAPABILITY("mutex") WriterPreferringSharedMutex {
  public:
    // Shared ownership for the scope of the object.
    class SCOPED_CAPABILITY SharedLock {
      public:
        explicit SharedLock(WriterPreferringSharedMutex& mutex) ACQUIRE_SHARED(mutex)
            : mutex_(mutex), readers_(mutex.lockShared()) {}
        ~SharedLock() RELEASE() { mutex_.leave(readers_); }
        SharedLock(const SharedLock&) = delete;
        SharedLock& operator=(const SharedLock&) = delete;

      private:
        WriterPreferringSharedMutex& mutex_;
        std::atomic<uint32_t>& readers_;
    };

    // Exclusive ownership for the scope of the object.
    class SCOPED_CAPABILITY ExclusiveLock {
      public:
        explicit ExclusiveLock(WriterPreferringSharedMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) {
            mutex_.lock();
        }
        ~ExclusiveLock() RELEASE() { mutex_.unlock(); }
        ExclusiveLock(const ExclusiveLock&) = delete;
        ExclusiveLock& operator=(const ExclusiveLock&) = delete;

      private:
        WriterPreferringSharedMutex& mutex_;
    };

    WriterPreferringSharedMutex() = default;
    WriterPreferringSharedMutex(const WriterPreferringSharedMutex&) = delete;
    WriterPreferringSharedMutex& operator=(const WriterPreferringSharedMutex&) = delete;

    void lock() ACQUIRE() {
        writerMutex_.lock();
        std::unique_lock<std::mutex> lock(waitMutex_);
        writerWaiting_.store(true);
        changed_.wait(lock, [this] { return !anyReader(); });
    }

    bool try_lock() TRY_ACQUIRE(true) {
        if (!writerMutex_.try_lock()) return false;
        {
            std::lock_guard<std::mutex> lock(waitMutex_);
            writerWaiting_.store(true);
            if (!anyReader()) return true;
            writerWaiting_.store(false);
        }
        changed_.notify_all();  // readers that stepped back meanwhile may go on
        writerMutex_.unlock();
        return false;
    }

    void unlock() RELEASE() {
        {
            std::lock_guard<std::mutex> lock(waitMutex_);
            writerWaiting_.store(false);
        }
        changed_.notify_all();
        writerMutex_.unlock();
    }

    // Tells the lock analysis what the caller knows but the compiler cannot see: this thread
    // holds the mutex shared already, in a SharedLock further out on its stack.
    void assertHeldShared() const ASSERT_SHARED_CAPABILITY(this) {}

  private:
    static constexpr size_t kSlots = 16;
    static constexpr size_t kCacheLine = 64;

    struct alignas(kCacheLine) Slot {
        std::atomic<uint32_t> readers{0};
    };

    // Counts the caller in; returns the slot it is counted in.
    std::atomic<uint32_t>& lockShared() {
        // The processor number is a hint only (the thread may move at once): any slot is
        // correct, the current processor's is the one least likely to be shared. Beyond
        // kSlots processors two of them share a slot.
        const int cpu = sched_getcpu();
        std::atomic<uint32_t>& readers =
                slots_[static_cast<size_t>(cpu < 0 ? 0 : cpu) % kSlots].readers;
        for (;;) {
            // Count in, then look for a writer. The writer raises its flag, then looks at the
            // counts; both are sequentially consistent, so at least one of the two sees the
            // other.
            readers.fetch_add(1);
            if (!writerWaiting_.load()) return readers;
            leave(readers);
            std::unique_lock<std::mutex> lock(waitMutex_);
            changed_.wait(lock, [this] { return !writerWaiting_.load(); });
        }
    }

    bool anyReader() const {
        for (const Slot& slot : slots_) {
            if (slot.readers.load() != 0) return true;
        }
        return false;
    }

    void leave(std::atomic<uint32_t>& readers) {
        if (readers.fetch_sub(1) == 1 && writerWaiting_.load()) {
            // The writer may be waiting for this slot to empty. Taking waitMutex_ orders this
            // wake-up after its look at the counts, so it cannot be lost.
            { std::lock_guard<std::mutex> lock(waitMutex_); }
            changed_.notify_all();
        }
    }

    Slot slots_[kSlots];
    // Read by every reader, written only by a writer: a line of its own keeps it shared.
    alignas(kCacheLine) std::atomic<bool> writerWaiting_{false};
    alignas(kCacheLine) std::mutex writerMutex_;  // one writer at a time
    std::mutex waitMutex_;
    std::condition_variable changed_;
};

}  // namespace quelt_modem
