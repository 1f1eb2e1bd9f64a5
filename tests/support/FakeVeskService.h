// An IVeskService that records every request and rejects the ones a test chooses, and a daemon's
// request handler that records what it is given.
#pragma once

#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

namespace vesk_test {

struct Request {
    int32_t a;
    int32_t b;
    std::vector<uint8_t> bytes;

    bool operator==(const Request& other) const {
        return a == other.a && b == other.b && bytes == other.bytes;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Request& request) {
    static const char kHex[] = "0123456789ABCDEF";
    os << "(" << request.a << ", " << request.b << ", " << request.bytes.size() << " bytes:";
    for (size_t i = 0; i < request.bytes.size() && i < 24; ++i) {
        os << ' ' << kHex[request.bytes[i] >> 4] << kHex[request.bytes[i] & 0xF];
    }
    return os << (request.bytes.size() > 24 ? " ...)" : ")");
}

// The requests that RecordDaemonRequest has kept. A daemon's handler is a plain function, so
// there is one record a process.
class DaemonRequests {
  public:
    static DaemonRequests& Get() {
        static DaemonRequests& record = *new DaemonRequests();
        return record;
    }
    void Add(Request request) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
    // The requests kept so far, which the record then forgets.
    std::vector<Request> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(requests_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Request> requests_;
};

// A daemon's request handler, of the signature the entry points take, that keeps a copy of every
// request and answers 0.
inline int32_t RecordDaemonRequest(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    DaemonRequests::Get().Add({a, b, std::vector<uint8_t>(data, data + size)});
    return 0;
}

class FakeVeskService
    : public vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService {
  public:
    using Callback = vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;

    android::hardware::Return<void> sendRequestRaw(
            int32_t a, int32_t b, const android::hardware::hidl_vec<uint8_t>& data) override {
        Request request{a, b, std::vector<uint8_t>(data.begin(), data.end())};
        std::function<void(const Request&)> observer;
        bool reject;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const size_t index = requests_.size();
            requests_.push_back(request);
            reject = reject_ && reject_(index, request);
            observer = observer_;
        }
        if (observer) observer(request);
        if (reject) {
            return android::hardware::Status::fromExceptionCode(
                    android::hardware::Status::EX_TRANSACTION_FAILED);
        }
        return android::hardware::Void();
    }
    android::hardware::Return<void> setCallback(const android::sp<Callback>&) override {
        return android::hardware::Void();
    }
    android::hardware::Return<void> close() override { return android::hardware::Void(); }

    // Rejects the requests for which reject(index of the request, request) is true.
    void RejectWhen(std::function<bool(size_t, const Request&)> reject) {
        std::lock_guard<std::mutex> lock(mutex_);
        reject_ = std::move(reject);
    }
    // Rejects the request with this index (0 is the first request ever received).
    void RejectIndex(size_t rejected) {
        RejectWhen([rejected](size_t index, const Request&) { return index == rejected; });
    }
    // Called on the calling thread for each request, after it was recorded.
    void OnRequest(std::function<void(const Request&)> observer) {
        std::lock_guard<std::mutex> lock(mutex_);
        observer_ = std::move(observer);
    }

    std::vector<Request> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::function<bool(size_t, const Request&)> reject_;
    std::function<void(const Request&)> observer_;
};

}  // namespace vesk_test
