/*
 * Runs the session's small database chores and text conversions. Each database routine builds one
 * db::Query on the caller's connection, then opens or executes it and reads one field. The
 * scratch-list routines write VALTO.CLAUSULA_IN and keep a process-wide copy of each connection's
 * rows under one mutex, keyed by the connection's address. InsereClausulaIn and ApagaClausulaIn
 * keep that copy in step with the table, RestauraClausulaIn writes it again in the order it was
 * added, and EsqueceClausulaIn drops it.
 */
#include "session/routines.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "db/error.h"
#include "db/query.h"
#include "plant/station_name.h"
#include "session/utf8.h"
#include "db/text.h"

namespace session {

namespace {
// Strips only the blank character, not tabs, and an all-blank text gives an empty one. For "
// SEQ_X " b is 2 and the last non-blank is at 6, so 6 - 2 + 1 = 5 characters are kept.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

db::DateTime GetDataServidor(db::Connection& c) {
    db::Query q(c, "SELECT SYSDATE \"Data\" FROM DUAL");
    q.open();
    return q.field("Data").toDateTime();
}

double GetNextVal(db::Connection& c, const std::string& sequence) {
    const std::string name = trim(sequence);
    try {
        db::Query q(c, "SELECT " + name + ".NEXTVAL SEQUENCIAL FROM DUAL");
        q.open();
        return q.field("SEQUENCIAL").toDouble();
    } catch (const db::Error& e) {
        // Only a missing sequence is "não existe": a busy plant, a lost connection or a
        // refused right must reach the operator as what it is, or the station is sent
        // looking for a sequence that is there.
        if (e.code() == "ORA-02289") throw db::Error("Sequence " + name + " não existe!", e.code());
        throw;
    }
}

db::Value GetEmpresaSessao(db::Connection& c) {
    db::Query q(c, "select VALTO.PKG_VALTO.Get_Empresa EMPRESA from dual");
    q.open();
    const db::Value v = q.field("EMPRESA");
    // An empty result becomes null; any other result is converted to Int32.
    return v.isEmpty() ? db::Value::null() : db::Value::int32(v.toInt32());
}

db::Value GetConfigValto(db::Connection& c, const std::string& column) {
    db::Query q(c, "SELECT " + column + " FROM VALTO.CONFIG_VALTO");
    q.open();
    if (q.eof()) return db::Value::null();
    return q.field(column);
}

db::Value GetCampoTabela(db::Connection& c, const std::string& table, const std::string& column,
                         const std::string& keyColumn, const std::string& condition, const db::Value& key) {
    std::string sql = "SELECT " + column + " FROM " + table + " WHERE " + keyColumn + " = :1";
    // The condition is wrapped in parentheses so an OR inside it cannot widen the match beyond the
    // key.
    if (!condition.empty()) sql += "\nAND (" + condition + ")";
    db::Query q(c, sql);
    q.bind("1", key);
    q.open();
    if (q.eof()) return db::Value::null();
    const db::Value v = q.field(0);
    return v.isNull() ? v : db::Value::text(v.toText());
}

namespace {

// The rows each connection's session holds in its scratch list, in the order written.
struct LinhaClausulaIn {
    // Always one of the column-name literals chosen in InsereClausulaIn, so the pointer stays
    // valid for the program's life.
    int32_t key;
    const char* column;
    db::Value value;
};
std::mutex g_clausulaMutex;
// The accessor takes no lock itself; every caller holds g_clausulaMutex while using the map.
std::map<const db::Connection*, std::vector<LinhaClausulaIn>>& clausulas() {
    static std::map<const db::Connection*, std::vector<LinhaClausulaIn>> m;
    return m;
}

void insereLinha(db::Connection& c, int32_t key, const char* column, const db::Value& value) {
    db::Query q(c, std::string("INSERT INTO VALTO.CLAUSULA_IN ( CHAVE , \n") + column + " )\nVALUES ( :CHAVE , :DADOS )");
    q.bindInt("CHAVE", key);
    q.bind("DADOS", value);
    q.exec();
}

}  // namespace

void InsereClausulaIn(db::Connection& c, int32_t key, const db::Value& value) {
    const char* column = nullptr;
    // Any kind not listed here throws before the database is touched.
    switch (value.kind()) {
        case db::Kind::Int16:
        case db::Kind::Int32:
        case db::Kind::UInt8:
        case db::Kind::Single:
        case db::Kind::Double:
        case db::Kind::Currency: column = "NUMERO"; break;
        case db::Kind::DateTime: column = "DATA"; break;
        case db::Kind::Text: column = "CARACTER"; break;
        default: throw db::Error("Tipo de dado inválido!");
    }
    insereLinha(c, key, column, value);
    // The mutex is taken only after the insert has returned, so the statement never runs while it
    // is held.
    std::lock_guard<std::mutex> lock(g_clausulaMutex);
    clausulas()[&c].push_back(LinhaClausulaIn{key, column, value});
}

void ApagaClausulaIn(db::Connection& c, int32_t key) {
    db::Query q(c, "DELETE VALTO.CLAUSULA_IN WHERE CHAVE = :Chave");
    q.bindInt("Chave", key);
    q.exec();
    std::lock_guard<std::mutex> lock(g_clausulaMutex);
    auto it = clausulas().find(&c);
    if (it == clausulas().end()) return;
    auto& linhas = it->second;
    // remove_if keeps the other keys' rows in their original order, which is the order
    // RestauraClausulaIn replays.
    linhas.erase(std::remove_if(linhas.begin(), linhas.end(), [key](const LinhaClausulaIn& l) { return l.key == key; }),
                 linhas.end());
}

void RestauraClausulaIn(db::Connection& c) {
    std::vector<LinhaClausulaIn> linhas;
    {
        // The rows are copied under the lock and written outside it. If one insert throws, the
        // rows before it are already in the table and the remembered list is unchanged.
        std::lock_guard<std::mutex> lock(g_clausulaMutex);
        auto it = clausulas().find(&c);
        if (it != clausulas().end()) linhas = it->second;
    }
    for (const LinhaClausulaIn& l : linhas) insereLinha(c, l.key, l.column, l.value);
}

void EsqueceClausulaIn(const db::Connection& c) {
    std::lock_guard<std::mutex> lock(g_clausulaMutex);
    // Entries are keyed by address alone, so they stay until this call or ApagaClausulaIn removes
    // them.
    clausulas().erase(&c);
}

void SetDataUtilizacaoLayout(db::Connection& c, double idLayoutExp) {
    db::Query q(c,
                " begin \n"
                "   valto_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n"
                " end; ");
    q.bindDouble("ID_LAYOUT_EXP", idLayoutExp);
    q.exec();
}

std::string NomeEstacao() { return plant::stationName(); }

bool ContemNaoNumerico(const std::string& text) {
    // Any byte outside ASCII 0-9 counts, including a sign, a decimal point, a blank or a UTF-8
    // byte. So "-12" gives true and "012" false.
    return std::any_of(text.begin(), text.end(), [](char ch) { return ch < '0' || ch > '9'; });
}

std::string HexParaTexto(const std::string& hex) {
    std::string bytes;
    // For "41004200" the bytes are 0x41, 0x00, 0x42, 0x00. Taken low byte first they become the
    // units 0x0041 and 0x0042, written out as "AB".
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = db::hexValue(hex[i]), lo = db::hexValue(hex[i + 1]);
        // A pair that is not hexadecimal stands for a zero byte, so one bad digit cannot
        // shift every later character.
        bytes += static_cast<char>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo);
    }
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one is combined and the low unit is consumed:
            // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
        }
        appendUtf8(out, cp);
    }
    return out;
}

}  // namespace session
