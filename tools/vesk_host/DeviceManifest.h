// A device manifest fragment, as a vendor partition ships it: which HIDL instances the device
// declares, so that only those may register. Reads the XML text; no I/O.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_host {

struct ManifestParse {
    // Declared instances by interface descriptor ("PACKAGE@MAJOR.MINOR::INTERFACE"), of the
    // HIDL hals served over hwbinder.
    std::map<std::string, std::set<std::string>> instances;
    std::string error;  // "FILE:LINE: problem" when the manifest is unusable, else empty
    // "FILE: warning: ..." for a usable manifest that cannot be what was meant.
    std::vector<std::string> warnings;

    bool ok() const { return error.empty(); }
};

// Parses a manifest: a <manifest type="device"> root whose <hal format="hidl"> elements give a
// <name>, a <transport> and their instances, as <fqname>@1.0::IFoo/instance</fqname> or as
// <version> with <interface><name>/<instance>. Other elements and hals of other formats declare
// no HIDL instance. file_name only labels the error and the warnings. A manifest none of whose
// <hal>s names the package of IVeskService is usable, with a warning: it declares no instance
// that a daemon of this library can register.
ManifestParse ParseDeviceManifest(std::string_view text, const std::string& file_name);

}  // namespace vesk_host
