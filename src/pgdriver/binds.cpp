#include "pgdriver/binds.h"

#include <algorithm>
#include <cctype>

#include "db/error.h"
#include "db/text.h"

namespace pgdriver {

namespace {

bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }

// The end of a "$tag$" opening at `i`, or npos when the dollar does not open one.
size_t dollarTagEnd(const std::string& s, size_t i) {
    size_t j = i + 1;
    if (j < s.size() && s[j] == '$') return j + 1;
    if (j >= s.size() || !isNameStart(static_cast<unsigned char>(s[j]))) return std::string::npos;
    while (j < s.size() && isNameChar(static_cast<unsigned char>(s[j])) && s[j] != '$') ++j;
    return j < s.size() && s[j] == '$' ? j + 1 : std::string::npos;
}

}  // namespace

NumberedText numberParameters(const std::string& sql) {
    NumberedText out;
    out.sql.reserve(sql.size() + 8);
    const size_t n = sql.size();
    size_t i = 0;
    auto copyUntil = [&](size_t end) {
        out.sql.append(sql, i, end - i);
        i = end;
    };
    while (i < n) {
        const char c = sql[i];
        if (c == '\'') {
            // A literal; '' inside it is a quote. E'...' literals also take \' as a quote.
            const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                                 (i < 2 || !isNameChar(static_cast<unsigned char>(sql[i - 2])));
            size_t j = i + 1;
            for (;;) {
                if (j >= n) throw db::Error("ORA-01756: quoted string not properly terminated", "ORA-01756");
                if (escapes && sql[j] == '\\') {
                    j += 2;
                    continue;
                }
                if (sql[j] == '\'') {
                    if (j + 1 < n && sql[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(j + 1);
        } else if (c == '"') {
            const size_t j = sql.find('"', i + 1);
            if (j == std::string::npos) throw db::Error("ORA-01740: missing double quote in identifier", "ORA-01740");
            copyUntil(j + 1);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const size_t j = sql.find('\n', i);
            copyUntil(j == std::string::npos ? n : j);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t j = sql.find("*/", i + 2);
            if (j == std::string::npos) throw db::Error("ORA-01742: comment not terminated properly", "ORA-01742");
            copyUntil(j + 2);
        } else if (c == '$' && (i == 0 || !isNameChar(static_cast<unsigned char>(sql[i - 1])))) {
            const size_t tagEnd = dollarTagEnd(sql, i);
            if (tagEnd == std::string::npos) {
                copyUntil(i + 1);
                continue;
            }
            const std::string tag = sql.substr(i, tagEnd - i);
            const size_t close = sql.find(tag, tagEnd);
            if (close == std::string::npos) throw db::Error("ORA-01756: quoted string not properly terminated", "ORA-01756");
            copyUntil(close + tag.size());
        } else if (c == ':') {
            // "::" is a cast and ":=" an assignment; neither starts a parameter.
            if (i + 1 < n && (sql[i + 1] == ':' || sql[i + 1] == '=')) {
                copyUntil(i + 2);
                continue;
            }
            size_t j = i + 1;
            const bool digits = j < n && std::isdigit(static_cast<unsigned char>(sql[j]));
            if (j < n && (digits || isNameStart(static_cast<unsigned char>(sql[j])))) {
                while (j < n && (digits ? std::isdigit(static_cast<unsigned char>(sql[j])) != 0
                                        : isNameChar(static_cast<unsigned char>(sql[j]))))
                    ++j;
                const std::string name = db::upperAscii(sql.substr(i + 1, j - i - 1));
                auto it = std::find(out.names.begin(), out.names.end(), name);
                if (it == out.names.end()) it = out.names.insert(out.names.end(), name);
                out.sql += '$' + std::to_string(it - out.names.begin() + 1);
                i = j;
            } else {
                copyUntil(i + 1);
            }
        } else {
            copyUntil(i + 1);
        }
    }
    return out;
}

}  // namespace pgdriver
