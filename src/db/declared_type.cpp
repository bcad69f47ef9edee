#include "db/declared_type.h"

#include "db/text.h"

namespace db {

DeclaredKind declaredKind(const std::string& declared) {
    const std::string d = upperAscii(declared);
    if (d.empty()) return DeclaredKind::Other;
    const std::string word = d.substr(0, d.find('('));
    for (const char* n : {"NUMBER", "NUMERIC", "DECIMAL", "INTEGER", "INT", "SMALLINT", "FLOAT", "REAL", "DOUBLE"})
        if (word == n) return DeclaredKind::Number;
    if (d.rfind("DATE", 0) == 0 || d.rfind("TIMESTAMP", 0) == 0) return DeclaredKind::Date;
    for (const char* n : {"VARCHAR", "NVARCHAR", "CHAR", "NCHAR", "CLOB", "NCLOB", "TEXT", "LONG"})
        if (d.rfind(n, 0) == 0) return DeclaredKind::Text;
    return DeclaredKind::Other;
}

bool isNumericDeclaredType(const std::string& declared) { return declaredKind(declared) == DeclaredKind::Number; }

}  // namespace db
