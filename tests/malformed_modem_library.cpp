// A stand-in for libveskservice.so that sends the daemon's handler requests no library would:
// vesk-host must report each as malformed, keep going, and end with exit status 1.
#include <libveskservice.h>

#include <cstdint>

extern "C" {

VESK_HANDLE registerService(const char* /*name*/, const VESK_ServiceFunctions* functions) {
    static const uint8_t kCutFrame[] = {0x7F, 0x0A, 0x00, 0x00, 0x07};
    static const uint8_t kStopWithoutEndFlag[] = {0x7F, 0x0A, 0x00, 0x00, 0x07, 0x00,
                                                  0x00, 0x00, 0xA0, 0x00, 0x02, 0x00};
    static const uint8_t kDmdMode2[] = {0x02, 0x00, 0x00, 0x00};
    static int handle;
    functions->rawRequestHandler(0, 1, kCutFrame, sizeof(kCutFrame));
    functions->rawRequestHandler(1, 0, kStopWithoutEndFlag, sizeof(kStopWithoutEndFlag));
    functions->rawRequestHandler(0, 1, nullptr, 0);
    functions->rawRequestHandler(0, 0, kDmdMode2, sizeof(kDmdMode2));  // a good one among them
    return &handle;
}

void releaseService(VESK_HANDLE /*handle*/) {}

int32_t notifyCallback(VESK_HANDLE, int32_t, int32_t, const void*, uint32_t) {
    return 0;
}

}  // extern "C"
