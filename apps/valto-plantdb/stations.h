#pragma once
// A station's settings row (VALTO_PCP.PARAMETRO_BALANCA), written and read by the plant tool
// through the library's own session, so the same code serves a plant file and a server.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "db/connection.h"

namespace plantdbtool {

struct StationRequest {
    std::string name;
    int company = 0;              // 0: the session's company
    std::string like;             // copy the settings of this station first
    std::optional<std::string> reader1, reader2;  // ear tag reader and RFID reader ports ("" turns one off)
    std::optional<std::string> printer, hidePrinter;  // identification and hide label printer ports
};

// The rule the station uses for its own name, for messages and `station show`.
extern const char* const kStationNameRule;

// Adds the station's row; throws std::runtime_error (in Portuguese) for a name already there,
// a model station that does not exist, or a port name that no reader or printer could use.
void addStation(db::Connection& c, const StationRequest& r);
// One line per station of the session's company: name, readers, printers.
void listStations(db::Connection& c, std::ostream& out);
// The station's settings, one per line; false when the station has no row.
bool showStation(db::Connection& c, const std::string& name, std::ostream& out);

}  // namespace plantdbtool
