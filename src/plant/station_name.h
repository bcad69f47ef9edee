#pragma once
// The station name under which a station's settings are kept: the remote-desktop client's
// name, or this computer's network name, upper case. Kept here (below the session layer) so
// that the plant tools name a station the same way the library does.
#include <string>

namespace plant {

// The rule itself: `clientName` is the value of the environment variable "ClientName"
// (null when absent), `hostName` the computer's network name. The client name is used as
// read unless, trimmed, it is empty, equals "Console" or is shorter than 4 characters; the
// host name is cut to 15 characters. Only the letters a to z are turned to capitals.
std::string stationNameFrom(const char* clientName, const std::string& hostName);

// The rule applied to this process's environment and computer.
std::string stationName();

}  // namespace plant
