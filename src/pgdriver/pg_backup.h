#pragma once
// A plant on a PostgreSQL server, day two: its backup as one file (the data by pg_dump, and
// what pg_dump leaves out of a schema dump written beside it: the plant users and their
// settings), its restore on any server with the objects the dump cannot carry made as init
// makes them (orafce, the database's search path, the role VALTO_USER, the plant user, the
// rights), and its schema upgrade. All of them as the server's superuser.
#include <cstdint>
#include <string>
#include <vector>

#include "plant/plant.h"
#include "plant/schema_version.h"

namespace pgdriver {

struct ServerPlantUser {
    std::string name;                   // upper case, as the connection file has it
    std::vector<std::string> settings;  // "name=value", as ALTER ROLE ... SET left them
};

struct ServerBackup {
    std::string database;
    int schemaVersion = 0;
    std::vector<ServerPlantUser> users;
    int64_t bytes = 0;
};

// The first bytes of a server backup file.
inline constexpr const char* kServerBackupMagic = "VALTO-COPIA-SERVIDOR 1\n";
// True when the file starts with kServerBackupMagic; false for a file that cannot be read.
bool isServerBackup(const std::string& path);

// Writes the backup of the plant in `adminUrl`'s database to `target` (a new file, mode
// 0600). Throws std::runtime_error (Portuguese, passwords masked) when there is no plant or a
// step fails; a failure leaves no target behind.
ServerBackup backupServerPlant(const std::string& adminUrl, const std::string& target);

// Restores a backup into `adminUrl`'s database (made when missing; one holding a plant is
// refused). The plant user is the backup's (or `user` renames it: user names are the server's,
// so a second copy on one server needs another) with a new random password, as init makes
// it, its settings as in the backup; the role password is new too. Everything the restore
// made is undone when it fails. Returns the credentials for the new connection file.
plant::PlantCredentials restoreServerPlant(const std::string& backup, const std::string& adminUrl,
                                             const std::string& user = {});

// Upgrades the plant of `adminUrl`'s database to the current schema version in one
// transaction (a failure leaves it at its old version).
plant::UpgradeReport upgradeServerPlant(const std::string& adminUrl);

// Runs a program of the server's client tools (pg_dump, pg_restore) with the connection of
// `adminUrl` (its password in the environment, never in the arguments); throws
// std::runtime_error with its error output (masked) when it fails.
void runServerTool(const std::string& tool, const std::string& adminUrl, std::vector<std::string> args);

}  // namespace pgdriver
