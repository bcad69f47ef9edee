#pragma once
// What a column's declared type says about its values, as the backends report it
// ("NUMBER(10,2)", "VARCHAR2(30)", "DATE", "CLOB", "" for an expression). One rule for the
// engine's schema types and the label layouts' column kinds.
#include <string>

namespace db {

enum class DeclaredKind { Number, Date, Text, Other };

// The kind of values a declared type holds, without regard to case. Number: the type word
// (the text before "(") is NUMBER, NUMERIC, DECIMAL, INTEGER, INT, SMALLINT, FLOAT, REAL or
// DOUBLE. Date: it starts with DATE or TIMESTAMP. Text: it starts with VARCHAR, NVARCHAR,
// CHAR, NCHAR, CLOB, NCLOB, TEXT or LONG. Anything else, and an empty text: Other. Never throws.
DeclaredKind declaredKind(const std::string& declared);

// declaredKind(declared) == DeclaredKind::Number.
bool isNumericDeclaredType(const std::string& declared);

}  // namespace db
