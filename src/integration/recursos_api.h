#pragma once
// The catalogue of the integration's resources: each operation asks for its resource by a
// fixed name and gets the path stored for it.
#include <cstdint>
#include <memory>
#include <string>

#include "db/connection.h"
#include "db/query.h"
#include "session/global_library.h"

namespace integration {

class TFMXRecursosAPI {
public:
    // Alias-bound: a session of its own opened from the alias (a connection file).
    TFMXRecursosAPI(const std::string& ADBNAME, const std::string& ANomeAPI, int32_t AIDAPI);
    TFMXRecursosAPI(db::Connection& ASQLConnection, const std::string& ANomeAPI, int32_t AIDAPI);
    ~TFMXRecursosAPI();
    TFMXRecursosAPI(const TFMXRecursosAPI&) = delete;
    TFMXRecursosAPI& operator=(const TFMXRecursosAPI&) = delete;

    // Each returns the resource's path (blanks removed at both ends) and leaves the
    // resource's id in ULTIMOIDINTEGRACAO (0 when there is no row). A missing or blank path
    // throws std::runtime_error("<name> , Recurso não encontrado/não cadastrado").
    std::string EnviaCorrelacionamentoAbate() { return BuscaRecurso("EnviaCorrelacionamentoAbate"); }
    std::string EnviaClassificacaoAbate() { return BuscaRecurso("EnviaClassificacaoAbate"); }
    std::string SolicitaCodigoBarras() { return BuscaRecurso("SolicitaCodigoBarras"); }
    std::string EscalaAbate() { return BuscaRecurso("EscalaAbate"); }
    std::string CancelaPeso() { return BuscaRecurso("CancelaPeso"); }
    std::string CancelaPesoMorto() { return BuscaRecurso("CancelaPesoMorto"); }
    std::string AtualizaPesoResgate() { return BuscaRecurso("AtualizaPesoResgate"); }
    std::string AtualizaPeso() { return BuscaRecurso("AtualizaPeso"); }
    std::string ConsultaSequencialIA() { return BuscaRecurso("ConsultaSequencial"); }

    db::Connection* SQLConnection = nullptr;
    bool IsDBX = false;
    std::string DBNAME;
    // The name and id given at construction are bound into the lookup once; changing this
    // later changes the text only.
    std::string NOMEAPI;
    int32_t ULTIMOIDINTEGRACAO = 0;

    std::string BuscaRecurso(const std::string& nomeRecurso);

private:
    std::unique_ptr<session::TGlobal_Library> alias_;  // before the statements: they use its connection
    std::unique_ptr<db::Query> FBuscaRecursoDBX;
    std::unique_ptr<db::Query> FBuscaRecurso;
};

}  // namespace integration
