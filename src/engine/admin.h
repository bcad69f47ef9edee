#pragma once
// The administrative path of the plant engine: creating a database file and running DDL
// and account statements on it without a login. Only the plant tool, createPlant and the
// test fixtures use it; the library itself always connects through makeDriver().
//
//   auto driver = engine::makeAdminDriver(/*createNew=*/true);
//   db::ConnectParams p; p.database = "/path/plant.db";
//   driver->connect(p);            // creates the file; fails if it exists
//   then, through db::Connection/db::Query or driver->prepare(...):
//   CREATE TABLE VALTO_PEC.X (...), CREATE INDEX, CREATE VIEW, CREATE SEQUENCE,
//   CREATE USER u IDENTIFIED BY p, CREATE ROLE VALTO_USER IDENTIFIED BY r,
//   GRANT VALTO_USER TO u, INSERT ... (the role is always in force on this path).
#include <memory>

#include "db/driver.h"

namespace engine {

// A driver whose connect() needs no user or password and may run DDL and account
// statements. createNew: connect() creates params.database as a new engine database
// (the engine's catalog, write-ahead journal) and throws db::Error naming the file when it
// already exists or cannot be created. Otherwise the file must exist and be an engine
// database.
std::unique_ptr<db::Driver> makeAdminDriver(bool createNew = false);

}  // namespace engine
