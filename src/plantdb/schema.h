#pragma once
// The plant's database objects (tables, sequences, indexes, views) as Oracle DDL.
#include <string>
#include <vector>

namespace plantdb {

// Every statement that builds an empty plant, in creation order (tables before the
// indexes and views that use them). Each is one Oracle statement without the final ";".
const std::vector<std::string>& schemaStatements();

}  // namespace plantdb
