#pragma once
// The DOS device names that station settings use for printers and readers, and the device
// each one is on this platform. One table for the printer ports and the reader ports, so a
// name means the same device on both.
#include <string>

namespace session {

// Whether a name is a DOS device name, and its device on Linux: "PRN" and "LPT1" ->
// /dev/lp0, "LPTn" -> /dev/lp(n-1), "COMn" -> /dev/ttyS(n-1) for every n, "AUX" ->
// /dev/ttyS0, "NUL" -> /dev/null; letter case and blanks around ignored, a trailing ":"
// allowed. "CON", "COM0", "LPT0" and numbers with a leading zero are device names with no
// device here (an empty path).
bool dosDeviceName(const std::string& name, std::string& devicePath);

}  // namespace session
