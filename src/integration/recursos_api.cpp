#include "integration/recursos_api.h"

#include <stdexcept>

#include "integration/alias.h"

namespace integration {

namespace {
// First branch: by name (letter case ignored) when the id is 0; second: by id.
const char* const kSqlRecurso =
    "SELECT R.ID_INTEGRACAO_RECURSO, A.ID_INTEGRACAO_API, R.NOME_RECURSO, R.STORED_PROCEDURE\n"
    "  FROM VALTO_MAT.INTEGRACAO_RECURSO R, VALTO_MAT.INTEGRACAO_API A\n"
    " WHERE R.ID_INTEGRACAO_API = A.ID_INTEGRACAO_API\n"
    "   AND UPPER(A.NOME) = UPPER(:NOME_API)\n"
    "   AND R.NOME_RECURSO = :NOME_RECURSO\n"
    "   AND :ID_INTEGRACAO_API = 0\n"
    "UNION ALL\n"
    "SELECT R.ID_INTEGRACAO_RECURSO, A.ID_INTEGRACAO_API, R.NOME_RECURSO, R.STORED_PROCEDURE\n"
    "  FROM VALTO_MAT.INTEGRACAO_RECURSO R, VALTO_MAT.INTEGRACAO_API A\n"
    " WHERE R.ID_INTEGRACAO_API = A.ID_INTEGRACAO_API\n"
    "   AND A.ID_INTEGRACAO_API = :ID_INTEGRACAO_API\n"
    "   AND R.NOME_RECURSO = :NOME_RECURSO";

std::unique_ptr<db::Query> lookupStatement(db::Connection& c, const std::string& nomeAPI, int32_t idAPI) {
    auto q = std::make_unique<db::Query>(c, kSqlRecurso);
    q->bindText("NOME_API", nomeAPI);
    q->bindInt("ID_INTEGRACAO_API", idAPI);
    return q;
}
}  // namespace

TFMXRecursosAPI::TFMXRecursosAPI(const std::string& ADBNAME, const std::string& ANomeAPI, int32_t AIDAPI)
    : IsDBX(false), DBNAME(ADBNAME), NOMEAPI(ANomeAPI) {
    alias_ = AbreAlias(ADBNAME);
    FBuscaRecurso = lookupStatement(alias_->DBXConnection(), ANomeAPI, AIDAPI);
}

TFMXRecursosAPI::TFMXRecursosAPI(db::Connection& ASQLConnection, const std::string& ANomeAPI, int32_t AIDAPI)
    : SQLConnection(&ASQLConnection), IsDBX(true), NOMEAPI(ANomeAPI) {
    FBuscaRecursoDBX = lookupStatement(ASQLConnection, ANomeAPI, AIDAPI);
}

TFMXRecursosAPI::~TFMXRecursosAPI() = default;

std::string TFMXRecursosAPI::BuscaRecurso(const std::string& nomeRecurso) {
    db::Query& q = FBuscaRecursoDBX ? *FBuscaRecursoDBX : *FBuscaRecurso;
    q.close();
    q.bindText("NOME_RECURSO", nomeRecurso);
    std::string path;
    try {
        q.open();
        ULTIMOIDINTEGRACAO = q.eof() ? 0 : q.field("ID_INTEGRACAO_RECURSO").toInt32();
        path = q.eof() ? std::string() : Trim(q.field("STORED_PROCEDURE").toText());
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    if (path.empty()) throw std::runtime_error(nomeRecurso + " , Recurso não encontrado/não cadastrado");
    return path;
}

}  // namespace integration
