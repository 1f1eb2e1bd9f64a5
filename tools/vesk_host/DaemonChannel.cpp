#include "DaemonChannel.h"

#include <FlatJson.h>
#include <ToolText.h>

#include <charconv>
#include <limits>
#include <type_traits>
#include <vector>

#include "LogTap.h"

namespace vesk_host {
namespace {

constexpr char kSetupMagic[] = "vesk-host client setup 1";

// The setup is a sequence of fields, each its length in decimal, a line feed, then its bytes.
void AddField(std::string* out, std::string_view field) {
    *out += std::to_string(field.size());
    *out += '\n';
    out->append(field);
}

class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool Next(std::string* field) {
        const size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos || end == pos_ || end - pos_ > 19) return false;
        size_t size = 0;
        for (size_t i = pos_; i < end; ++i) {
            if (text_[i] < '0' || text_[i] > '9') return false;
            size = size * 10 + (text_[i] - '0');
        }
        if (size > text_.size() - end - 1) return false;
        field->assign(text_.substr(end + 1, size));
        pos_ = end + 1 + size;
        return true;
    }

    bool Number(int64_t* value) {
        std::string field;
        if (!Next(&field) || field.empty() || field.size() > 18) return false;
        int64_t result = 0;
        for (char c : field) {
            if (c < '0' || c > '9') return false;
            result = result * 10 + (c - '0');
        }
        *value = result;
        return true;
    }

    bool AtEnd() const { return pos_ == text_.size(); }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

const char* ControlName(ClientControl control) {
    switch (control) {
        case ClientControl::kLoaded:
            return "loaded";
        case ClientControl::kReady:
            return "ready";
        case ClientControl::kExpired:
            return "expired";
        case ClientControl::kEnd:
            return "end";
    }
    return "?";
}

// The members of one line, read as the fields of an event or a control word: strings, integers
// and hex bytes.
class Fields {
  public:
    explicit Fields(const std::map<std::string, vesk_tools::JsonValue>& object) : object_(object) {}

    bool Text(const char* key, std::string* out) const {
        auto it = object_.find(key);
        if (it == object_.end() || !it->second.is_string) return false;
        *out = it->second.text;
        return true;
    }

    template <typename Integer>
    bool Number(const char* key, Integer* out) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->second.is_string) return false;
        const std::string& text = it->second.text;
        int64_t value;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) return false;
        if constexpr (std::is_signed_v<Integer>) {
            if (value < std::numeric_limits<Integer>::min() ||
                value > std::numeric_limits<Integer>::max()) {
                return false;
            }
        } else if (value < 0 || static_cast<uint64_t>(value) > std::numeric_limits<Integer>::max()) {
            return false;
        }
        *out = static_cast<Integer>(value);
        return true;
    }

    bool Bytes(const char* key, std::vector<uint8_t>* out) const {
        std::string hex;
        return Text(key, &hex) && vesk_tools::ParseHex(hex, out).empty();
    }

  private:
    const std::map<std::string, vesk_tools::JsonValue>& object_;
};

bool PriorityOf(const std::string& name, int* priority) {
    for (int p = 0; p <= 8; ++p) {
        if (name == PriorityName(p) && name != "UNKNOWN") {
            *priority = p;
            return true;
        }
    }
    return false;
}

bool ParseEvent(const Fields& fields, const std::string& type, HostEvent* event) {
    using Type = HostEvent::Type;
    if (type == "step") {
        *event = HostEvent(Type::kStep);
        return fields.Number("line", &event->line) && fields.Text("step", &event->text);
    }
    if (type == "request" || type == "notification") {
        *event = HostEvent(type == "request" ? Type::kRequest : Type::kNotification);
        return fields.Text("service", &event->service) && fields.Number("a", &event->a) &&
               fields.Number("b", &event->b) && fields.Bytes("hex", &event->bytes);
    }
    if (type == "log") {
        *event = HostEvent(Type::kLog);
        std::string priority;
        return fields.Text("priority", &priority) && PriorityOf(priority, &event->priority) &&
               fields.Text("tag", &event->tag) && fields.Text("message", &event->text);
    }
    if (type == "property") {
        *event = HostEvent(Type::kProperty);
        return fields.Text("name", &event->name) && fields.Text("value", &event->value) &&
               fields.Text("previous", &event->previous);
    }
    if (type == "status") {
        *event = HostEvent(Type::kStatus);
        fields.Text("note", &event->text);  // only when there is one
        return fields.Number("line", &event->line) && fields.Text("call", &event->call) &&
               fields.Number("status", &event->status);
    }
    return false;
}

}  // namespace

std::string EncodeClientSetup(const ClientSetup& setup) {
    std::string out;
    AddField(&out, kSetupMagic);
    AddField(&out, std::to_string(setup.timeout_ms));
    AddField(&out, setup.label);
    AddField(&out, setup.base_dir);
    AddField(&out, setup.scenario);
    AddField(&out, setup.declare_manifest ? "1" : "0");
    AddField(&out, std::to_string(setup.instances.size()));
    for (const auto& [descriptor, names] : setup.instances) {
        AddField(&out, descriptor);
        AddField(&out, std::to_string(names.size()));
        for (const std::string& name : names) AddField(&out, name);
    }
    return out;
}

bool DecodeClientSetup(std::string_view text, ClientSetup* setup) {
    FieldReader reader(text);
    std::string magic, declare;
    int64_t descriptors = 0;
    if (!reader.Next(&magic) || magic != kSetupMagic || !reader.Number(&setup->timeout_ms) ||
        !reader.Next(&setup->label) || !reader.Next(&setup->base_dir) ||
        !reader.Next(&setup->scenario) || !reader.Next(&declare) ||
        (declare != "0" && declare != "1") || !reader.Number(&descriptors)) {
        return false;
    }
    setup->declare_manifest = declare == "1";
    setup->instances.clear();
    for (int64_t i = 0; i < descriptors; ++i) {
        std::string descriptor;
        int64_t count = 0;
        if (!reader.Next(&descriptor) || !reader.Number(&count)) return false;
        auto& names = setup->instances[descriptor];
        for (int64_t j = 0; j < count; ++j) {
            std::string name;
            if (!reader.Next(&name)) return false;
            names.insert(std::move(name));
        }
    }
    return reader.AtEnd();
}

std::string ControlLine(ClientControl control, const std::string& detail) {
    std::string line = std::string("{\"control\":\"") + ControlName(control) + "\"";
    if (!detail.empty()) {
        line += ",\"detail\":" + vesk_tools::JsonString(detail, vesk_tools::NotUtf8::kReplace);
    }
    return line + "}";
}

bool ParseClientLine(std::string_view line, ClientLine* out) {
    // The client writes each line as exactly one object, nothing around it.
    if (line.empty() || line.front() != '{' || line.back() != '}') return false;
    std::map<std::string, vesk_tools::JsonValue> object;
    if (!vesk_tools::ParseFlatJsonObject(line, &object).empty()) return false;
    const Fields fields(object);
    std::string type;
    if (fields.Text("event", &type)) {
        out->is_event = true;
        return ParseEvent(fields, type, &out->event);
    }
    if (!fields.Text("control", &type)) return false;
    out->is_event = false;
    out->detail.clear();
    fields.Text("detail", &out->detail);
    for (ClientControl control : {ClientControl::kLoaded, ClientControl::kReady,
                                  ClientControl::kExpired, ClientControl::kEnd}) {
        if (type == ControlName(control)) {
            out->control = control;
            return true;
        }
    }
    return false;
}

}  // namespace vesk_host
