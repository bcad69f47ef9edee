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

const char* const kPrefixoEscala =
    "Não foi possível fechar a Escala de Abate porque houve falha na comunicação! Por favor, contacte o Setor de TI!";

using R = TFMXRecursosAPI;
using O = OrigemEnvio;
constexpr auto POST = TMetodoHTTP::mtPOST;
constexpr auto GET = TMetodoHTTP::mtGET;

// One row per TIntegracao.
const OperacaoEcoTrace kOperacoes[] = {
    // integracao, recurso, metodo, servicoIA, origem, mapa, nomeLog,
    //   registraErroDeGeracao, repassaErro, mensagemDeSucesso, prefixoDeFalha
    {TIntegracao::tiCorrelacionamento, &R::EnviaCorrelacionamentoAbate, POST, false, O::RegistroAtual,
     &MapaCorrelacionamentoAbate, "EnviaCorrelacionamentoAbateMETODO", true, true, nullptr, nullptr},
    {TIntegracao::tiClassificacaoAbate, &R::EnviaClassificacaoAbate, POST, false, O::DoAtualAoFim,
     &MapaClassificacaoAbate, "EnviaClassificacaoAbateMETODO", false, false, nullptr, nullptr},
    {TIntegracao::tiCodigoDeBarra, &R::SolicitaCodigoBarras, GET, false, O::CadaRegistro, &MapaCodigoBarras,
     "SolicitaCodigoBarrasMETODO", false, false, "Código Solicitado com Sucesso", nullptr},
    {TIntegracao::tiPesoResgate, &R::AtualizaPesoResgate, POST, false, O::RegistroAtual, &MapaAtualizaPesoResgate,
     "AtualizaPesoResgateMETODO", false, false, nullptr, nullptr},
    {TIntegracao::tiEscalaAbate, &R::EscalaAbate, POST, false, O::LoteComNotas, &MapaEscalaAbate,
     "EscalaAbateEcotraceMETODO", false, false, nullptr, kPrefixoEscala},
    {TIntegracao::tiCancelaPeso, &R::CancelaPeso, POST, false, O::UltimoRegistro, &MapaCancelaPeso,
     "CancelaPesoMETODO", false, false, nullptr, nullptr},
    {TIntegracao::tiCancelaPesoMorto, &R::CancelaPesoMorto, POST, false, O::Nenhuma, nullptr, nullptr, false, false,
     nullptr, nullptr},
    {TIntegracao::tiAtualizaPeso, &R::AtualizaPeso, POST, false, O::RegistroAtual, &MapaAtualizaPeso,
     "AtualizaPesoMETODO", false, false, nullptr, nullptr},
    {TIntegracao::tiConsultaSequencialIA, &R::ConsultaSequencialIA, GET, true, O::Consulta, nullptr, nullptr, false,
     false, nullptr, nullptr},
};
static_assert(std::size(kOperacoes) == static_cast<size_t>(TIntegracao::tiConsultaSequencialIA) + 1,
              "one row per TIntegracao");

// The correlation's failure texts carry "success" as the string "false".
std::string sucessoComoTexto(const std::string& retornoErro) {
    return retornoErro.substr(0, retornoErro.size() - 6) + "\"false\"}";
}

std::string textoFalhaGeracao(const std::string& nomeLog) { return "Problema com a geração do JSON em " + nomeLog; }
std::string mensagemFalhaGeracao(const std::string& nomeLog) { return "Não foi possível gerar o JSON em " + nomeLog + "."; }

std::string valorQuery(const std::string& v) {
    std::string out;
    for (char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || ch == '-' || ch == '.' ||
            ch == '_' || ch == '~' || ch == ':' || ch == '/') {
            out += ch;
        } else {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A member's text for the query string: a null reads as the word null.
std::string valorMembro(const nlohmann::json& obj, const char* name) {
    const auto it = obj.find(name);
    if (it == obj.end()) throw std::runtime_error(std::string("Membro \"") + name + "\" não encontrado no JSON");
    if (it->is_null()) return "null";
    return jsonMemberText(*it);
}

std::string membroObrigatorio(const nlohmann::json& obj, const char* name) {
    const auto it = obj.find(name);
    if (it == obj.end()) throw std::runtime_error(std::string("Membro \"") + name + "\" não encontrado na resposta");
    return jsonMemberText(*it);
}

}  // namespace

const OperacaoEcoTrace& operacaoEcoTrace(TIntegracao integracao) {
    for (const auto& op : kOperacoes)
        if (op.integracao == integracao) return op;
    // Unreachable: the table has a row per enumerator (its count is checked when it compiles,
    // and every operation's tests run its row).
    throw std::logic_error("operação EcoTrace sem linha no catálogo");
}

void TFMXEcoTrace::logFalhaGeracao(const std::string& nomeLog, bool successComoTexto) {
    const std::string retorno = MontaRetornoErro(mensagemFalhaGeracao(nomeLog));
    GravaLogEcoTrace(textoFalhaGeracao(nomeLog), successComoTexto ? sucessoComoTexto(retorno) : retorno);
}

std::string TFMXEcoTrace::despacha(const OperacaoEcoTrace& op, const std::string& token, const std::string& payload) {
    FIntegracao_ = op.integracao;
    FServico_ = (recursos().*op.recurso)();
    std::string reply;
    if (op.servicoIA)
        ExecutaRequisicaoREST(TTipoToken::ttBearer, op.metodo, token, payload, reply);
    else
        ExecutaRequisicao(TTipoToken::ttAccessToken, token, payload, reply);
    return reply;
}

std::optional<std::string> TFMXEcoTrace::cicloTentativas(const OperacaoEcoTrace& op, const std::string& payload) {
    std::string ultimoErro;
    struct FimDoPrazo {
        std::optional<db::Clock::Monotonic>& prazo;
        ~FimDoPrazo() { prazo.reset(); }
    } fimDoPrazo{prazoFinal_};
    if (PrazoTotalMs > 0) prazoFinal_ = db::clock().monotonic() + std::chrono::milliseconds(PrazoTotalMs);
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        // An attempt that could not end in time is not started.
        if (tentativa > 0 && prazoEsgotado()) break;
        try {
            // No token is kept: each attempt starts with a fresh one.
            const std::string token =
                op.servicoIA ? AutenticacaoExceptionEcoTraceMETODO_IA() : AutenticacaoExceptionEcoTraceMETODO();
            std::string reply = despacha(op, token, payload);
            // A reply that was cut still came with a success status: the data is taken, and
            // sending it again would record it twice.
            GravaLogEcoTrace(payload, respostaCortada_ ? retornoCortado() : reply);
            return reply;
        } catch (const std::exception& e) {
            ultimoErro = ocultaSegredos(e.what());
            GravaLogEcoTrace(payload, MontaRetornoErro(ultimoErro));
        }
    }
    if (op.repassaErro) throw EcoTraceErro(ultimoErro);
    return std::nullopt;
}

std::string TFMXEcoTrace::MontaParametrosCodigoBarras(const std::string& payload) {
    recursos().SolicitaCodigoBarras();
    const auto obj = parseJsonObject(payload);
    if (!obj) throw std::runtime_error("Erro ao ler JSON: o texto não é um objeto JSON");
    const std::string data = valorMembro(*obj, "in_dt_abate");
    const std::string seq = valorMembro(*obj, "in_nr_sequencial");
    const std::string lote = valorMembro(*obj, "in_nr_lote_abate");
    const std::string lado = valorMembro(*obj, "in_nr_lado");
    SeqCodBarras = "Sequência: " + seq;
    LoteCodBarras = " Lote: " + lote;
    BandaCodBarras = " Banda: " + lado;
    return "in_dt_abate=" + valorQuery(data) + "&in_nr_sequencial=" + valorQuery(seq) +
           "&in_nr_lote_abate=" + valorQuery(lote) + "&in_nr_lado=" + valorQuery(lado);
}

void TFMXEcoTrace::GravaCodigoBarras(const std::string& retorno, int32_t idCarcacaPesagem) {
    const auto obj = parseJsonObject(retorno);
    if (!obj) throw std::runtime_error("Erro ao ler JSON: a resposta não é um objeto JSON");
    const auto msg = obj->find("msg");
    if (msg == obj->end()) throw std::runtime_error("Membro \"msg\" não encontrado na resposta");
    std::optional<nlohmann::json> registro;
    if (msg->is_object()) registro = *msg;
    else if (msg->is_string()) registro = parseJsonObject(msg->get<std::string>());
    if (!registro) throw std::runtime_error("Erro ao ler JSON: o membro \"msg\" não contém um registro");
    const nlohmann::json& r = *registro;

    const std::string codigo = membroObrigatorio(r, "cod_barra");
    // "yyyy-mm-ddThh..." to "dd/mm/yyyy".
    std::string dt = membroObrigatorio(r, "dt_abate");
    dt = dt.substr(0, dt.find('T'));
    for (char& ch : dt)
        if (ch == '-') ch = '/';
    auto part = [&](size_t from, size_t len) { return from < dt.size() ? dt.substr(from, len) : std::string(); };
    const std::string dataAbate = part(8, 2) + "/" + part(5, 2) + "/" + part(0, 4);
    const auto data = db::DateTime::fromDateText(dataAbate);
    if (!data) throw std::runtime_error("Data de abate inválida na resposta: " + dataAbate);
    const std::string sequencial = membroObrigatorio(r, "nr_sequencial");
    const std::string lote = membroObrigatorio(r, "nr_lote_abate");
    const std::string selo = membroObrigatorio(r, "tipo_selo");
    const std::string pesoVivo = membroObrigatorio(r, "pesoVivo");
    const auto pesoCarcaca = r.find("pesoCarcaca");
    const std::string pesoPagadoria = membroObrigatorio(r, "pesoPagadoria");
    const std::string lado = membroObrigatorio(r, "nr_lado");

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

bool TFMXEcoTrace::solicitaCodigos(const OperacaoEcoTrace& op, TDataSet* ADataSet) {
    if (!ADataSet) return false;
    bool algum = false;
    try {
        for (ADataSet->first(); !ADataSet->eof(); ADataSet->next()) {
            const std::string payload = GeraJSONRegistro(ADataSet, op.mapa(), "", false);
            if (payload.empty()) {
                logFalhaGeracao(op.nomeLog, false);
                continue;
            }
            // Each request makes the service issue a code: what storing it needs is checked
            // before the first one, so that no code is issued only to be lost.
            const int idx = ADataSet->fieldIndex("ID_CARCACA_PESAGEM");
            if (idx < 0) throw std::runtime_error("Campo 'ID_CARCACA_PESAGEM' não encontrado");
            const db::Value carcaca = ADataSet->value(idx);
            if (carcaca.isEmpty()) throw std::runtime_error("Campo 'ID_CARCACA_PESAGEM' sem valor");
            const int32_t idCarcaca = carcaca.toInt32();
            if (!conexaoLog()) throw EcoTraceErro("Cliente EcoTrace sem ligação com o banco de dados");
            for (int tentativa = 0; tentativa < 3; ++tentativa) {
                std::string query;
                std::string reply;
                bool respondeu = false;
                try {
                    const std::string token = AutenticacaoExceptionEcoTraceMETODO();
                    FMetodo_ = op.metodo;
                    query = MontaParametrosCodigoBarras(payload);
                    reply = despacha(op, token, query);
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
                    GravaLogEcoTrace(respondeu ? reply : query, MontaRetornoErro(ocultaSegredos(e.what())));
                    // The code arrived and is in the log now; asking again would issue
                    // another one for the same carcass.
                    if (respondeu) break;
                }
            }
        }
    } catch (const std::exception& e) {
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
bool TFMXEcoTrace::executaOperacao(const OperacaoEcoTrace& op, TDataSet* registros, TDataSet* notas,
                                   const std::string& consulta, std::string* retorno) {
    FIntegracao_ = op.integracao;
    switch (op.origem) {
        case OrigemEnvio::RegistroAtual:
        case OrigemEnvio::UltimoRegistro: {
            std::string payload;
            try {
                (recursos().*op.recurso)();
                FMetodo_ = op.metodo;
                if (op.origem == OrigemEnvio::UltimoRegistro && registros) registros->last();
                payload = GeraJSONRegistro(registros, op.mapa(), "", false);
                if (payload.empty()) {
                    logFalhaGeracao(op.nomeLog, op.registraErroDeGeracao);
                    return false;
                }
            } catch (const std::exception& e) {
                if (!op.registraErroDeGeracao) throw;
                GravaLogEcoTrace(textoFalhaGeracao(op.nomeLog),
                                 sucessoComoTexto(MontaRetornoErro(ocultaSegredos(e.what()))));
                return false;
            }
            return cicloTentativas(op, payload).has_value();
        }
        case OrigemEnvio::DoAtualAoFim: {
            (recursos().*op.recurso)();
            FMetodo_ = op.metodo;
            if (!registros) return false;
            bool algum = false;
            for (; !registros->eof(); registros->next()) {
                const std::string payload = GeraJSONRegistro(registros, op.mapa(), "", false);
                if (payload.empty() || payload == "[]") {
                    (recursos().*op.recurso)();
                    logFalhaGeracao(op.nomeLog, false);
                    continue;
                }
                if (cicloTentativas(op, payload)) algum = true;
            }
            return algum;
        }
        case OrigemEnvio::LoteComNotas: {
            (recursos().*op.recurso)();
            FMetodo_ = op.metodo;
            std::string objetos;
            int lotes = 0;
            if (registros) {
                for (registros->first(); !registros->eof(); registros->next()) {
                    const std::string listaNotas = GeraJSONLista(notas, MapaNotasFiscais());
                    if (lotes++) objetos += ",";
                    objetos += GeraJSONRegistro(registros, op.mapa(), listaNotas, true);
                }
            }
            if (lotes == 0) {
                logFalhaGeracao(op.nomeLog, false);
                return false;
            }
            // The schedule goes with its characters written out, not escaped.
            const std::string payload = "[" + writeOutJsonEscapes(objetos) + "]";
            return cicloTentativas(op, payload).has_value();
        }
        case OrigemEnvio::CadaRegistro:
            return solicitaCodigos(op, registros);
        case OrigemEnvio::Nenhuma: {
            (recursos().*op.recurso)();
            FMetodo_ = op.metodo;
            const std::string token = AutenticacaoEcoTraceMETODO();
            if (!token.empty()) {
                despacha(op, token, "");
                return true;
            }
            GravaLogEcoTrace("Problema com a geração do Token", MSGRetorno);
            return false;
        }
        case OrigemEnvio::Consulta: {
            (recursos().*op.recurso)();
            if (retorno) retorno->clear();
            FMetodo_ = op.metodo;
            auto reply = cicloTentativas(op, consulta);
            if (!reply) return false;
            if (retorno) *retorno = *reply;
            return true;
        }
    }
    return false;
}

bool TFMXEcoTrace::EnviaCorrelacionamentoAbateEcotraceMETODO(TDataSet* ADataSet) {
    return executaOperacao(operacaoEcoTrace(TIntegracao::tiCorrelacionamento), ADataSet);
}

bool TFMXEcoTrace::EnviaClassificaoAbateEcotraceMETODO(TDataSet* ADataSet) {
    return executaOperacao(operacaoEcoTrace(TIntegracao::tiClassificacaoAbate), ADataSet);
}

bool TFMXEcoTrace::SolicitaCodigoBarrasEcotraceMETODO(TDataSet* ADataSet) {
    return executaOperacao(operacaoEcoTrace(TIntegracao::tiCodigoDeBarra), ADataSet);
}

bool TFMXEcoTrace::EscalaAbateEcotraceMETODO(TDataSet* ADataSet, TDataSet* ANotaFiscalDS) {
    return executaOperacao(operacaoEcoTrace(TIntegracao::tiEscalaAbate), ADataSet, ANotaFiscalDS);
}

bool TFMXEcoTrace::CancelaPesoEcotraceMETODO(TDataSet* ADataSet) {
    return executaOperacao(operacaoEcoTrace(TIntegracao::tiCancelaPeso), ADataSet);
}

bool TFMXEcoTrace::AtualizaPesoResgateEcotraceMETODO(TDataSet* ADataSet) {
    return executaOperacao(operacaoEcoTrace(TIntegracao::tiPesoResgate), ADataSet);
}

bool TFMXEcoTrace::AtualizaPesoEcotraceMETODO(TDataSet* ADataSet) {
    return executaOperacao(operacaoEcoTrace(TIntegracao::tiAtualizaPeso), ADataSet);
}

bool TFMXEcoTrace::CancelaPesoMortoEcotraceMETODO() {
    return executaOperacao(operacaoEcoTrace(TIntegracao::tiCancelaPesoMorto), nullptr);
}

bool TFMXEcoTrace::ConsultaSequencialMETODO_IA(db::DateTime ADataAbate, const std::string& ASequencia, int32_t ABanda,
                                               std::string& ARetorno) {
    const std::string query = "sequenceNr=" + valorQuery(ASequencia) + "&sideNr=" + std::to_string(ABanda) +
                              "&slaughterDt=" + textoDataJSON(ADataAbate);
    return executaOperacao(operacaoEcoTrace(TIntegracao::tiConsultaSequencialIA), nullptr, nullptr, query, &ARetorno);
}

}  // namespace integration
