#include "SimulatedModem.h"

#include <array>
#include <limits>
#include <mutex>
#include <utility>

#include "HostEvents.h"
#include "ModemDecoder.h"
#include "Scenario.h"

namespace vesk_host {
namespace {

struct ModemState {
    std::mutex mutex;
    std::array<std::string, kMaxServices> names;  // slot to service name
    std::array<VESK_ServiceFunctions, kMaxServices> tables{};
    size_t used = 0;
    size_t malformed = 0;
    size_t max_ranges = std::numeric_limits<size_t>::max();
};

ModemState& State() {
    static auto* state = new ModemState();  // handlers may run until the process ends
    return *state;
}

int32_t Receive(size_t slot, int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    ModemState& state = State();
    HostEvent event(HostEvent::Type::kRequest);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        event.service = state.names[slot];
        event.decoded = DecodeRequest(a, b, data, size, state.max_ranges);
        if (event.decoded.malformed()) ++state.malformed;
    }
    event.a = a;
    event.b = b;
    // The bytes belong to the incoming transaction: the modem keeps a copy.
    if (data != nullptr) event.bytes.assign(data, data + size);
    const bool malformed = event.decoded.malformed();
    Recorder().Add(std::move(event));
    return malformed ? -1 : 0;
}

template <size_t kSlot>
int32_t SlotHandler(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    return Receive(kSlot, a, b, data, size);
}

template <size_t... kSlots>
constexpr std::array<VESK_RawRequestHandler, sizeof...(kSlots)> MakeHandlers(
        std::index_sequence<kSlots...>) {
    return {&SlotHandler<kSlots>...};
}

constexpr auto kHandlers = MakeHandlers(std::make_index_sequence<kMaxServices>());

}  // namespace

void SetModemListLimit(size_t max_ranges) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().max_ranges = max_ranges;
}

const VESK_ServiceFunctions* ModemFunctionsFor(const std::string& name) {
    ModemState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (size_t slot = 0; slot < state.used; ++slot) {
        if (state.names[slot] == name) return &state.tables[slot];
    }
    if (state.used == kMaxServices) return nullptr;
    const size_t slot = state.used++;
    state.names[slot] = name;
    state.tables[slot].rawRequestHandler = kHandlers[slot];
    return &state.tables[slot];
}

size_t MalformedRequestCount() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().malformed;
}

}  // namespace vesk_host
