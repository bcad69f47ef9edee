/*
 * Uses the ClientName value as read unless it is blank, exactly "Console" or under 4 characters;
 * otherwise it uses the host name cut to 15. Then it upper-cases a to z.
 */
#include "plantdb/station_name.h"

#include <unistd.h>

#include <cstdlib>

namespace plantdb {

std::string stationNameFrom(const char* clientName, const std::string& hostName) {
    std::string name = clientName ? clientName : "";
    const auto first = name.find_first_not_of(' ');
    const bool blank = first == std::string::npos;
    if (blank || name == "Console" || name.size() < 4) name = hostName.substr(0, 15);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

std::string stationName() {
    char host[256] = {};
    // A failed gethostname leaves an empty host name.
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return stationNameFrom(std::getenv("ClientName"), host);
}

}  // namespace plantdb
