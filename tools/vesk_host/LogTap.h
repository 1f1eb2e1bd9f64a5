// Catches the library's log lines, from liblog and from libbase, as events of the step that
// writes them; nothing reaches standard error on its own.
#pragma once

namespace vesk_host {

// Installs both loggers and lowers both thresholds so that DEBUG lines are seen.
void InstallLogTap();

// "DEBUG", "INFO", ... for an android_LogPriority.
const char* PriorityName(int priority);

}  // namespace vesk_host
