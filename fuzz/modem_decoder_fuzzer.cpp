// vesk-host's simulated modem decoding arbitrary raw requests: the integer pair from the first
// bytes, then the request bytes.
#include <ModemDecoder.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"

using namespace vesk_host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    // Mostly the pairs the library uses, sometimes anything.
    const int32_t a = provider.ConsumeBool() ? provider.ConsumeIntegralInRange<int32_t>(0, 1)
                                             : provider.ConsumeIntegral<int32_t>();
    const int32_t b = provider.ConsumeBool() ? provider.ConsumeIntegralInRange<int32_t>(0, 1)
                                             : provider.ConsumeIntegral<int32_t>();
    const size_t max_ranges = provider.ConsumeIntegralInRange<size_t>(0, 64);
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes = provider.ConsumeRemainingBytes<uint8_t>();
    const DecodedRequest decoded =
            DecodeRequest(a, b, bytes.empty() ? nullptr : bytes.data(), bytes.size(), max_ranges);
    if (decoded.meaning.empty()) vesk_fuzz::Fail("a request without meaning");
    if (decoded.malformed() != (decoded.meaning.rfind("malformed: ", 0) == 0)) {
        vesk_fuzz::Fail("malformed and meaning disagree");
    }
    if (RequestKindName(decoded.kind) == nullptr) vesk_fuzz::Fail("kind without a name");
    // The pair the modem expects for these bytes is never the reason they are malformed.
    const RequestPair pair = ExpectedPair(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    const DecodedRequest expected = DecodeRequest(
            pair.a, pair.b, bytes.empty() ? nullptr : bytes.data(), bytes.size(), max_ranges);
    if (expected.meaning.find("the modem takes it with") != std::string::npos) {
        vesk_fuzz::Fail("the expected pair is not the one the modem takes");
    }
    return 0;
}
