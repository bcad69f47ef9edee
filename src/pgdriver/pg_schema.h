#pragma once
// The plant's database objects on the PostgreSQL server, made from the same Oracle DDL as the
// embedded plant (plant::schemaStatements()), so both plants always have the same tables,
// keys, indexes, sequences and views.
//
// Types: NUMBER(p,s) -> numeric(p,s), VARCHAR2(n) -> varchar(n), CHAR(n) -> char(n),
// DATE -> timestamp(0), CLOB -> text. Names unquoted (the server keeps them in lower case,
// Oracle in upper case: either way the program's unquoted names find them). NOT NULL, CHECK,
// primary and unique keys are kept with their names; NVL in an index or a view becomes
// COALESCE. The DDL is the program's own fixed text: a construct the converter does not know
// is refused with a message naming it, never passed on as a guess.
#include <string>
#include <vector>

namespace pgdriver {

// One Oracle DDL statement as the server's statements (usually one). Throws
// std::runtime_error naming the construct it does not convert.
std::vector<std::string> convertDdl(const std::string& oracleDdl);

// The shared plant on the server: the seven schemas, then every object of the plant's DDL
// except the session-private tables, in creation order.
std::vector<std::string> serverSchemaStatements();

// What a session runs to make its private tables (temporary, rows kept across commits,
// visible to the session only), with their indexes. Runs again harmlessly.
std::vector<std::string> sessionTableStatements();

}  // namespace pgdriver
