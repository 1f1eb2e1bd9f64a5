#include "DeviceManifest.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vesk_host {
namespace {

// Far deeper than any manifest; keeps a hostile file from exhausting the stack.
constexpr size_t kMaxDepth = 32;
// The HIDL package whose IVeskService instances a daemon of this library registers.
constexpr char kVeskServicePackage[] = "vendor.trellan.telephony.hardware.veskservice";

struct Element {
    std::string name;
    size_t line = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Element> children;
    std::string text;  // the element's own character data, children's excluded

    const std::string* Attribute(const std::string& key) const {
        for (const auto& [name, value] : attributes) {
            if (name == key) return &value;
        }
        return nullptr;
    }
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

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

// The XML of a manifest: elements, attributes, character data, comments, processing
// instructions and CDATA sections. A document type declaration is refused: a manifest has
// none, and its entities are a way to make a small file expand without bound.
class XmlReader {
  public:
    explicit XmlReader(std::string_view text) : text_(text) {}

    // The root element, or false with error() and line().
    bool Read(Element* root) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        if (!SkipMisc()) return false;
        if (AtEnd()) return Fail("no <manifest> element");
        if (!ReadElement(root, 0)) return false;
        if (!SkipMisc()) return false;
        if (!AtEnd()) return Fail("text after the end of the <" + root->name + "> element");
        return true;
    }

    const std::string& error() const { return error_; }
    size_t line() const { return error_line_; }

  private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek(size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    bool LookingAt(std::string_view what) const { return text_.substr(pos_, what.size()) == what; }
    void Advance(size_t count = 1) {
        for (size_t i = 0; i < count && pos_ < text_.size(); ++i) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
    }
    bool Fail(const std::string& problem) { return FailAt(line_, problem); }
    bool FailAt(size_t line, const std::string& problem) {
        if (error_.empty()) {
            error_ = problem;
            error_line_ = line;
        }
        return false;
    }

    void SkipSpace() {
        while (!AtEnd() && IsSpace(Peek())) Advance();
    }

    // Skips up to and past terminator; fails naming what was left open where it began.
    bool SkipPast(std::string_view terminator, const char* what) {
        const size_t line = line_;
        const size_t end = text_.find(terminator, pos_);
        if (end == std::string_view::npos) return FailAt(line, std::string(what) + " never ends");
        Advance(end + terminator.size() - pos_);
        return true;
    }

    // Space, comments and processing instructions, outside the root element.
    bool SkipMisc() {
        while (true) {
            SkipSpace();
            if (LookingAt("<!--")) {
                if (!SkipPast("-->", "a comment")) return false;
            } else if (LookingAt("<?")) {
                if (!SkipPast("?>", "a processing instruction")) return false;
            } else if (LookingAt("<!DOCTYPE") || LookingAt("<!doctype")) {
                return Fail("a document type declaration; a manifest has none");
            } else if (!AtEnd() && Peek() != '<') {
                return Fail("text outside the <manifest> element");
            } else {
                return true;
            }
        }
    }

    bool ReadName(std::string* name) {
        if (!IsNameStart(Peek())) return false;
        const size_t start = pos_;
        while (!AtEnd() && IsNameChar(Peek())) Advance();
        *name = std::string(text_.substr(start, pos_ - start));
        return true;
    }

    // An entity reference at pos_ ('&'), decoded onto out.
    bool ReadReference(std::string* out) {
        const size_t end = text_.find(';', pos_);
        if (end == std::string_view::npos || end - pos_ > 12) {
            return Fail("a lone '&'; write &amp; for an ampersand");
        }
        const std::string name(text_.substr(pos_ + 1, end - pos_ - 1));
        static const std::pair<const char*, char> kNamed[] = {
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [entity, c] : kNamed) {
            if (name == entity) {
                *out += c;
                Advance(end + 1 - pos_);
                return true;
            }
        }
        if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            uint32_t code = 0;
            bool good = !digits.empty();
            for (char c : digits) {
                int value = -1;
                if (c >= '0' && c <= '9') value = c - '0';
                if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
                if (value < 0 || code > 0x10FFFF) {
                    good = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<uint32_t>(value);
            }
            if (good && code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                AppendUtf8(code, out);
                Advance(end + 1 - pos_);
                return true;
            }
            return Fail("a bad character reference &" + name + ";");
        }
        return Fail("an unknown entity &" + name + ";");
    }

    bool ReadAttributes(Element* element, bool* empty) {
        while (true) {
            const bool spaced = !AtEnd() && IsSpace(Peek());
            SkipSpace();
            if (LookingAt("/>")) {
                Advance(2);
                *empty = true;
                return true;
            }
            if (Peek() == '>') {
                Advance();
                *empty = false;
                return true;
            }
            if (AtEnd()) return FailAt(element->line, "the tag <" + element->name + " never ends");
            std::string name;
            if (!spaced || !ReadName(&name)) {
                return Fail("a bad attribute in the tag <" + element->name + ">");
            }
            SkipSpace();
            if (Peek() != '=') return Fail("attribute " + name + " has no value");
            Advance();
            SkipSpace();
            const char quote = Peek();
            if (quote != '"' && quote != '\'') {
                return Fail("the value of attribute " + name + " is not in quotes");
            }
            Advance();
            std::string value;
            while (!AtEnd() && Peek() != quote) {
                if (Peek() == '<') return Fail("a '<' in the value of attribute " + name);
                if (Peek() == '&') {
                    if (!ReadReference(&value)) return false;
                    continue;
                }
                value += Peek();
                Advance();
            }
            if (AtEnd()) return Fail("the value of attribute " + name + " never ends");
            Advance();
            if (element->Attribute(name) != nullptr) {
                return Fail("attribute " + name + " is given twice");
            }
            element->attributes.emplace_back(std::move(name), std::move(value));
        }
    }

    // An element at pos_ ('<'), its content and its end tag.
    bool ReadElement(Element* element, size_t depth) {
        if (depth >= kMaxDepth) {
            return Fail("elements nested deeper than " + std::to_string(kMaxDepth));
        }
        element->line = line_;
        Advance();  // '<'
        if (!ReadName(&element->name)) return Fail("a '<' that starts no tag");
        bool empty = false;
        if (!ReadAttributes(element, &empty)) return false;
        if (empty) return true;
        while (true) {
            if (AtEnd()) {
                return FailAt(element->line, "<" + element->name + "> is never closed");
            }
            if (LookingAt("</")) {
                const size_t line = line_;
                Advance(2);
                std::string name;
                if (!ReadName(&name)) return Fail("a bad end tag");
                SkipSpace();
                if (Peek() != '>') return Fail("the end tag </" + name + " never ends");
                Advance();
                if (name != element->name) {
                    return FailAt(line, "</" + name + "> closes <" + element->name +
                                                "> (opened on line " +
                                                std::to_string(element->line) + ")");
                }
                return true;
            }
            if (LookingAt("<!--")) {
                if (!SkipPast("-->", "a comment")) return false;
            } else if (LookingAt("<![CDATA[")) {
                const size_t line = line_;
                Advance(9);
                const size_t end = text_.find("]]>", pos_);
                if (end == std::string_view::npos)
                    return FailAt(line, "a CDATA section never ends");
                element->text += std::string(text_.substr(pos_, end - pos_));
                Advance(end + 3 - pos_);
            } else if (LookingAt("<?")) {
                if (!SkipPast("?>", "a processing instruction")) return false;
            } else if (LookingAt("<!")) {
                return Fail("a declaration inside <" + element->name + ">");
            } else if (Peek() == '<') {
                element->children.emplace_back();
                if (!ReadElement(&element->children.back(), depth + 1)) return false;
            } else if (Peek() == '&') {
                if (!ReadReference(&element->text)) return false;
            } else {
                element->text += Peek();
                Advance();
            }
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t line_ = 1;
    std::string error_;
    size_t error_line_ = 0;
};

// ---- The manifest's meaning -------------------------------------------------------------------

bool IsIdentifier(const std::string& word) {
    if (word.empty() || !((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z')))
        return false;
    for (char c : word) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    }
    return true;
}

// "vendor.foo.bar": identifiers joined by dots.
bool IsPackage(const std::string& name) {
    size_t start = 0;
    while (true) {
        const size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!IsIdentifier(part)) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

// "1.0": two decimal numbers.
bool IsVersion(const std::string& text) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != dot && !(text[i] >= '0' && text[i] <= '9')) return false;
    }
    return text.size() <= 11;
}

bool IsInterface(const std::string& name) {
    return name.size() >= 2 && name[0] == 'I' && IsIdentifier(name);
}

// A name the service manager can look up: printable, no blanks, no '/'.
bool IsInstance(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c <= 0x20 || c == 0x7F || c == '/') return false;
    }
    return true;
}

class ManifestReader {
  public:
    explicit ManifestReader(ManifestParse* result) : result_(result) {}

    bool Read(const Element& root) {
        if (root.name != "manifest") {
            return Fail(root.line, "the root element is <" + root.name + ">, not <manifest>");
        }
        if (root.Attribute("version") == nullptr) {
            return Fail(root.line, "<manifest> has no version attribute");
        }
        const std::string* type = root.Attribute("type");
        if (type == nullptr) {
            return Fail(root.line, "<manifest> has no type; a device manifest has type=\"device\"");
        }
        if (*type != "device") {
            return Fail(root.line, "a manifest of type \"" + *type +
                                           "\"; a vendor daemon's instances are declared in a "
                                           "device manifest (type=\"device\")");
        }
        for (const Element& child : root.children) {
            if (child.name == "hal" && !ReadHal(child)) return false;
        }
        return true;
    }

    size_t error_line() const { return error_line_; }
    // A HIDL <hal> named the package of IVeskService.
    bool names_vesk_package() const { return names_vesk_package_; }

  private:
    bool Fail(size_t line, const std::string& problem) {
        error_line_ = line;
        result_->error = problem;
        return false;
    }

    // The one child called name, or null (with an error when there are more, or none and
    // required).
    const Element* Single(const Element& parent, const char* name, bool required, bool* ok) {
        const Element* found = nullptr;
        for (const Element& child : parent.children) {
            if (child.name != name) continue;
            if (found != nullptr) {
                *ok = Fail(child.line,
                           std::string("a second <") + name + "> in this <" + parent.name + ">");
                return nullptr;
            }
            found = &child;
        }
        if (found == nullptr && required) {
            *ok = Fail(parent.line, "a <" + parent.name + "> without <" + name + ">");
        }
        return found;
    }

    bool ReadHal(const Element& hal) {
        const std::string* format = hal.Attribute("format");
        if (format != nullptr && *format != "hidl") return true;  // declares no HIDL instance
        bool ok = true;
        const Element* name = Single(hal, "name", true, &ok);
        if (!ok) return false;
        const std::string package = Trim(name->text);
        if (!IsPackage(package)) {
            return Fail(name->line, "hal name \"" + package +
                                            "\" is not a package name (such as vendor.foo.bar)");
        }
        names_vesk_package_ = names_vesk_package_ || package == kVeskServicePackage;
        const Element* transport = Single(hal, "transport", true, &ok);
        if (!ok) return false;
        const std::string how = Trim(transport->text);
        if (how != "hwbinder" && how != "passthrough") {
            return Fail(transport->line,
                        "transport \"" + how + "\"; a HIDL hal has hwbinder or passthrough");
        }
        std::vector<std::string> versions;
        for (const Element& child : hal.children) {
            if (child.name != "version") continue;
            const std::string version = Trim(child.text);
            if (!IsVersion(version)) {
                return Fail(child.line, "version \"" + version + "\" is not MAJOR.MINOR");
            }
            versions.push_back(version);
        }
        // Passthrough hals are opened in the client's process, not registered.
        const bool declares = how == "hwbinder";
        for (const Element& child : hal.children) {
            if (child.name == "fqname") {
                if (!ReadFqName(child, package, versions, declares)) return false;
            } else if (child.name == "interface") {
                if (!ReadInterface(child, package, versions, declares)) return false;
            }
        }
        return true;
    }

    // The hal's only version, for instances named without one.
    bool OnlyVersion(const Element& where, const std::vector<std::string>& versions,
                     std::string* version) {
        if (versions.size() == 1) {
            *version = versions[0];
            return true;
        }
        return Fail(where.line, versions.empty()
                                        ? "an instance without a version, and the hal has no "
                                          "<version>"
                                        : "an instance without a version, and the hal has " +
                                                  std::to_string(versions.size()) + " <version>s");
    }

    bool Declare(const Element& where, const std::string& package, const std::string& version,
                 const std::string& interface, const std::string& instance, bool declares) {
        if (!IsInterface(interface)) {
            return Fail(where.line,
                        "interface \"" + interface + "\" is not an interface name (such as IFoo)");
        }
        if (!IsInstance(instance)) {
            return Fail(where.line, "instance \"" + instance + "\" is not an instance name");
        }
        if (declares)
            result_->instances[package + "@" + version + "::" + interface].insert(instance);
        return true;
    }

    // "@1.0::IFoo/default", or "IFoo/default" with the hal's version.
    bool ReadFqName(const Element& element, const std::string& package,
                    const std::vector<std::string>& versions, bool declares) {
        const std::string text = Trim(element.text);
        std::string version;
        std::string rest = text;
        if (!text.empty() && text[0] == '@') {
            const size_t colons = text.find("::");
            if (colons == std::string::npos) {
                return Fail(element.line,
                            "fqname \"" + text + "\" is not @MAJOR.MINOR::INTERFACE/INSTANCE");
            }
            version = text.substr(1, colons - 1);
            if (!IsVersion(version)) {
                return Fail(element.line, "fqname \"" + text + "\": version \"" + version +
                                                  "\" is not MAJOR.MINOR");
            }
            rest = text.substr(colons + 2);
        } else if (!OnlyVersion(element, versions, &version)) {
            return false;
        }
        const size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            return Fail(element.line, "fqname \"" + text + "\" names no instance (/INSTANCE)");
        }
        return Declare(element, package, version, rest.substr(0, slash), rest.substr(slash + 1),
                       declares);
    }

    // <interface><name>IFoo</name><instance>default</instance>...</interface>
    bool ReadInterface(const Element& element, const std::string& package,
                       const std::vector<std::string>& versions, bool declares) {
        bool ok = true;
        const Element* name = Single(element, "name", true, &ok);
        if (!ok) return false;
        std::string version;
        bool any = false;
        for (const Element& child : element.children) {
            if (child.name != "instance") continue;
            if (!any && !OnlyVersion(child, versions, &version)) return false;
            any = true;
            if (!Declare(child, package, version, Trim(name->text), Trim(child.text), declares))
                return false;
        }
        return true;
    }

    ManifestParse* result_;
    size_t error_line_ = 0;
    bool names_vesk_package_ = false;
};

}  // namespace

ManifestParse ParseDeviceManifest(std::string_view text, const std::string& file_name) {
    ManifestParse result;
    XmlReader xml(text);
    Element root;
    if (!xml.Read(&root)) {
        result.error = file_name + ":" + std::to_string(xml.line()) + ": " + xml.error();
        return result;
    }
    ManifestReader reader(&result);
    if (!reader.Read(root)) {
        result.error = file_name + ":" + std::to_string(reader.error_line()) + ": " + result.error;
        result.instances.clear();
        return result;
    }
    if (!reader.names_vesk_package()) {
        result.warnings.push_back(file_name + ": warning: no <hal> names " + kVeskServicePackage +
                                  ", the package of IVeskService, so no instance of it is "
                                  "declared: registerService returns NULL for every name");
    }
    return result;
}

}  // namespace vesk_host
