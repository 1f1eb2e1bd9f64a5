// What vesk-host shows: the events of a scenario's steps, gathered in the order they happen by
// one process-wide recorder, because the modem's handlers and the loggers are plain functions
// without a context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ModemDecoder.h"

namespace vesk_host {

struct HostEvent {
    enum class Type { kStep, kRequest, kNotification, kLog, kProperty, kStatus };
    explicit HostEvent(Type event_type) : type(event_type) {}

    Type type;

    size_t line = 0;   // kStep, kStatus: the scenario line
    std::string text;  // kStep: the step as written; kLog: the message; kStatus: a note
    // kStep: the step waits for the modem to settle (stopModemLogging's pause); human output
    // says so while it waits.
    bool waits_for_modem = false;

    // kRequest, kNotification
    std::string service;
    int32_t a = 0;
    int32_t b = 0;
    std::vector<uint8_t> bytes;
    DecodedRequest decoded;  // kRequest

    // kLog
    int priority = 0;  // android_LogPriority
    std::string tag;

    // kProperty
    std::string name;
    std::string value;
    std::string previous;

    // kStatus
    std::string call;
    int32_t status = 0;
};

class EventRecorder {
  public:
    void Add(HostEvent event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }

    // Everything recorded so far, in order; the recorder starts afresh.
    std::vector<HostEvent> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<HostEvent> taken;
        taken.swap(events_);
        return taken;
    }

  private:
    std::mutex mutex_;
    std::vector<HostEvent> events_;
};

// The one recorder of the process.
EventRecorder& Recorder();

}  // namespace vesk_host
