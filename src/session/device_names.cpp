#include "session/device_names.h"

#include <algorithm>
#include <cctype>

namespace session {

bool dosDeviceName(const std::string& name, std::string& devicePath) {
    devicePath.clear();
    const size_t b = name.find_first_not_of(" \t\r\n");
    std::string n = b == std::string::npos ? std::string() : name.substr(b, name.find_last_not_of(" \t\r\n") - b + 1);
    for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (!n.empty() && n.back() == ':') n.pop_back();
    if (n == "PRN") {
        devicePath = "/dev/lp0";
        return true;
    }
    if (n == "AUX") {
        devicePath = "/dev/ttyS0";
        return true;
    }
    if (n == "NUL") {
        devicePath = "/dev/null";
        return true;
    }
    if (n == "CON") return true;  // the console: no printer or reader behind it on a station
    const bool lpt = n.rfind("LPT", 0) == 0, com = n.rfind("COM", 0) == 0;
    if ((!lpt && !com) || n.size() == 3) return false;
    if (!std::all_of(n.begin() + 3, n.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    // COM0, a leading zero or a number no port can have name a device that does not exist
    // here; they are still device names and must never become files.
    if (n[3] == '0' || n.size() > 3 + 9) return true;
    const long index = std::stol(n.substr(3)) - 1;
    devicePath = (lpt ? "/dev/lp" : "/dev/ttyS") + std::to_string(index);
    return true;
}

}  // namespace session
