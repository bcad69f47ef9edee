// The operations of the EcoTrace client: their catalogue (which resource, which payload,
// how many attempts, what is logged when something goes wrong) and the routine that runs
// a row of it.
#include "integration/ecotrace_operacoes.h"

#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "db/query.h"
#include "integration/ecotrace.h"
#include "integration/json_text.h"

namespace integration {

namespace {

// The failurePrefix of the EscalaAbate row, the only row in the catalogue that sets one.
const char* const kPrefixoEscala =
    "Não foi possível fechar a Escala de Abate porque houve falha na comunicação! Por favor, contacte o Setor de TI!";

using R = TFMXRecursosAPI;
using O = PayloadSource;
using M = TMetodoHTTP;

// One row per TIntegracao.
const EcoTraceOperation kOperations[] = {
    // kind, resource, method, secondService, source, payloadMap, logName,
    //   logsPayloadErrors, raisesLastError, successMessage, failurePrefix
    {TIntegracao::Correlacionamento, &R::EnviaCorrelacionamentoAbate, M::POST, false, O::CurrentRecord,
     &MapaCorrelacionamentoAbate, "EnviaCorrelacionamentoAbateMETODO", true, true, nullptr, nullptr},
    {TIntegracao::ClassificacaoAbate, &R::EnviaClassificacaoAbate, M::POST, false, O::FromCurrentToEnd,
     &MapaClassificacaoAbate, "EnviaClassificacaoAbateMETODO", false, false, nullptr, nullptr},
    {TIntegracao::CodigoDeBarra, &R::SolicitaCodigoBarras, M::GET, false, O::EachRecordFromFirst, &MapaCodigoBarras,
     "SolicitaCodigoBarrasMETODO", false, false, "Código Solicitado com Sucesso", nullptr},
    {TIntegracao::PesoResgate, &R::AtualizaPesoResgate, M::POST, false, O::CurrentRecord, &MapaAtualizaPesoResgate,
     "AtualizaPesoResgateMETODO", false, false, nullptr, nullptr},
    {TIntegracao::EscalaAbate, &R::EscalaAbate, M::POST, false, O::AllRecordsWithNotas, &MapaEscalaAbate,
     "EscalaAbateEcotraceMETODO", false, false, nullptr, kPrefixoEscala},
    {TIntegracao::CancelaPeso, &R::CancelaPeso, M::POST, false, O::LastRecord, &MapaCancelaPeso,
     "CancelaPesoMETODO", false, false, nullptr, nullptr},
    {TIntegracao::CancelaPesoMorto, &R::CancelaPesoMorto, M::POST, false, O::Nothing, nullptr, nullptr, false, false,
     nullptr, nullptr},
    {TIntegracao::AtualizaPeso, &R::AtualizaPeso, M::POST, false, O::CurrentRecord, &MapaAtualizaPeso,
     "AtualizaPesoMETODO", false, false, nullptr, nullptr},
    {TIntegracao::ConsultaSequencialIA, &R::ConsultaSequencialIA, M::GET, true, O::QueryString, nullptr, nullptr, false,
     false, nullptr, nullptr},
};
// The count must follow the enum, so a new TIntegracao needs a row here. ecoTraceOperation finds
// rows by kind, so the position of a row does not matter.
static_assert(std::size(kOperations) == static_cast<size_t>(TIntegracao::ConsultaSequencialIA) + 1,
              "one row per TIntegracao");

// The correlation's failure texts carry "success" as the string "false".
std::string sucessoComoTexto(const std::string& retornoErro) {
    // Expects MontaRetornoErro's text, which ends in `false}`. It cuts those six characters and
    // closes with a quoted false, so `..."success":false}` becomes `..."success":"false"}`.
    return retornoErro.substr(0, retornoErro.size() - 6) + "\"false\"}";
}

// The log's "sent" text when a payload could not be made; the matching reply text follows.
std::string textoFalhaGeracao(const std::string& nomeLog) { return "Problema com a geração do JSON em " + nomeLog; }
std::string mensagemFalhaGeracao(const std::string& nomeLog) { return "Não foi possível gerar o JSON em " + nomeLog + "."; }

// Keeps letters, digits and `-._~:/` as they are and writes every other byte as %XX in uppercase
// hex. A space becomes %20 and `&` becomes %26, so a value cannot split the query into extra
// parameters.
std::string percentEncoded(const std::string& v) {
    std::string out;
    for (char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || ch == '-' || ch == '.' ||
            ch == '_' || ch == '~' || ch == ':' || ch == '/') {
            out += ch;
        } else {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            // High nibble, then low nibble. For `&` (0x26), c>>4 is 2 and c&15 is 6, which gives
            // "%26".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A member's text for the query string: a null reads as the word null.
std::string queryMemberText(const nlohmann::json& obj, const char* name) {
    // A missing member raises. A JSON null becomes the four letters null, so the query carries
    // `name=null` and the parameter is never dropped.
    const auto it = obj.find(name);
    if (it == obj.end()) throw std::runtime_error(std::string("Membro \"") + name + "\" não encontrado no JSON");
    if (it->is_null()) return "null";
    return jsonMemberText(*it);
}

// Same lookup as queryMemberText, without the null case. A missing member raises with the reply's
// wording.
std::string requiredMemberText(const nlohmann::json& obj, const char* name) {
    const auto it = obj.find(name);
    if (it == obj.end()) throw std::runtime_error(std::string("Membro \"") + name + "\" não encontrado na resposta");
    return jsonMemberText(*it);
}

}  // namespace

// A linear search over the nine rows; each public operation calls it once.
const EcoTraceOperation& ecoTraceOperation(TIntegracao kind) {
    for (const auto& op : kOperations)
        if (op.kind == kind) return op;
    // Unreachable: the table has a row per enumerator (its count is checked when it compiles,
    // and every operation's tests run its row).
    throw std::logic_error("operação EcoTrace sem linha no catálogo");
}

// Logs a payload that could not be made, without sending anything. successComoTexto picks the
// correlation's form, where "success" is the string "false".
void TFMXEcoTrace::logFalhaGeracao(const std::string& nomeLog, bool successComoTexto) {
    const std::string retorno = MontaRetornoErro(mensagemFalhaGeracao(nomeLog));
    GravaLogEcoTrace(textoFalhaGeracao(nomeLog), successComoTexto ? sucessoComoTexto(retorno) : retorno);
}

// Records the operation and its resource path, then sends through the executor of the row's
// service. Only the REST executor takes op.method; callers set FMetodo_ before they get here. The
// executors' bool is ignored, because a failed request raises and the exception reaches the
// caller.
std::string TFMXEcoTrace::dispatch(const EcoTraceOperation& op, const std::string& token, const std::string& payload) {
    FIntegracao_ = op.kind;
    FServico_ = (recursos().*op.resource)();
    std::string reply;
    if (op.secondService)
        ExecutaRequisicaoREST(TTipoToken::Bearer, op.method, token, payload, reply);
    else
        ExecutaRequisicao(TTipoToken::AccessToken, token, payload, reply);
    return reply;
}

std::optional<std::string> TFMXEcoTrace::runAttempts(const EcoTraceOperation& op, const std::string& payload) {
    std::string ultimoErro;
    // Clears prazoFinal_ on every way out, the raise below included. This keeps the deadline from
    // bounding later requests that have no cycle, such as the barcode loop or CancelaPesoMorto.
    struct FimDoPrazo {
        std::optional<db::Clock::Monotonic>& prazo;
        ~FimDoPrazo() { prazo.reset(); }
    } fimDoPrazo{prazoFinal_};
    // With PrazoTotalMs = 5000, the deadline is now + 5 s, shared by the tokens and requests of
    // all three attempts. With 0, prazoFinal_ stays empty and nothing is bounded.
    if (PrazoTotalMs > 0) prazoFinal_ = db::clock().monotonic() + std::chrono::milliseconds(PrazoTotalMs);
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        // An attempt that could not end in time is not started.
        if (tentativa > 0 && prazoEsgotado()) break;
        // Covers the token request and the dispatch. GravaLogEcoTrace never raises, so logging a
        // failure cannot end the cycle early.
        try {
            // No token is kept: each attempt starts with a fresh one.
            const std::string token =
                op.secondService ? AutenticacaoExceptionEcoTraceMETODO_IA() : AutenticacaoExceptionEcoTraceMETODO();
            std::string reply = dispatch(op, token, payload);
            // A reply that was cut still came with a success status: the data is taken, and
            // sending it again would record it twice.
            GravaLogEcoTrace(payload, respostaCortada_ ? retornoCortado() : reply);
            // The caller gets the reply as received, even when it was cut; only the log record
            // shows the cut text.
            return reply;
        } catch (const std::exception& e) {
            // Goes through ocultaSegredos before it is logged or raised again. At least one
            // attempt has always failed by the time the loop ends, so this is set whenever the
            // throw below runs.
            ultimoErro = ocultaSegredos(e.what());
            GravaLogEcoTrace(payload, MontaRetornoErro(ultimoErro));
        }
    }
    // Only the Correlacionamento row sets raisesLastError; every other row turns three failures
    // into an empty result.
    if (op.raisesLastError) throw EcoTraceErro(ultimoErro);
    return std::nullopt;
}

// The discarded call is the resource lookup, which raises when the catalogue lacks the resource.
// With seq "12", lote "3", lado "1", the query ends
// `&in_nr_sequencial=12&in_nr_lote_abate=3&in_nr_lado=1` and SeqCodBarras becomes "Sequência: 12".
std::string TFMXEcoTrace::MontaParametrosCodigoBarras(const std::string& payload) {
    recursos().SolicitaCodigoBarras();
    const auto obj = parseJsonObject(payload);
    if (!obj) throw std::runtime_error("Erro ao ler JSON: o texto não é um objeto JSON");
    const std::string data = queryMemberText(*obj, "in_dt_abate");
    const std::string seq = queryMemberText(*obj, "in_nr_sequencial");
    const std::string lote = queryMemberText(*obj, "in_nr_lote_abate");
    const std::string lado = queryMemberText(*obj, "in_nr_lado");
    SeqCodBarras = "Sequência: " + seq;
    LoteCodBarras = " Lote: " + lote;
    BandaCodBarras = " Banda: " + lado;
    return "in_dt_abate=" + percentEncoded(data) + "&in_nr_sequencial=" + percentEncoded(seq) +
           "&in_nr_lote_abate=" + percentEncoded(lote) + "&in_nr_lado=" + percentEncoded(lado);
}

// Reads the record the service issued and inserts it for the carcass. A missing member, a bad date
// or a database error raises to requestBarcodes, which then logs it and makes no further request
// for that record.
void TFMXEcoTrace::GravaCodigoBarras(const std::string& retorno, int32_t idCarcacaPesagem) {
    const auto obj = parseJsonObject(retorno);
    if (!obj) throw std::runtime_error("Erro ao ler JSON: a resposta não é um objeto JSON");
    const auto msg = obj->find("msg");
    if (msg == obj->end()) throw std::runtime_error("Membro \"msg\" não encontrado na resposta");
    std::optional<nlohmann::json> registro;
    // "msg" may hold the record itself or a string holding the record's JSON; both are accepted.
    if (msg->is_object()) registro = *msg;
    else if (msg->is_string()) registro = parseJsonObject(msg->get<std::string>());
    if (!registro) throw std::runtime_error("Erro ao ler JSON: o membro \"msg\" não contém um registro");
    const nlohmann::json& r = *registro;

    const std::string codigo = requiredMemberText(r, "cod_barra");
    // "yyyy-mm-ddThh..." to "dd/mm/yyyy".
    std::string dt = requiredMemberText(r, "dt_abate");
    dt = dt.substr(0, dt.find('T'));
    for (char& ch : dt)
        if (ch == '-') ch = '/';
    // A piece that starts past the end is empty. A date text shorter than expected therefore gives
    // something like "//", and the check below raises if fromDateText returns nothing for it.
    auto part = [&](size_t from, size_t len) { return from < dt.size() ? dt.substr(from, len) : std::string(); };
    const std::string dataAbate = part(8, 2) + "/" + part(5, 2) + "/" + part(0, 4);
    const auto data = db::DateTime::fromDateText(dataAbate);
    if (!data) throw std::runtime_error("Data de abate inválida na resposta: " + dataAbate);
    const std::string sequencial = requiredMemberText(r, "nr_sequencial");
    const std::string lote = requiredMemberText(r, "nr_lote_abate");
    const std::string selo = requiredMemberText(r, "tipo_selo");
    const std::string pesoVivo = requiredMemberText(r, "pesoVivo");
    // Optional, unlike the other members. When it is missing, the column gets 0.0 as a number;
    // when present, it gets the member's text.
    const auto pesoCarcaca = r.find("pesoCarcaca");
    const std::string pesoPagadoria = requiredMemberText(r, "pesoPagadoria");
    const std::string lado = requiredMemberText(r, "nr_lado");

    db::Connection* c = conexaoLog();
    if (!c) throw EcoTraceErro("Cliente EcoTrace sem ligação com o banco de dados");
    db::Query q(*c,
                "BEGIN\n"
                "INSERT INTO VALTO_PEC.CARCACA_PESAGEM_ECOTRACE(ID_CARCACA_PESAGEM, CODIGO_BARRA, DATA_ABATE, "
                "SEQUENCIAL, NUMERO_LOTE_ABATE, TIPO_SELO,PESO_VIVO, PESO_CARCACA, PESO_PAGADORIA, NUMERO_LADO) "
                "VALUES (:ID_CARCACA_PESAGEM, :CODIGO_BARRA, :DATA_ABATE, :SEQUENCIAL, :NUMERO_LOTE_ABATE, "
                ":TIPO_SELO,:PESO_VIVO, :PESO_CARCACA, :PESO_PAGADORIA, :NUMERO_LADO);\n"
                "END;");
    q.bindInt("ID_CARCACA_PESAGEM", idCarcacaPesagem);
    q.bindText("CODIGO_BARRA", codigo);
    q.bindDate("DATA_ABATE", *data);
    q.bindText("SEQUENCIAL", sequencial);
    q.bindText("NUMERO_LOTE_ABATE", lote);
    q.bindText("TIPO_SELO", selo);
    q.bindText("PESO_VIVO", pesoVivo);
    if (pesoCarcaca == r.end()) q.bindDouble("PESO_CARCACA", 0.0);
    else q.bindText("PESO_CARCACA", jsonMemberText(*pesoCarcaca));
    q.bindText("PESO_PAGADORIA", pesoPagadoria);
    q.bindText("NUMERO_LADO", lado);
    q.exec();
}

// Walks every record from the first, whatever the cursor was, and returns true when at least one
// code was stored.
bool TFMXEcoTrace::requestBarcodes(const EcoTraceOperation& op, TDataSet* ADataSet) {
    if (!ADataSet) return false;
    bool algum = false;
    try {
        for (ADataSet->first(); !ADataSet->eof(); ADataSet->next()) {
            const std::string payload = GeraJSONRegistro(ADataSet, op.payloadMap(), "", false);
            if (payload.empty()) {
                logFalhaGeracao(op.logName, false);
                continue;
            }
            // Each request makes the service issue a code: what storing it needs is checked
            // before the first one, so that no code is issued only to be lost.
            const int idx = ADataSet->fieldIndex("ID_CARCACA_PESAGEM");
            // Any raise from here to the end of the loop reaches the outer catch. That stops the
            // walk: later records get no request, while the codes already stored still count.
            if (idx < 0) throw std::runtime_error("Campo 'ID_CARCACA_PESAGEM' não encontrado");
            const db::Value carcaca = ADataSet->value(idx);
            if (carcaca.isEmpty()) throw std::runtime_error("Campo 'ID_CARCACA_PESAGEM' sem valor");
            const int32_t idCarcaca = carcaca.toInt32();
            if (!conexaoLog()) throw EcoTraceErro("Cliente EcoTrace sem ligação com o banco de dados");
            // Up to three attempts per record, with no PrazoTotalMs bound; runAttempts is not used
            // here.
            for (int tentativa = 0; tentativa < 3; ++tentativa) {
                std::string query;
                std::string reply;
                bool respondeu = false;
                try {
                    const std::string token = AutenticacaoExceptionEcoTraceMETODO();
                    FMetodo_ = op.method;
                    query = MontaParametrosCodigoBarras(payload);
                    reply = dispatch(op, token, query);
                    // From here on the service has issued a code, so no attempt after a failure
                    // may follow.
                    respondeu = true;
                    if (respostaCortada_) {
                        // The code was issued but its record cannot be read from a cut
                        // reply; asking again would issue another one.
                        GravaLogEcoTrace(query, retornoCortado());
                        break;
                    }
                    GravaCodigoBarras(reply, idCarcaca);
                    query = MontaParametrosCodigoBarras(payload);
                    GravaLogEcoTrace(query, reply);
                    algum = true;
                    break;
                } catch (const std::exception& e) {
                    // With no reply yet, the log's sent text is the query. If the token request
                    // failed first, the query is still empty, and so is that text.
                    GravaLogEcoTrace(respondeu ? reply : query, MontaRetornoErro(ocultaSegredos(e.what())));
                    // The code arrived and is in the log now; asking again would issue
                    // another one for the same carcass.
                    if (respondeu) break;
                }
            }
        }
    } catch (const std::exception& e) {
        // The outer catch logs under a fixed text and still returns what was stored before the
        // error.
        GravaLogEcoTrace("Ocorreu uma exceção na rotina de \"SolicitaCodigoBarrasEcotraceMETODO\". ",
                         MontaRetornoErro(ocultaSegredos(e.what())));
    }
    return algum;
}

// Runs one row of the catalogue: looks up its resource, makes its payload from the
// records (or the query text) its origin names, sends it through the attempt cycle (or
// the barcode loop) and returns whether a request got through. A payload that cannot be
// made is logged and gives false; the resource lookup's and the payload's errors pass to
// the caller unless the row says they are logged.
bool TFMXEcoTrace::runOperation(const EcoTraceOperation& op, TDataSet* registros, TDataSet* notas,
                                   const std::string& query, std::string* retorno) {
    FIntegracao_ = op.kind;
    switch (op.source) {
        case PayloadSource::CurrentRecord:
        case PayloadSource::LastRecord: {
            std::string payload;
            try {
                (recursos().*op.resource)();
                FMetodo_ = op.method;
                // The cursor is left on the last record; the caller sees that move.
                if (op.source == PayloadSource::LastRecord && registros) registros->last();
                payload = GeraJSONRegistro(registros, op.payloadMap(), "", false);
                if (payload.empty()) {
                    // Only the Correlacionamento row logs with "success" as text. The others use
                    // the plain error form.
                    logFalhaGeracao(op.logName, op.logsPayloadErrors);
                    return false;
                }
            } catch (const std::exception& e) {
                // Rows without logsPayloadErrors pass lookup and payload errors to the caller;
                // Correlacionamento logs them and returns false.
                if (!op.logsPayloadErrors) throw;
                GravaLogEcoTrace(textoFalhaGeracao(op.logName),
                                 sucessoComoTexto(MontaRetornoErro(ocultaSegredos(e.what()))));
                return false;
            }
            // For Correlacionamento, three failures raise rather than giving false.
            return runAttempts(op, payload).has_value();
        }
        case PayloadSource::FromCurrentToEnd: {
            (recursos().*op.resource)();
            FMetodo_ = op.method;
            if (!registros) return false;
            bool algum = false;
            for (; !registros->eof(); registros->next()) {
                const std::string payload = GeraJSONRegistro(registros, op.payloadMap(), "", false);
                // An empty array counts as a payload that could not be made; that record is logged
                // and skipped.
                if (payload.empty() || payload == "[]") {
                    (recursos().*op.resource)();
                    logFalhaGeracao(op.logName, false);
                    continue;
                }
                // Each record runs its own cycle, so PrazoTotalMs bounds each record, not the
                // walk.
                if (runAttempts(op, payload)) algum = true;
            }
            return algum;
        }
        case PayloadSource::AllRecordsWithNotas: {
            (recursos().*op.resource)();
            FMetodo_ = op.method;
            std::string objetos;
            int lotes = 0;
            if (registros) {
                for (registros->first(); !registros->eof(); registros->next()) {
                    // The invoice list is made again for each lot, so every lot carries all
                    // records of notas.
                    const std::string listaNotas = GeraJSONLista(notas, MapaNotasFiscais());
                    // The post-increment puts a comma before every lot but the first; two lots
                    // give "{...},{...}".
                    if (lotes++) objetos += ",";
                    objetos += GeraJSONRegistro(registros, op.payloadMap(), listaNotas, true);
                }
            }
            // No dataset, or one with no records, is logged as a payload failure and nothing is
            // sent.
            if (lotes == 0) {
                logFalhaGeracao(op.logName, false);
                return false;
            }
            // The schedule goes with its characters written out, not escaped.
            const std::string payload = "[" + writeOutJsonEscapes(objetos) + "]";
            return runAttempts(op, payload).has_value();
        }
        case PayloadSource::EachRecordFromFirst:
            return requestBarcodes(op, registros);
        case PayloadSource::Nothing: {
            (recursos().*op.resource)();
            FMetodo_ = op.method;
            // A single token request, with no deadline and no cycle. A failed dispatch raises to
            // the caller, and a success writes no log record.
            const std::string token = AutenticacaoEcoTraceMETODO();
            if (!token.empty()) {
                dispatch(op, token, "");
                return true;
            }
            // MSGRetorno is written as the reply of this log record.
            GravaLogEcoTrace("Problema com a geração do Token", MSGRetorno);
            return false;
        }
        case PayloadSource::QueryString: {
            (recursos().*op.resource)();
            // Cleared first, so a false result leaves the caller's text empty.
            if (retorno) retorno->clear();
            FMetodo_ = op.method;
            // The query text is the payload, so it is also the sent text of each log record.
            auto reply = runAttempts(op, query);
            if (!reply) return false;
            if (retorno) *retorno = *reply;
            return true;
        }
    }
    // Reached only with a source outside the enum.
    return false;
}

// Each public operation is one catalogue lookup plus runOperation; what it returns and raises
// follows its row.
bool TFMXEcoTrace::EnviaCorrelacionamentoAbateEcotraceMETODO(TDataSet* ADataSet) {
    return runOperation(ecoTraceOperation(TIntegracao::Correlacionamento), ADataSet);
}

bool TFMXEcoTrace::EnviaClassificaoAbateEcotraceMETODO(TDataSet* ADataSet) {
    return runOperation(ecoTraceOperation(TIntegracao::ClassificacaoAbate), ADataSet);
}

bool TFMXEcoTrace::SolicitaCodigoBarrasEcotraceMETODO(TDataSet* ADataSet) {
    return runOperation(ecoTraceOperation(TIntegracao::CodigoDeBarra), ADataSet);
}

bool TFMXEcoTrace::EscalaAbateEcotraceMETODO(TDataSet* ADataSet, TDataSet* ANotaFiscalDS) {
    return runOperation(ecoTraceOperation(TIntegracao::EscalaAbate), ADataSet, ANotaFiscalDS);
}

bool TFMXEcoTrace::CancelaPesoEcotraceMETODO(TDataSet* ADataSet) {
    return runOperation(ecoTraceOperation(TIntegracao::CancelaPeso), ADataSet);
}

bool TFMXEcoTrace::AtualizaPesoResgateEcotraceMETODO(TDataSet* ADataSet) {
    return runOperation(ecoTraceOperation(TIntegracao::PesoResgate), ADataSet);
}

bool TFMXEcoTrace::AtualizaPesoEcotraceMETODO(TDataSet* ADataSet) {
    return runOperation(ecoTraceOperation(TIntegracao::AtualizaPeso), ADataSet);
}

bool TFMXEcoTrace::CancelaPesoMortoEcotraceMETODO() {
    // The row's source is Nothing, so no dataset is read.
    return runOperation(ecoTraceOperation(TIntegracao::CancelaPesoMorto), nullptr);
}

bool TFMXEcoTrace::ConsultaSequencialMETODO_IA(db::DateTime ADataAbate, const std::string& ASequencia, int32_t ABanda,
                                               std::string& ARetorno) {
    // Only the sequence is percent-encoded. The side goes as a decimal number, and the date goes
    // as textoDataJSON writes it. For "A 1" and side 2, the query starts
    // "sequenceNr=A%201&sideNr=2".
    const std::string query = "sequenceNr=" + percentEncoded(ASequencia) + "&sideNr=" + std::to_string(ABanda) +
                              "&slaughterDt=" + textoDataJSON(ADataAbate);
    return runOperation(ecoTraceOperation(TIntegracao::ConsultaSequencialIA), nullptr, nullptr, query, &ARetorno);
}

}  // namespace integration
