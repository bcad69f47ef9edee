#pragma once
// The program writes its parameters Oracle's way (":NAME"); the server's protocol numbers
// them ("$1"). The rewrite works on the lexical structure of the text, so a colon inside a
// literal, a quoted name or a comment is never taken for a parameter, and PostgreSQL's own
// "::type" casts and PL/pgSQL's ":=" pass through untouched.
#include <string>
#include <vector>

namespace pgdriver {

struct NumberedText {
    std::string sql;                 // the text with every ":NAME" replaced by "$n"
    std::vector<std::string> names;  // upper case, without the colon, in order of first appearance; $n is names[n-1]
};

// Rewrites the parameters of `sql`. A name that appears twice gets the same number.
// An unterminated literal, quoted name, comment or dollar-quoted body throws db::Error
// (ORA-01756 / ORA-01740 / ORA-01742), as the server would refuse the text anyway and the
// scan must not guess where it ends.
NumberedText numberParameters(const std::string& sql);

}  // namespace pgdriver
