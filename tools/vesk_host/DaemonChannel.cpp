#include "DaemonChannel.h"

#include <ToolText.h>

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

// A JSON value of the flat objects the client writes: a string or an integer.
struct Value {
    bool is_string = false;
    std::string text;    // a string's content
    int64_t number = 0;  // an integer's value
};

void AppendUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class FlatObjectParser {
  public:
    explicit FlatObjectParser(std::string_view text) : text_(text) {}

    bool Parse(std::map<std::string, Value>* object) {
        if (!Eat('{')) return false;
        if (Eat('}')) return pos_ == text_.size();
        do {
            std::string key;
            Value value;
            if (!String(&key) || !Eat(':')) return false;
            if (Peek() == '"') {
                value.is_string = true;
                if (!String(&value.text)) return false;
            } else if (!Integer(&value.number)) {
                return false;
            }
            if (!object->emplace(std::move(key), std::move(value)).second) return false;
        } while (Eat(','));
        return Eat('}') && pos_ == text_.size();
    }

  private:
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++pos_;
        return true;
    }

    bool Integer(int64_t* out) {
        const bool negative = Eat('-');
        const size_t start = pos_;
        uint64_t magnitude = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            if (pos_ - start >= 18) return false;  // beyond what any event carries
            magnitude = magnitude * 10 + (text_[pos_++] - '0');
        }
        if (pos_ == start) return false;
        *out = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }

    bool Hex4(uint32_t* out) {
        if (text_.size() - pos_ < 4) return false;
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= c - '0';
            } else if (c >= 'a' && c <= 'f') {
                code |= c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                code |= c - 'A' + 10;
            } else {
                return false;
            }
        }
        *out = code;
        return true;
    }

    bool String(std::string* out) {
        if (!Eat('"')) return false;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            const char c = text_[pos_++];
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (pos_ >= text_.size()) return false;
            switch (const char e = text_[pos_++]) {
                case '"':
                case '\\':
                case '/':
                    *out += e;
                    break;
                case 'b':
                    *out += '\b';
                    break;
                case 'f':
                    *out += '\f';
                    break;
                case 'n':
                    *out += '\n';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case 'u': {
                    uint32_t code;
                    if (!Hex4(&code)) return false;
                    if (code >= 0xD800 && code < 0xDC00) {
                        uint32_t low;
                        if (!Eat('\\') || !Eat('u') || !Hex4(&low) || low < 0xDC00 ||
                            low >= 0xE000) {
                            return false;
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code < 0xE000) {
                        return false;
                    }
                    AppendUtf8(code, out);
                    break;
                }
                default:
                    return false;
            }
        }
        return Eat('"');
    }

    std::string_view text_;
    size_t pos_ = 0;
};

class Fields {
  public:
    explicit Fields(const std::map<std::string, Value>& object) : object_(object) {}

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
        const int64_t value = it->second.number;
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
    const std::map<std::string, Value>& object_;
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
    std::map<std::string, Value> object;
    if (!FlatObjectParser(line).Parse(&object)) return false;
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
