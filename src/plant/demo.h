#pragma once
// The demo plant: one realistic slaughter day for companies 1 and 2.
#include <string>

#include "db/connection.h"
#include "db/datetime.h"

namespace plant {

struct DemoOptions {
    db::DateTime day;            // the slaughter date (midnight)
    std::string station;         // the station row of VALTO_PCP.PARAMETRO_BALANCA
    int ecotracePort = 18080;    // the local EcoTrace stand-in listens on 127.0.0.1:<port>
    std::string ecotraceUser = "integracao@frigorificovalto.com.br";
    std::string ecotracePassword;
};

// Adds the demo day to a plant with an empty schema, in one transaction on `c`.
void addDemoDay(db::Connection& c, const DemoOptions& options);

}  // namespace plant
