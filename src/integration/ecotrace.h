#pragma once
// The client of the EcoTrace traceability service: token requests, the two request
// executors, the call log and the operations built on them. Every exchange is synchronous
// on the caller's thread; the address and credentials are read from the plant database
// at every request, so a change there takes effect at the next one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/clock.h"
#include "db/connection.h"
#include "db/datetime.h"
#include "integration/dataset.h"
#include "integration/gera_json.h"
#include "integration/http_transport.h"
#include "integration/mapeamento.h"
#include "integration/recursos_api.h"
#include "session/global_library.h"

namespace integration {

enum class TIntegracao {
    Correlacionamento,
    ClassificacaoAbate,
    CodigoDeBarra,
    PesoResgate,
    EscalaAbate,
    CancelaPeso,
    CancelaPesoMorto,
    AtualizaPeso,
    ConsultaSequencialIA,
};

// How the token travels: the service's own header, or an Authorization bearer header.
enum class TTipoToken { AccessToken, Bearer };
enum class TMetodoHTTP { GET, POST, PUT };

class TFMXAutenticacao;
struct EcoTraceOperation;

class TFMXEcoTrace {
public:
    // Neither argument is used: the address always comes from the database.
    TFMXEcoTrace(const std::string& ABaseURL, int APorta);
    ~TFMXEcoTrace();
    TFMXEcoTrace(const TFMXEcoTrace&) = delete;
    TFMXEcoTrace& operator=(const TFMXEcoTrace&) = delete;

    // --- properties -----------------------------------------------------------------
    std::string SeqCodBarras;
    std::string LoteCodBarras;
    std::string BandaCodBarras;
    std::string Identificador;  // stored in every log record
    bool verificaAPIECOTRace = false;
    std::string JSONEnvio;
    std::string MSGRetorno;  // the reply of the last request that succeeded
    int32_t CodigoEmpresaAutenticacao = 0;
    // 0 selects the integration by its name "ECOTRACE"; set it before binding.
    int32_t IdApiIntegracao = 0;
    bool IsDBX = false;

    db::Connection* SQLConexao() const { return SQLConexao_; }
    // Binds to the shared connection; a different connection rebuilds the catalogue.
    void setSQLConexao(db::Connection* c);
    const std::string& DataBaseNameLog() const { return DataBaseNameLog_; }
    // Binds to an alias (a connection file); a different name rebuilds the catalogue.
    void setDataBaseNameLog(const std::string& alias);
    TFMXRecursosAPI* RecursoAPI() const { return FRecursoAPI_.get(); }
    TIntegracao Integracao() const { return FIntegracao_; }

    // --- installation settings ------------------------------------------------------
    // Certificate authorities for an https service; empty uses the machine's store.
    std::string CaFileTLS;
    // Time-outs of the plain transport and of the REST transport.
    long TimeoutConexaoMs = 1000;
    long TimeoutLeituraMs = 1000;
    long TimeoutConexaoRESTMs = 30000;
    long TimeoutLeituraRESTMs = 30000;
    // The longest the three attempts for one payload may take together, token requests
    // included; 0 = no limit. When it runs out the request in progress is stopped (and
    // logged as failed with kTextoPrazoEsgotado) and no further attempt starts. A caller
    // that holds a lock for the whole operation sets it below what others wait for it.
    // (The barcode requests and CancelaPesoMortoEcotraceMETODO have no such cycle.)
    long PrazoTotalMs = 0;

    // --- token requests ---------------------------------------------------------------
    // Raises "Autenticação falhou: ..." or the service's message on failure.
    std::string AutenticacaoExceptionEcoTraceMETODO();
    // Up to three attempts, each failure logged; an empty token when none got through.
    std::string AutenticacaoEcoTraceMETODO();
    // The second service's token; raises "Autenticação falhou. Código: ..." on failure.
    std::string AutenticacaoExceptionEcoTraceMETODO_IA();

    // --- operations -------------------------------------------------------------------
    // Each runs its row of the operations' catalogue (ecotrace_operacoes.h) and returns
    // true when a request got through. Every attempt is logged; a payload that cannot be
    // made is logged and gives false. The resource lookup's errors (a resource missing from
    // the catalogue: std::runtime_error; a client bound to no database: EcoTraceErro) pass
    // to the caller, except where said.
    // The current record. After three failed attempts the last error is passed on.
    bool EnviaCorrelacionamentoAbateEcotraceMETODO(TDataSet* ADataSet);
    // Each record from the current one to the end, one request each.
    bool EnviaClassificaoAbateEcotraceMETODO(TDataSet* ADataSet);
    // Each record from the first, one GET each; the barcode received is stored. Every
    // error, the resource lookup's included, is logged instead of raised.
    bool SolicitaCodigoBarrasEcotraceMETODO(TDataSet* ADataSet);
    // All lot records in one array, each with all invoices of ANotaFiscalDS.
    bool EscalaAbateEcotraceMETODO(TDataSet* ADataSet, TDataSet* ANotaFiscalDS);
    bool CancelaPesoEcotraceMETODO(TDataSet* ADataSet);  // the last record
    // One token request (three attempts, each failure logged), then one call without
    // payload, not logged; false (and a log record) when no token came. A failed call
    // raises EcoTraceErro.
    bool CancelaPesoMortoEcotraceMETODO();
    bool AtualizaPesoResgateEcotraceMETODO(TDataSet* ADataSet);  // the current record
    bool AtualizaPesoEcotraceMETODO(TDataSet* ADataSet);          // the current record
    // The second service's sequence query; ARetorno receives the reply ("" when none).
    bool ConsultaSequencialMETODO_IA(db::DateTime ADataAbate, const std::string& ASequencia, int32_t ABanda,
                                     std::string& ARetorno);

    // --- payload writers --------------------------------------------------------------
    std::string GeraJSONRegistro(TDataSet* ADataSet, const TMapaDadosParaJSON& AMapa, const std::string& ANotas,
                                 bool AIncluirNotas) {
        return integration::GeraJSONRegistro(ADataSet, AMapa, ANotas, AIncluirNotas);
    }
    std::string GeraJSONLista(TDataSet* ADataSet, const TMapaDadosParaJSON& AMapa) {
        return integration::GeraJSONLista(ADataSet, AMapa);
    }

    // --- executors and log (used by the operations) ------------------------------------
    // The plain executor: the resource path in progress is the whole URL. Returns true and
    // the reply; raises the texts of the status and error rules.
    bool ExecutaRequisicao(TTipoToken ATipoToken, const std::string& AToken, const std::string& APayload,
                           std::string& ARetorno);
    // The bearer executor: the resource path is appended to the integration's base URL.
    bool ExecutaRequisicaoREST(TTipoToken ATipoToken, TMetodoHTTP AMetodo, const std::string& AToken,
                               const std::string& APayload, std::string& ARetorno);
    // {"msg":"<text>","success":false}
    static std::string MontaRetornoErro(const std::string& ATexto);
    // Writes one record of the call log; never raises.
    void GravaLogEcoTrace(const std::string& AEnvio, const std::string& ARetorno);

    // Sets the operation in progress and the path of its resource, as each operation does
    // before its requests (for callers that drive the executors themselves).
    void PreparaRequisicao(TIntegracao AIntegracao, TMetodoHTTP AMetodo, const std::string& AServico);

private:
    std::unique_ptr<TFMXAutenticacao> credenciais(int32_t idAPI);
    db::Connection* conexaoLog();
    TFMXRecursosAPI& recursos();
    // Runs an operation of the catalogue over its input; what each public operation returns.
    bool runOperation(const EcoTraceOperation& op, TDataSet* registros, TDataSet* notas = nullptr,
                         const std::string& query = {}, std::string* retorno = nullptr);
    // Looks up the operation's resource and sends one request with the executor of its service.
    std::string dispatch(const EcoTraceOperation& op, const std::string& token, const std::string& payload);
    // Up to three attempts (token, request, log record each) within PrazoTotalMs; the reply of
    // the first that got through, or nothing (or the last error raised, when the row says so).
    std::optional<std::string> runAttempts(const EcoTraceOperation& op, const std::string& payload);
    // Each record from the first, one barcode request each; the codes received are stored.
    bool requestBarcodes(const EcoTraceOperation& op, TDataSet* ADataSet);
    void logFalhaGeracao(const std::string& nomeLog, bool sucessoComoTexto);
    std::string MontaParametrosCodigoBarras(const std::string& payload);
    void GravaCodigoBarras(const std::string& retorno, int32_t idCarcacaPesagem);
    std::string postToken(const std::string& url, const std::string& body, bool rest, long& status);

    // Whether the reply of the last executor call was cut at the transport's cap.
    bool respostaCortada_ = false;
    // The log's text for a request whose reply was cut.
    std::string retornoCortado() const;

    void guardaSegredo(const std::string& s);
    std::string ocultaSegredos(std::string text) const;
    [[noreturn]] void falha(const std::string& text) const;

    // The end of PrazoTotalMs for the operation in progress.
    std::optional<db::Clock::Monotonic> prazoFinal_;
    // Bounds a request by what is left of the operation's time; throws when nothing is.
    void aplicaPrazo(HttpRequest& req) const;
    bool prazoEsgotado() const;
    // The failure text of a transport error: the time limit's when it stopped the request.
    std::string transportFailureText(const TransportError& e, bool plain) const;

    std::string FServico_;
    TMetodoHTTP FMetodo_ = TMetodoHTTP::POST;
    TIntegracao FIntegracao_ = TIntegracao::Correlacionamento;
    std::string DataBaseNameLog_;
    db::Connection* SQLConexao_ = nullptr;
    std::unique_ptr<session::TGlobal_Library> aliasLog_;
    std::unique_ptr<TFMXRecursosAPI> FRecursoAPI_;
    std::vector<std::string> segredos_;
};

// The failure text of an operation stopped by TFMXEcoTrace::PrazoTotalMs; " (N ms)" follows.
inline constexpr const char* kTextoPrazoEsgotado = "Tempo total da integração EcoTrace esgotado";

// The texts of the error a failed request raises, for callers that catch it.
class EcoTraceErro : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace integration
