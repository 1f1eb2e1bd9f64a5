/*
 * my_c_daemon: my_daemon written in C. It publishes "dm0" through libveskservice, logs every raw
 * request it receives, and waits: on the host, every call reaches it on the caller's thread.
 */
#include <android/log.h>
#include <libveskservice.h>
#include <stddef.h>
#include <unistd.h>

static const char kTag[] = "my_c_daemon";

static int32_t OnRawRequest(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "request (%d,%d), %u byte(s), first 0x%02x", a, b,
                        size, size > 0 && data != NULL ? data[0] : 0);
    return 0;
}

static const VESK_ServiceFunctions kFunctions = {OnRawRequest};

int main(void) {
    if (registerService("dm0", &kFunctions) == NULL) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "could not register \"dm0\"");
        return 1;
    }
    __android_log_print(ANDROID_LOG_INFO, kTag, "serving \"dm0\"");
    for (;;) pause();
}
