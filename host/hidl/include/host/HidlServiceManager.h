// Host-only controls of the in-process hardware service manager, for tests and tools.
// Product code never includes this header.
#pragma once

#include <utils/Errors.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace host {

// Makes the next publication fail with status (non-zero), once.
void FailNextHidlRegistration(android::status_t status);

// Declares exactly these instances of descriptor (the fully qualified interface name, such as
// "vendor.trellan.telephony.hardware.veskservice@1.0::IVeskService"), as a device manifest does:
// from then on registerAsService of any other instance of it fails, and both lookups of an
// undeclared instance return null at once. Descriptors never declared keep every name declared.
// A later call replaces the earlier list of that descriptor; an empty list declares none.
void DeclareHidlInstances(const std::string& descriptor, const std::vector<std::string>& instances);

// A waiting lookup (getService) of a declared instance that is not published waits until it is,
// for ever, as on a device. This bounds that wait: after limit it gives up and returns null.
// std::chrono::milliseconds::max() waits for ever again.
void SetHidlServiceWaitLimit(std::chrono::milliseconds limit);

// How many waiting lookups are blocked right now, so that a test can publish once one waits.
size_t HidlServiceWaiterCount();

// Forgets every published instance and any pending failure, declares every name again and
// lets a waiting lookup wait for ever again.
void ResetHidlServiceManager();

// The instance names published for descriptor, in name order.
std::vector<std::string> ListHidlInstances(const std::string& descriptor);

}  // namespace host
