// The kinds of the declared types the plant's schema and the engine's tables use, as the
// engine's schema typing and the label layouts read them.
#include <gtest/gtest.h>

#include "db/declared_type.h"

namespace {

TEST(DeclaredType, KindsOfThePlantsTypes) {
    using db::DeclaredKind;
    struct Case {
        const char* declared;
        DeclaredKind kind;
    };
    const Case cases[] = {
        // The plant's schema.
        {"NUMBER", DeclaredKind::Number},
        {"NUMBER(1)", DeclaredKind::Number},
        {"NUMBER(10)", DeclaredKind::Number},
        {"NUMBER(10,2)", DeclaredKind::Number},
        {"VARCHAR2(30)", DeclaredKind::Text},
        {"DATE", DeclaredKind::Date},
        {"CLOB", DeclaredKind::Text},
        // Tables and expressions of the engine and the tests.
        {"", DeclaredKind::Other},
        {"number(4)", DeclaredKind::Number},
        {"INTEGER", DeclaredKind::Number},
        {"INT", DeclaredKind::Number},
        {"NUMERIC(5,1)", DeclaredKind::Number},
        {"DECIMAL", DeclaredKind::Number},
        {"SMALLINT", DeclaredKind::Number},
        {"FLOAT", DeclaredKind::Number},
        {"REAL", DeclaredKind::Number},
        {"DOUBLE", DeclaredKind::Number},
        {"CHAR(1)", DeclaredKind::Text},
        {"NVARCHAR2(10)", DeclaredKind::Text},
        {"TEXT", DeclaredKind::Text},
        {"TIMESTAMP", DeclaredKind::Date},
        {"BLOB", DeclaredKind::Other},
        // Only the type word makes a number: a longer word that starts like one does not.
        {"INTERVAL DAY TO SECOND", DeclaredKind::Other},
        {"NUMBERS", DeclaredKind::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::declaredKind(c.declared), c.kind) << c.declared;
        EXPECT_EQ(db::isNumericDeclaredType(c.declared), c.kind == DeclaredKind::Number) << c.declared;
    }
}

}  // namespace
