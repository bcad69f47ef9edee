#pragma once
// The integration's credentials and service address, read once from the plant database.
#include <cstdint>
#include <memory>
#include <string>

#include "db/connection.h"
#include "session/global_library.h"

namespace integration {

class TFMXAutenticacao {
public:
    // Alias-bound: reads through a session of its own opened from the alias (a connection
    // file). Fails with "Atenção! URL não informada na API ECOTRACE" when the URL is blank.
    TFMXAutenticacao(const std::string& ADBNAME, int32_t ACodigoEmpresa, const std::string& ANomeAPI, int32_t AIDAPI);
    // Connection-bound: reads through the given connection.
    TFMXAutenticacao(db::Connection& ASQLConnection, int32_t ACodigoEmpresa, const std::string& ANomeAPI,
                     int32_t AIDAPI);
    ~TFMXAutenticacao();
    TFMXAutenticacao(const TFMXAutenticacao&) = delete;
    TFMXAutenticacao& operator=(const TFMXAutenticacao&) = delete;

    std::string EMAIL;
    std::string SENHA;
    std::string CNPJ;
    std::string PORTA;
    std::string HOST;
    std::string BASEURL;

    const std::string& DBNAME() const { return DBNAME_; }
    // A different alias forgets the connection and makes the instance alias-bound.
    void setDBNAME(const std::string& v);
    db::Connection* SQLCONNECTION() const { return SQLCONNECTION_; }
    // A different connection forgets the alias and makes the instance connection-bound.
    void setSQLCONNECTION(db::Connection* v);
    bool IsDBX() const { return FIsDBX_; }

    // The host and port texts of a stored URL: after the first "//" (or after the first
    // character when there is none), host up to the first ":", port the next ten characters.
    static void SeparaURL(const std::string& url, std::string& host, std::string& porta);
    // The CGC without "/", "-" and ".".
    static std::string LimpaCNPJ(const std::string& cgc);

private:
    void le(db::Connection& c, int32_t codigoEmpresa, const std::string& nomeAPI, int32_t idAPI, bool exigeURL);

    std::string DBNAME_;
    db::Connection* SQLCONNECTION_ = nullptr;
    bool FIsDBX_ = false;
};

}  // namespace integration
