#pragma once
// The plant on a PostgreSQL server: creating it (schema, package routines, plant user and
// role, optionally the demo day) and what a plant session needs at connect.
//
// Package routines: `SCHEMA.PKG_X.ROUTINE` of the plant is the server function
// `schema.pkg_x__routine` (lower case, package and routine joined by two underscores; a
// routine outside a package keeps its name, e.g. `valto.set_nls_parameters`). Procedures are
// functions returning void, called with SELECT (or PERFORM inside a block); their parameters
// are named as the routine's (`p_...`, and the integration log's own names), so calls by name
// work as in Oracle.
//
// Rights: the plant user logs in with no right on the plant's tables; the role VALTO_USER
// holds them. Its password is checked on the server (a salted hash no login can read) by
// `valto.habilitar_papel(role, password)`, which lets the session take the role within the
// same transaction only (see setRoleStatements), so the plant user without the role password
// reaches nothing, on the server as in Oracle.
#include <string>
#include <utility>
#include <vector>

#include "plant/plant.h"

namespace pgdriver {

// The server functions of the plant (packages, session settings, role check, session set-up).
std::vector<std::string> serverRoutineStatements();

// Creates the plant in the database named by `adminUrl` (an administrator's connection, a
// superuser of the server: the plant makes roles and writes its integration log in its own
// transaction). The database is created (UTF-8, C collation) when missing; one that already
// holds a plant is refused. Everything else is one transaction: a failure leaves no plant and
// no plant user behind (and no database, when this call made it).
// The credentials' `file` is the plant's URL for the stations: the admin URL without its user
// and password. The plant user must not exist yet on the server.
plant::PlantCredentials createServerPlant(const std::string& adminUrl, const plant::PlantOptions& options = {});

// Adds the demo day (dated by the server's clock, its station and EcoTrace stand-in as in
// `options`) to the plant of `adminUrl`, in one transaction; returns the integration password
// it stored (options' or a random one).
std::string addServerDemoDay(const std::string& adminUrl, const plant::PlantOptions& options);

// The settings `init` gives the plant user on the server (ALTER ROLE user SET name = value),
// as name and value in the server's own spelling: bound values kept out of the server's log,
// and the limits that end a station frozen inside its confirmation.
const std::vector<std::pair<std::string, std::string>>& plantUserSettings();

// The extensions a plant on the server needs.
const std::vector<std::string>& plantExtensions();

// The URL without user and password (for connection files and messages). Throws
// std::runtime_error when the URL cannot be read or names no database.
std::string stationUrl(const std::string& url);

}  // namespace pgdriver
