// The lines of captured log output that vesk-decode reads: adb logcat's threadtime and brief
// formats, and what the host's liblog writes on standard error when a daemon runs on a desk.
// Text to fields, no I/O.
#pragma once

#include <string_view>

namespace vesk_decode {

struct LogLine {
    std::string_view process;  // the process id as written
    std::string_view tag;
    std::string_view message;
};

// True, with the fields, when line (without its line break) is one log line of a format above:
//   threadtime  [YYYY-]MM-DD HH:MM:SS.FFF  PID  TID P TAG: MESSAGE
//   brief       P/TAG(  PID): MESSAGE
//   host        TAG P MM-DD HH:MM:SS  PID  TID [FILE:LINE] ]MESSAGE
// where P is one of V D I W E F S (A, for assert, on the host). Padding blanks may be one or more.
bool ReadLogLine(std::string_view line, LogLine* out);

// True for the lines logcat writes between the buffers it reads ("--------- beginning of main").
bool IsLogcatDivider(std::string_view line);

}  // namespace vesk_decode
