// vesk_example_daemon: the smallest vendor daemon that publishes the modem's diagnostic-monitor
// channel through libveskservice. It registers the IVeskService instance "dm0", which also starts
// the logging control service in this process, takes every raw request that a client sends to
// "dm0" in its handler, and serves HIDL calls on its main thread until init stops it.
//
// A handset maker copies this folder (device/template/) and makes OnRawRequest pass the frames to
// its modem. The instance must be declared in the manifest fragment beside this file, and the
// daemon's domain needs the shared policy in device/sepolicy/ and its own in sepolicy/ here.
#include <VeskToolsVersion.h>
#include <android/log.h>
#include <hidl/HidlTransportSupport.h>
#include <libveskservice.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kProgram[] = "vesk_example_daemon";
constexpr char kTag[] = "vesk_example_daemon";
constexpr char kServiceName[] = "dm0";

// Runs on a HIDL thread (or, for the logging control service's frames, on its binder thread) for
// every raw request sent to "dm0". The payload belongs to the incoming call: a handler that hands
// it on asynchronously copies it first. The library ignores the result.
int32_t OnRawRequest(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    // A product writes the frame to its modem here.
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "request a=%d b=%d, %u byte(s), first 0x%02x", a,
                        b, size, size > 0 && data != nullptr ? data[0] : 0);
    return 0;
}

// The library reads only the first member, and only while registerService runs.
const VESK_ServiceFunctions kFunctions = {OnRawRequest};

void PrintUsage(FILE* out) {
    fprintf(out,
            "Usage: %s\n"
            "       %s --help | --version\n"
            "Publishes the IVeskService instance \"%s\" through libveskservice, which starts the\n"
            "logging control service, and serves HIDL calls until the process is stopped.\n"
            "Exit status: 1 when \"%s\" cannot be registered, 2 on bad usage.\n",
            kProgram, kProgram, kServiceName, kServiceName);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("%s %s\n", kProgram, vesk_tools::kToolsVersion);
        return 0;
    }
    if (argc != 1) {
        fprintf(stderr, "%s: unexpected argument '%s'\n", kProgram, argv[1]);
        PrintUsage(stderr);
        return 2;
    }

    // Before any HIDL use: one thread serves incoming HIDL calls, this one, once it joins below.
    android::hardware::configureRpcThreadpool(1, true /* callerWillJoin */);

    VESK_HANDLE handle = registerService(kServiceName, &kFunctions);
    if (handle == nullptr) {
        // The library has logged why; most often the instance is not in the device manifest.
        __android_log_print(ANDROID_LOG_ERROR, kTag,
                            "could not register \"%s\": is it declared in the device manifest?",
                            kServiceName);
        return 1;
    }
    __android_log_print(ANDROID_LOG_INFO, kTag, "registered \"%s\"; serving HIDL calls",
                        kServiceName);

    android::hardware::joinRpcThreadpool();

    // The pool does not end while the process runs; should it, stop so that init restarts us.
    __android_log_print(ANDROID_LOG_ERROR, kTag, "the HIDL thread pool ended");
    releaseService(handle);
    return 1;
}
