#include "session/connection_text.h"

#include "db/text.h"
#include "pgdriver/pg_driver.h"
#include "session/utf8.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace session {

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Windows-1252 code points of 0x80..0x9F; 0 where the code page leaves a hole.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

std::string connectionTextValue(const std::string& text, const std::string& name) {
    for (const std::string& line : splitLines(text)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (db::equalsIgnoringAsciiCase(line.substr(0, eq), name)) return line.substr(eq + 1);
    }
    return {};
}

db::ConnectParams paramsFromConnectionText(const std::string& text) {
    db::ConnectParams p;
    p.database = connectionTextValue(text, "SERVER NAME");
    p.user = connectionTextValue(text, "USER NAME");
    p.password = connectionTextValue(text, "PASSWORD");
    for (const char* extra : {"DEFAULT COMPANY", "ROLE PASSWORD"}) {
        std::string v = connectionTextValue(text, extra);
        if (!v.empty()) p.extra[extra] = v;
    }
    return p;
}

std::string ansiToUtf8(const std::string& ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (unsigned char c : ansi) {
        char32_t cp = c;
        if (c >= 0x80 && c <= 0x9F) cp = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c;
        appendUtf8(out, cp);
    }
    return out;
}

std::string utf8ToAnsi(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out += '?'; ++i; continue; }
        if (i + len > utf8.size()) { out += '?'; break; }
        bool bad = false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) bad = true;
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += bad ? 1 : len;
        if (bad) { out += '?'; continue; }
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { out += static_cast<char>(cp); continue; }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] && kCp1252High[k] == cp) mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

std::string readConnectionFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Não foi possível ler o arquivo de conexão " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string readToolConnectionFile(const std::string& path, bool fromAnsi) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error("O arquivo de conexão " + path + " é uma pasta, não um arquivo");
    std::string text = readConnectionFile(path);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw std::runtime_error("O arquivo de conexão " + path + " está vazio");
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        throw std::runtime_error("O arquivo de conexão " + path +
                                 " começa com a marca de ordem de bytes UTF-8 (BOM): grave-o sem ela, em ANSI");
    if (fromAnsi) text = ansiToUtf8(text);
    const std::string server = connectionTextValue(text, "SERVER NAME");
    if (server.empty())
        throw std::runtime_error("O arquivo de conexão " + path + " não tem a linha SERVER NAME=<arquivo do banco>");
    // A server's URL names no file: it is taken as written.
    if (pgdriver::isServerUrl(server)) return text;
    const std::filesystem::path serverPath(server);
    if (serverPath.is_absolute()) return text;
    const std::filesystem::path resolved = std::filesystem::absolute(std::filesystem::path(path)).parent_path() / serverPath;
    return "SERVER NAME=" + resolved.lexically_normal().string() + "\r\n" + text;
}

}  // namespace session
