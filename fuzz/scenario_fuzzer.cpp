// vesk-host's scenario parser on arbitrary text.
#include <Scenario.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "FuzzSupport.h"

using namespace vesk_host;

// Parses the input as a scenario and checks the outcome: a failure must return no steps and an
// error that starts with the file name, while a success must give steps with line numbers, service
// names within the length limit and a bounded number of registered services.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ScenarioParse parse = ParseScenario(text, "fuzz.scenario");
    if (!parse.ok()) {
        if (!parse.steps.empty()) vesk_fuzz::Fail("steps returned with an error");
        if (parse.error.rfind("fuzz.scenario:", 0) != 0) vesk_fuzz::Fail("error names no file");
        return 0;
    }
    // A set, so registering one name three times counts as one service.
    std::set<std::string> registered;
    for (const Step& step : parse.steps) {
        if (step.line == 0) vesk_fuzz::Fail("step without a line");
        switch (step.kind) {
            case StepKind::kRegister:
                registered.insert(step.name);
                // A registered name must meet the same length rule as the other steps that name a
                // service.
                [[fallthrough]];
            case StepKind::kRelease:
            case StepKind::kCallback:
            case StepKind::kNotify:
                if (step.name.empty() || step.name.size() > kMaxServiceNameLength) {
                    vesk_fuzz::Fail("service name of a bad length");
                }
                break;
            default:
                break;
        }
    }
    // The bound covers the whole scenario: a release does not lower the count.
    if (registered.size() > kMaxServices) vesk_fuzz::Fail("too many services");
    return 0;
}
