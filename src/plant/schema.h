#pragma once
// The plant's database objects (tables, sequences, indexes, views) as Oracle DDL.
#include <string>
#include <vector>

namespace plant {

// Every statement that builds an empty plant, in creation order (tables before the
// indexes and views that use them). Each is one Oracle statement without the final ";".
const std::vector<std::string>& schemaStatements();

// Tables whose rows belong to the session that wrote them (Oracle's global temporary tables,
// rows kept across commits): each session sees only its own rows, they end with the session,
// and writing them never takes the plant's write lock. Upper-case qualified names.
const std::vector<std::string>& sessionPrivateTables();
bool isSessionPrivateTable(const std::string& qualifiedUpper);

}  // namespace plant
