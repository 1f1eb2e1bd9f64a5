// Writes vesk-host's events: lines for a person, or one JSON object a line.
#pragma once

#include <cstdio>
#include <string>

#include "HostEvents.h"

namespace vesk_host {

struct PrintOptions {
    bool json = false;
    bool full = false;     // human: every byte of a request, not only the first 32
    bool verbose = false;  // human: the library's log lines too (JSON always has them)
};

class EventPrinter {
  public:
    EventPrinter(FILE* out, const PrintOptions& options) : out_(out), options_(options) {}

    void Print(const HostEvent& event);

    // The errno of the first write that failed, or 0: once output is lost, the run is not what
    // its reader sees.
    int write_error() const { return write_error_; }

  private:
    void PrintHuman(const HostEvent& event);
    void PrintJson(const HostEvent& event);

    FILE* out_;
    PrintOptions options_;
    int write_error_ = 0;
};

// The text as a JSON string literal, quotes included. Bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace vesk_host
