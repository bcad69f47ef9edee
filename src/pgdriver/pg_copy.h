#pragma once
// Moving a plant file to a PostgreSQL server: init's objects on the server, then every row of
// the file through COPY, the sequences at the file's next numbers, and per table the rows'
// count and checksum read back from the server compared with the file's, all before the rows
// are committed. The file is only read (one read transaction) and must not be written by
// another session meanwhile.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plant/plant.h"
#include "plant/plant_rows.h"

namespace pgdriver {

struct CopiedTable {
    std::string name;     // "SCHEMA.TABLE"
    int64_t rows = 0;
    uint64_t checksum = 0;  // the same on both sides, or the copy failed
};

struct PlantCopy {
    plant::PlantCredentials credentials;  // of the server plant: a new connection file
    std::vector<CopiedTable> tables;
    int sequences = 0;
};

// `reader`: the plant file's rows, opened by the caller (engine::PlantFileReader) before the
// copy begins. `user`: the plant user on the server (empty: the file's, from its connection file, given in
// `fileUser`). `progress` hears one Portuguese line per step (may be empty). Throws
// std::runtime_error in Portuguese; the server is left as it was (no plant, no user, no
// database made by the copy).
PlantCopy copyPlantFileToServer(plant::PlantRows& reader, const std::string& adminUrl, const std::string& user,
                                const std::function<void(const std::string&)>& progress = {});

}  // namespace pgdriver
