// Redirects the lines written through liblog, which are libbase's LOG() lines too: libbase writes
// through liblog on the host and on a device alike. liblog's logger hook takes a different
// callback on Debian's liblog and on the platform's, so each build compiles the file that fits
// its liblog: LiblogTapDebian.cpp on the host, LiblogTapPlatform.cpp on a device.
#pragma once

namespace vesk_test {

using LiblogTap = void (*)(int priority, const char* tag, const char* message);

// Sends every line that liblog writes to tap; null gives the lines back to liblog's own logger.
void SetLiblogTap(LiblogTap tap);

}  // namespace vesk_test
