// vesk-host's reader of device manifest fragments on arbitrary text.
#include <DeviceManifest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"

using namespace vesk_host;

// Parses the input as a manifest called fuzz.xml and holds the result to one of two shapes. A
// failed parse must carry no instances and an error that opens with the file name and a line
// number; a good one must map well-formed descriptors to at least one usable instance name each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ManifestParse parse = ParseDeviceManifest(text, "fuzz.xml");
    if (!parse.ok()) {
        if (!parse.instances.empty()) vesk_fuzz::Fail("instances declared with an error");
        const std::string prefix = "fuzz.xml:";
        // Lines count from 1, so "fuzz.xml:12" passes while "fuzz.xml:0" and a bare "fuzz.xml:" do
        // not.
        if (parse.error.rfind(prefix, 0) != 0 || parse.error.size() <= prefix.size() ||
            parse.error[prefix.size()] < '1' || parse.error[prefix.size()] > '9') {
            vesk_fuzz::Fail("error names no file and line");
        }
        return 0;
    }
    for (const auto& [descriptor, instances] : parse.instances) {
        const size_t at = descriptor.find('@');
        const size_t colons = descriptor.find("::");
        if (at == 0 || at == std::string::npos || colons == std::string::npos || colons < at) {
            vesk_fuzz::Fail("a descriptor that is not PACKAGE@VERSION::INTERFACE");
        }
        if (instances.empty()) vesk_fuzz::Fail("a descriptor without instances");
        for (const std::string& instance : instances) {
            if (instance.empty()) vesk_fuzz::Fail("an empty instance");
            // Unsigned, since a signed char would make bytes from 0x80 up negative and so fail
            // them as control characters.
            for (unsigned char c : instance) {
                if (c <= 0x20 || c == 0x7F || c == '/') vesk_fuzz::Fail("a bad instance name");
            }
        }
    }
    return 0;
}
