#include "plant/station_name.h"

#include <unistd.h>

#include <cstdlib>

namespace plant {

std::string stationNameFrom(const char* clientName, const std::string& hostName) {
    std::string name = clientName ? clientName : "";
    // The three tests look at the trimmed name; a name that passes them is used as read.
    const auto first = name.find_first_not_of(' ');
    const std::string trimmed =
        first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (trimmed.empty() || trimmed == "Console" || trimmed.size() < 4) name = hostName.substr(0, 15);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

std::string stationName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return stationNameFrom(std::getenv("ClientName"), host);
}

}  // namespace plant
