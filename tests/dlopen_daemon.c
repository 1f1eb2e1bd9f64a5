/*
 * A daemon that loads libveskservice.so with dlopen, as a vendor daemon that does not link it
 * does, for vesk-host --daemon's suite. Written in C, against the library's C header only.
 *
 *   dlopen_daemon LIBRARY PID_FILE MODE NAME...
 *
 * Writes its process id to PID_FILE, registers each NAME with a handler that logs every request
 * (tag "dlopen_daemon"), and then, by MODE:
 *   serve     waits until it is ended
 *   stubborn  waits, and ignores SIGTERM and SIGPIPE (so that only SIGKILL ends it)
 *   exit      exits with status 3 at once, before registering
 *   crash     aborts in the handler of its first request
 *   wrap      a wrapper, not a daemon: execs NAME... (the program and its arguments)
 *   orphan    as crash, after starting a child that writes its process id to PID_FILE.child and
 *             sleeps for 30 s, holding every descriptor the daemon had
 */
#include <android/log.h>
#include <dlfcn.h>
#include <libveskservice.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char kTag[] = "dlopen_daemon";
static int crash_on_request = 0;

static int32_t OnRawRequest(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    if (crash_on_request) abort();
    __android_log_print(ANDROID_LOG_INFO, kTag, "request (%d,%d) of %u bytes, first 0x%02x", a, b,
                        size, size > 0 && data != NULL ? data[0] : 0);
    return 0;
}

static const VESK_ServiceFunctions kFunctions = {OnRawRequest};

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s LIBRARY PID_FILE MODE NAME...\n", argv[0]);
        return 2;
    }
    FILE* pid_file = fopen(argv[2], "w");
    if (pid_file == NULL || fprintf(pid_file, "%d\n", (int)getpid()) < 0 || fclose(pid_file) != 0) {
        perror(argv[2]);
        return 1;
    }
    const char* mode = argv[3];
    if (strcmp(mode, "exit") == 0) return 3;
    if (strcmp(mode, "wrap") == 0) {
        execv(argv[4], argv + 4);
        perror(argv[4]);
        return 127;
    }
    if (strcmp(mode, "stubborn") == 0) {
        signal(SIGTERM, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
    }
    crash_on_request = strcmp(mode, "crash") == 0 || strcmp(mode, "orphan") == 0;
    if (strcmp(mode, "orphan") == 0) {
        const pid_t child = fork();
        if (child < 0) {
            perror("fork");
            return 1;
        }
        if (child == 0) {
            char path[4096];
            snprintf(path, sizeof(path), "%s.child", argv[2]);
            FILE* child_file = fopen(path, "w");
            if (child_file != NULL) {
                fprintf(child_file, "%d\n", (int)getpid());
                fclose(child_file);
            }
            sleep(30);
            _exit(0);
        }
    }

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s: %s\n", argv[0], dlerror());
        return 1;
    }
    VESK_HANDLE (*register_service)(const char*, const VESK_ServiceFunctions*);
    *(void**)&register_service = dlsym(library, "registerService");
    if (register_service == NULL) {
        fprintf(stderr, "%s: no registerService\n", argv[0]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        if (register_service(argv[i], &kFunctions) == NULL) {
            __android_log_print(ANDROID_LOG_ERROR, kTag, "could not register \"%s\"", argv[i]);
            return 1;
        }
        __android_log_print(ANDROID_LOG_INFO, kTag, "registered \"%s\"", argv[i]);
    }
    for (;;) pause();
}
