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

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kProgram[] = "vesk_example_daemon";
constexpr char kTag[] = "vesk_example_daemon";
constexpr char kServiceName[] = "dm0";

// Every raw request is logged, so that a capture of the handset's log (adb logcat) can be
// decoded on a desk with vesk-decode. One request a message, in one of three forms:
//   request N (SIZE bytes) A,B: HEX                    the whole request
//   request N (SIZE bytes, part K of PARTS) A,B: HEX   a request longer than one message carries,
//                                                      split over PARTS messages in order, each
//                                                      with the next kBytesPerLine bytes
//   request N (SIZE bytes, cut to KEPT) A,B: HEX       the first KEPT bytes of a request too long
//                                                      to log whole (more than kMaxParts lines)
// N counts the requests this process received, from 1, so that the parts of one request are
// found among the lines that other threads log between them. HEX is lowercase, two digits a
// byte. A log entry holds about 4 KB: kBytesPerLine leaves room for the words and the tag. The
// message is formatted here and written with __android_log_write, since __android_log_print
// would cut it at 1 KB.
constexpr uint32_t kBytesPerLine = 1900;
constexpr uint32_t kMaxParts = 16;
// Logged at INFO, the lowest priority that the desk's liblog writes on standard error by default.
constexpr int kRequestPriority = ANDROID_LOG_INFO;

std::atomic<uint64_t> g_request_count{0};

void LogRequest(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const unsigned long long number = ++g_request_count;
    if (data == nullptr) size = 0;
    const uint32_t parts = size <= kBytesPerLine ? 1 : (size + kBytesPerLine - 1) / kBytesPerLine;
    const bool cut = parts > kMaxParts;
    const uint32_t lines = cut ? 1 : parts;
    // The words before the bytes take at most about a hundred characters.
    char message[128 + 2 * kBytesPerLine + 1];
    for (uint32_t part = 0; part < lines; ++part) {
        int length;
        if (cut) {
            length = snprintf(message, sizeof(message),
                              "request %llu (%u bytes, cut to %u) %d,%d:", number, size,
                              kBytesPerLine, a, b);
        } else if (parts > 1) {
            length = snprintf(message, sizeof(message),
                              "request %llu (%u bytes, part %u of %u) %d,%d:", number, size,
                              part + 1, parts, a, b);
        } else {
            length = snprintf(message, sizeof(message), "request %llu (%u %s) %d,%d:", number, size,
                              size == 1 ? "byte" : "bytes", a, b);
        }
        char* out = message + length;
        const uint32_t offset = part * kBytesPerLine;
        const uint32_t count = std::min(kBytesPerLine, size - offset);
        if (count > 0) *out++ = ' ';
        for (uint32_t i = 0; i < count; ++i) {
            *out++ = kDigits[data[offset + i] >> 4];
            *out++ = kDigits[data[offset + i] & 0x0F];
        }
        *out = '\0';
        __android_log_write(kRequestPriority, kTag, message);
    }
}

// Runs on a HIDL thread (or, for the logging control service's frames, on its binder thread) for
// every raw request sent to "dm0". The payload belongs to the incoming call: a handler that hands
// it on asynchronously copies it first. The library ignores the result.
int32_t OnRawRequest(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    LogRequest(a, b, data, size);
    // A product writes the frame to its modem here.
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
