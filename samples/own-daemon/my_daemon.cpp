// my_daemon: a vendor daemon of one's own. It publishes "dm0" and "radio1" through
// libveskservice, logs every raw request it receives, and serves HIDL calls on its main thread,
// as it would on a handset. Run it under `vesk-host --daemon my_daemon SCENARIO` to drive it.
#include <android/log.h>
#include <hidl/HidlTransportSupport.h>
#include <libveskservice.h>

#include <cstdint>
#include <initializer_list>

namespace {

constexpr char kTag[] = "my_daemon";

// Runs on a HIDL thread for each request; a product hands the frame to its modem here.
int32_t OnRawRequest(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "request (%d,%d), %u byte(s), first 0x%02x", a, b,
                        size, size > 0 && data != nullptr ? data[0] : 0);
    return 0;
}

const VESK_ServiceFunctions kFunctions = {OnRawRequest};

}  // namespace

int main() {
    android::hardware::configureRpcThreadpool(1, true /* callerWillJoin */);
    // "dm0" is the modem's diagnostic monitor; registering it starts the logging control service.
    for (const char* name : {"dm0", "radio1"}) {
        if (registerService(name, &kFunctions) == nullptr) {
            __android_log_print(ANDROID_LOG_ERROR, kTag, "could not register \"%s\"", name);
            return 1;
        }
    }
    __android_log_print(ANDROID_LOG_INFO, kTag, "serving \"dm0\" and \"radio1\"");
    android::hardware::joinRpcThreadpool();
    return 1;  // the pool does not end while the process runs
}
