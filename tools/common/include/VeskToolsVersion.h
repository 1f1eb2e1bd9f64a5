// What `--version` prints for every program of this tree, the tools and the example daemon: one
// number, changed here alone, in the host build and the device build alike.
#pragma once

namespace vesk_tools {

inline constexpr char kToolsVersion[] = "1.0";

}  // namespace vesk_tools
