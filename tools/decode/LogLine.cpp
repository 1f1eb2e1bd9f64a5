#include "LogLine.h"

namespace vesk_decode {
namespace {

// A cursor over a line that the three formats are matched with, a field at a time.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }
    std::string_view Rest() const { return text_.substr(pos_); }

    bool Char(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // One or more blanks.
    bool Blanks() {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        return pos_ > start;
    }
    void OptionalBlanks() { Blanks(); }
    // Exactly count digits.
    bool Digits(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return false;
            ++pos_;
        }
        return true;
    }
    // One or more digits, as a view.
    bool Number(std::string_view* number) {
        const size_t start = pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
        *number = text_.substr(start, pos_ - start);
        return pos_ > start;
    }
    bool Priority(bool host) {
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        const bool known = c == 'V' || c == 'D' || c == 'I' || c == 'W' || c == 'E' || c == 'F' ||
                           c == 'S' || (host && c == 'A');
        if (known) ++pos_;
        return known;
    }
    // MM-DD HH:MM:SS, with a year in front when year_allowed, and a fraction when fraction.
    bool Timestamp(bool year_allowed, bool fraction) {
        if (year_allowed) {
            Cursor year = *this;
            if (year.Digits(4) && year.Char('-')) *this = year;
        }
        if (!(Digits(2) && Char('-') && Digits(2) && Char(' ') && Digits(2) && Char(':') &&
              Digits(2) && Char(':') && Digits(2))) {
            return false;
        }
        if (!fraction) return true;
        std::string_view digits;
        return Char('.') && Number(&digits);
    }
    // A word up to the next blank.
    std::string_view Word() {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ') ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // The text up to the first occurrence of end, which is passed over; false when there is none.
    bool Until(std::string_view end, std::string_view* text) {
        const size_t found = text_.find(end, pos_);
        if (found == std::string_view::npos) return false;
        *text = text_.substr(pos_, found - pos_);
        pos_ = found + end.size();
        return true;
    }

  private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text_;
    size_t pos_ = 0;
};

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool ReadThreadtime(std::string_view line, LogLine* out) {
    Cursor c(line);
    std::string_view tid;
    if (!(c.Timestamp(true, true) && c.Blanks() && c.Number(&out->process) && c.Blanks() &&
          c.Number(&tid) && c.Char(' ') && c.Priority(false) && c.Char(' '))) {
        return false;
    }
    if (!c.Until(": ", &out->tag) && !c.Until(":", &out->tag)) return false;
    out->tag = TrimEnd(out->tag);
    out->message = c.Rest();
    return true;
}

bool ReadBrief(std::string_view line, LogLine* out) {
    Cursor c(line);
    if (!(c.Priority(false) && c.Char('/'))) return false;
    // The tag runs to the last "(" before "): ", as the process id follows it.
    std::string_view head;
    if (!c.Until("): ", &head) && !c.Until("):", &head)) return false;
    const size_t open = head.rfind('(');
    if (open == std::string_view::npos) return false;
    Cursor pid(head.substr(open + 1));
    pid.OptionalBlanks();
    if (!pid.Number(&out->process) || !pid.AtEnd()) return false;
    out->tag = TrimEnd(head.substr(0, open));
    out->message = c.Rest();
    return true;
}

bool ReadHost(std::string_view line, LogLine* out) {
    Cursor c(line);
    out->tag = c.Word();
    std::string_view tid;
    if (out->tag.empty() ||
        !(c.Char(' ') && c.Priority(true) && c.Char(' ') && c.Timestamp(false, false) &&
          c.Blanks() && c.Number(&out->process) && c.Blanks() && c.Number(&tid) && c.Char(' '))) {
        return false;
    }
    std::string_view message = c.Rest();
    // libbase's LOG() lines name their source first: "File.cpp:42] ".
    const size_t bracket = message.find("] ");
    if (bracket != std::string_view::npos) {
        const std::string_view where = message.substr(0, bracket);
        const size_t colon = where.rfind(':');
        std::string_view number;
        if (colon != std::string_view::npos && where.find(' ') == std::string_view::npos) {
            Cursor digits(where.substr(colon + 1));
            if (digits.Number(&number) && digits.AtEnd()) message.remove_prefix(bracket + 2);
        }
    }
    out->message = message;
    return true;
}

}  // namespace

bool ReadLogLine(std::string_view line, LogLine* out) {
    LogLine found;
    if (!ReadThreadtime(line, &found) && !ReadBrief(line, &found) && !ReadHost(line, &found)) {
        return false;
    }
    *out = found;
    return true;
}

bool IsLogcatDivider(std::string_view line) {
    return line.rfind("--------- ", 0) == 0;
}

}  // namespace vesk_decode
