// Catches the library's log lines, its liblog ones and its libbase LOG() ones alike, as events of
// the step that writes them; nothing reaches standard error on its own.
#pragma once

namespace vesk_host {

// Installs the logger and lowers the threshold so that VERBOSE and DEBUG lines are seen.
void InstallLogTap();

// "DEBUG", "INFO", ... for an android_LogPriority.
const char* PriorityName(int priority);

}  // namespace vesk_host
