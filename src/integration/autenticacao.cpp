/*
 * Reads a company's CNPJ and one API integration's user, password and URL into the object's
 * fields. The source is either a session opened from an alias or a connection the caller holds.
 * Both constructors call le, which runs the two queries on one Query object and then splits the
 * URL into host and port. Setting either source clears the other.
 */
#include "integration/autenticacao.h"

#include <stdexcept>

#include "db/query.h"
#include "integration/alias.h"

namespace integration {

namespace {
const char* const kSqlCNPJ = "SELECT CGC FROM VALTO_FIS.EMPRESA WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA";
// An id of 0 selects the integration by its name, any other id by the id alone.
const char* const kSqlCredenciais =
    "SELECT USUARIO, SENHA, URL\n"
    "  FROM VALTO_MAT.INTEGRACAO_API\n"
    " WHERE UPPER(NOME) = :NOME\n"
    "   AND :ID_INTEGRACAO_API = 0\n"
    "UNION ALL\n"
    "SELECT USUARIO, SENHA, URL\n"
    "  FROM VALTO_MAT.INTEGRACAO_API\n"
    " WHERE ID_INTEGRACAO_API = :ID_INTEGRACAO_API";
}  // namespace

TFMXAutenticacao::TFMXAutenticacao(const std::string& ADBNAME, int32_t ACodigoEmpresa, const std::string& ANomeAPI,
                                   int32_t AIDAPI) {
    // The alias session lives only for this constructor and closes when it returns; only this path
    // requires a URL.
    auto alias = AbreAlias(ADBNAME);
    le(alias->DBXConnection(), ACodigoEmpresa, ANomeAPI, AIDAPI, true);
    DBNAME_ = ADBNAME;
    SQLCONNECTION_ = nullptr;
    FIsDBX_ = false;
}

TFMXAutenticacao::TFMXAutenticacao(db::Connection& ASQLConnection, int32_t ACodigoEmpresa, const std::string& ANomeAPI,
                                   int32_t AIDAPI) {
    le(ASQLConnection, ACodigoEmpresa, ANomeAPI, AIDAPI, false);
    DBNAME_.clear();
    SQLCONNECTION_ = &ASQLConnection;
    FIsDBX_ = true;
}

TFMXAutenticacao::~TFMXAutenticacao() = default;

void TFMXAutenticacao::le(db::Connection& c, int32_t codigoEmpresa, const std::string& nomeAPI, int32_t idAPI,
                          bool exigeURL) {
    db::Query q(c, kSqlCNPJ);
    q.bindInt("CODIGO_EMPRESA", codigoEmpresa);
    q.open();
    // With no company row, CNPJ stays empty; otherwise punctuation is stripped, so
    // "12.345.678/0001-90" becomes "12345678000190".
    CNPJ = q.eof() ? std::string() : LimpaCNPJ(q.field("CGC").toText());
    q.close();

    q.setSql(kSqlCredenciais);
    // The query compares against UPPER(NOME) without upper-casing the bind, so a name matches only
    // when given in capitals.
    q.bindText("NOME", nomeAPI);
    q.bindInt("ID_INTEGRACAO_API", idAPI);
    q.open();
    std::string url;
    // Only the first row counts; with none, EMAIL and SENHA keep their previous values and the URL
    // is empty.
    if (!q.eof()) {
        EMAIL = q.field("USUARIO").toText();
        SENHA = q.field("SENHA").toText();
        url = q.field("URL").toText();
    }
    q.close();

    if (exigeURL && Trim(url).empty()) throw std::runtime_error("Atenção! URL não informada na API ECOTRACE");
    SeparaURL(url, HOST, PORTA);
    BASEURL = url;
}

void TFMXAutenticacao::SeparaURL(const std::string& url, std::string& host, std::string& porta) {
    const size_t slashes = url.find("//");
    const std::string rest = slashes != std::string::npos ? url.substr(slashes + 2) : (url.empty() ? url : url.substr(1));
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        host = rest.substr(0, colon);
        porta = rest.substr(colon + 1, 10);
    } else {
        host = rest;
        porta.clear();
    }
}

std::string TFMXAutenticacao::LimpaCNPJ(const std::string& cgc) {
    std::string out;
    for (char ch : cgc)
        if (ch != '/' && ch != '-' && ch != '.') out += ch;
    return out;
}

void TFMXAutenticacao::setDBNAME(const std::string& v) {
    // The same value changes nothing; a new alias drops the caller's connection.
    if (v == DBNAME_) return;
    DBNAME_ = v;
    SQLCONNECTION_ = nullptr;
    FIsDBX_ = false;
}

void TFMXAutenticacao::setSQLCONNECTION(db::Connection* v) {
    if (v == SQLCONNECTION_) return;
    SQLCONNECTION_ = v;
    FIsDBX_ = true;
    DBNAME_.clear();
}

}  // namespace integration
