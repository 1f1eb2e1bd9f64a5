// Runs a parsed scenario: the daemon's steps through the library's entry points, the clients'
// steps through the published HIDL and binder services, and prints what each step caused.
#pragma once

#include <libveskservice.h>

#include <map>
#include <string>
#include <vector>

#include "EventPrinter.h"
#include "Scenario.h"
#include "VeskLibrary.h"

namespace vesk_host {

// The logging properties, read before and after every step.
extern const char* const kLoggingProperties[3];

// The event that opens step: its line and text, and whether it pauses for the modem.
HostEvent StepHeading(const Step& step);

class ScenarioRunner {
  public:
    // base_dir: where relative paths of apply steps start (empty: the current directory).
    ScenarioRunner(const VeskLibrary& library, EventPrinter& printer, std::string base_dir);

    // Runs the steps in order; stops after a step whose events could not be written.
    void Run(const std::vector<Step>& steps);

    // How many steps' calls returned a failure status (any status but 0).
    size_t failed_calls() const { return failed_calls_; }

  private:
    // Carries out one step and returns its status event.
    HostEvent Execute(const Step& step);
    HostEvent CallControlService(const Step& step);
    std::string Resolve(const std::string& path) const;

    const VeskLibrary& library_;
    EventPrinter& printer_;
    std::string base_dir_;
    std::map<std::string, VESK_HANDLE> handles_;  // the daemon's handles by service name
    size_t failed_calls_ = 0;
};

}  // namespace vesk_host
