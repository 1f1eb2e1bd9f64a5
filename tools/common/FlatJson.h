// Flat JSON objects, as vesk-host writes its events: members whose values are strings or scalars
// (numbers and literals, kept as their text), nothing nested; no I/O.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vesk_tools {

// A member's value: a string's content (escapes resolved, \u as UTF-8), or a scalar's text.
struct JsonValue {
    bool is_string = false;
    std::string text;
};

// Reads text as one flat JSON object into *object. Empty on success, else what is wrong and at
// which column. Blanks may stand between the tokens; a member named twice is refused.
std::string ParseFlatJsonObject(std::string_view text, std::map<std::string, JsonValue>* object);

}  // namespace vesk_tools
