// Host-only controls of the in-process hardware service manager, for tests and tools.
// Product code never includes this header.
#pragma once

#include <utils/Errors.h>

#include <string>
#include <vector>

namespace host {

// Makes the next publication fail with status (non-zero), once.
void FailNextHidlRegistration(android::status_t status);

// Forgets every published instance and any pending failure.
void ResetHidlServiceManager();

// The instance names published for descriptor, in name order.
std::vector<std::string> ListHidlInstances(const std::string& descriptor);

}  // namespace host
