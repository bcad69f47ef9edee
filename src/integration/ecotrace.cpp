#include "integration/ecotrace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "db/query.h"
#include "integration/alias.h"
#include "integration/autenticacao.h"
#include "integration/ecotrace_operacoes.h"
#include "integration/http_transport.h"
#include "integration/json_text.h"
#include "session/segredos.h"
#include "db/text.h"

namespace integration {

namespace {

const char* const kNomeAPI = "ECOTRACE";
const char* const kServidorNaoLocalizado = "Socket Error - Servidor não Localizado";

bool ok2xx(long status) { return status >= 200 && status < 300; }

// Method, address and body of a request to a resource: GET carries the payload as its
// query string, POST and PUT as the body. Returns whether a body is sent.
bool defineMetodo(HttpRequest& req, TMetodoHTTP metodo, const std::string& url, const std::string& payload) {
    if (metodo == TMetodoHTTP::GET) {
        req.method = "GET";
        req.url = url + "?" + payload;
        return false;
    }
    req.method = metodo == TMetodoHTTP::PUT ? "PUT" : "POST";
    req.url = url;
    req.body = payload;
    return true;
}

// The text of a transport failure as the plain client reports it.
std::string plainTransportFailureText(const std::string& message) {
    return db::upperAscii(message).find("SOCKET ERROR") != std::string::npos ? kServidorNaoLocalizado : message;
}

// A member read from a reply object; empty optional when absent.
std::optional<std::string> memberText(const nlohmann::json& obj, const char* name) {
    const auto it = obj.find(name);
    if (it == obj.end()) return std::nullopt;
    return jsonMemberText(*it);
}

const char* const kTokenComControle = "Autenticação falhou: o token recebido contém caracteres de controle";

// A token travels in a request header: a line break in it would let the service add
// headers of its choosing to every later request.
bool tokenComControle(const std::string& token) {
    return std::any_of(token.begin(), token.end(), [](unsigned char ch) { return ch < 0x20 || ch == 0x7F; });
}

std::string lerToken(const std::string& reply) {
    const auto obj = parseJsonObject(reply);
    if (!obj) throw EcoTraceErro("Erro ao ler JSON: a resposta não é um objeto JSON");
    const auto token = memberText(*obj, "token");
    if (!token) throw EcoTraceErro("Erro ao ler JSON: membro \"token\" não encontrado");
    if (tokenComControle(*token)) throw EcoTraceErro(kTokenComControle);
    return *token;
}

// Keeps a text inside the quotes of the failure object: the characters that would end
// the string or break the object are escaped, everything else stays as written.
std::string escapeMinimo(const std::string& text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"') out += "\\\"";
        else if (ch == '\\') out += "\\\\";
        else if (ch == '\r') out += "\\r";
        else if (ch == '\n') out += "\\n";
        else if (ch == '\t') out += "\\t";
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else out += ch;
    }
    return out;
}

std::string retornoErroToken(const std::string& text) {
    return "{\"msg\": \"" + escapeMinimo(text) + "\", \"success\": false}";
}

std::string juntaURL(const std::string& base, const std::string& resource) {
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    if (resource.empty()) return b;
    return resource.front() == '/' ? b + resource : b + "/" + resource;
}

std::string textoDataHoraLog(db::DateTime d) {
    const auto p = d.parts();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d  %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute, p.second);
    return buf;
}

}  // namespace

TFMXEcoTrace::TFMXEcoTrace(const std::string&, int) {}

TFMXEcoTrace::~TFMXEcoTrace() = default;

void TFMXEcoTrace::setSQLConexao(db::Connection* c) {
    if (c == SQLConexao_) return;
    DataBaseNameLog_.clear();
    aliasLog_.reset();
    SQLConexao_ = c;
    IsDBX = true;
    FRecursoAPI_.reset();
    if (c) FRecursoAPI_ = std::make_unique<TFMXRecursosAPI>(*c, kNomeAPI, IdApiIntegracao);
}

void TFMXEcoTrace::setDataBaseNameLog(const std::string& alias) {
    if (alias == DataBaseNameLog_) return;
    DataBaseNameLog_ = alias;
    FRecursoAPI_.reset();
    aliasLog_.reset();
    SQLConexao_ = nullptr;
    IsDBX = false;
    if (!alias.empty()) FRecursoAPI_ = std::make_unique<TFMXRecursosAPI>(alias, kNomeAPI, IdApiIntegracao);
}

TFMXRecursosAPI& TFMXEcoTrace::recursos() {
    if (!FRecursoAPI_) throw EcoTraceErro("Cliente EcoTrace sem ligação com o banco de dados");
    return *FRecursoAPI_;
}

std::unique_ptr<TFMXAutenticacao> TFMXEcoTrace::credenciais(int32_t idAPI) {
    std::unique_ptr<TFMXAutenticacao> cred;
    if (IsDBX && SQLConexao_)
        cred = std::make_unique<TFMXAutenticacao>(*SQLConexao_, CodigoEmpresaAutenticacao, kNomeAPI, idAPI);
    else if (!IsDBX && !DataBaseNameLog_.empty())
        cred = std::make_unique<TFMXAutenticacao>(DataBaseNameLog_, CodigoEmpresaAutenticacao, kNomeAPI, idAPI);
    else
        throw EcoTraceErro("Cliente EcoTrace sem ligação com o banco de dados");
    guardaSegredo(cred->SENHA);
    return cred;
}

void TFMXEcoTrace::guardaSegredo(const std::string& s) {
    if (s.empty()) return;
    if (std::find(segredos_.begin(), segredos_.end(), s) == segredos_.end()) segredos_.push_back(s);
}

std::string TFMXEcoTrace::ocultaSegredos(std::string text) const {
    for (const auto& s : segredos_) text = session::mascaraSegredo(text, s);
    return text;
}

void TFMXEcoTrace::falha(const std::string& text) const { throw EcoTraceErro(ocultaSegredos(text)); }

bool TFMXEcoTrace::prazoEsgotado() const { return prazoFinal_ && db::clock().monotonic() >= *prazoFinal_; }

void TFMXEcoTrace::aplicaPrazo(HttpRequest& req) const {
    if (!prazoFinal_) return;
    const auto resta =
        std::chrono::duration_cast<std::chrono::milliseconds>(*prazoFinal_ - db::clock().monotonic()).count();
    if (resta <= 0) throw TransportError(kTextoPrazoEsgotado, 28, true);
    req.totalTimeoutMs = static_cast<long>(resta);
}

std::string TFMXEcoTrace::transportFailureText(const TransportError& e, bool plain) const {
    // A connection given up early because the operation's time ran out reads as that too.
    if (e.totalTimeout() || prazoEsgotado())
        return std::string(kTextoPrazoEsgotado) + " (" + std::to_string(PrazoTotalMs) + " ms)";
    return plain ? plainTransportFailureText(e.what()) : e.what();
}

std::string TFMXEcoTrace::postToken(const std::string& url, const std::string& body, bool rest, long& status) {
    HttpRequest req;
    req.method = "POST";
    req.url = url;
    if (!rest) req.headers = {{"Cache-Control", "no-cache"}, {"Content-Type", "application/json"}};
    else req.headers = {{"Content-Type", "application/json"}};
    req.body = body;
    req.connectTimeoutMs = rest ? TimeoutConexaoRESTMs : TimeoutConexaoMs;
    req.readTimeoutMs = rest ? TimeoutLeituraRESTMs : TimeoutLeituraMs;
    req.caFile = CaFileTLS;
    aplicaPrazo(req);
    HttpResponse resp = executeHttp(req);
    status = resp.status;
    return resp.body;
}

std::string TFMXEcoTrace::AutenticacaoExceptionEcoTraceMETODO() {
    const auto cred = credenciais(0);
    JsonObjectWriter body;
    body.addString("cnpj", cred->CNPJ);
    body.addString("email", cred->EMAIL);
    body.addString("password", cred->SENHA);
    long status = 0;
    std::string reply;
    try {
        reply = postToken(cred->BASEURL + "/Ecotrace/Autenticacao", body.text(), false, status);
    } catch (const TransportError& e) {
        falha("Autenticação falhou: " + transportFailureText(e, true));
    }
    if (!ok2xx(status)) {
        std::string message;
        if (const auto obj = parseJsonObject(reply)) {
            if (auto m = memberText(*obj, "error")) message = *m;
            else if (auto m2 = memberText(*obj, "message")) message = *m2;
        }
        if (message.empty()) message = "Autenticação falhou: " + reply;
        falha(message);
    }
    if (reply.empty()) return {};
    std::string token = lerToken(reply);
    guardaSegredo(token);
    return token;
}

std::string TFMXEcoTrace::AutenticacaoEcoTraceMETODO() {
    const auto cred = credenciais(0);
    JsonObjectWriter body;
    body.addString("cnpj", cred->CNPJ);
    body.addString("email", cred->EMAIL);
    body.addString("password", cred->SENHA);
    std::string reply;
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        std::string erro;
        try {
            long status = 0;
            std::string r = postToken(cred->BASEURL + "/Ecotrace/Autenticacao", body.text(), false, status);
            const auto obj = ok2xx(status) ? parseJsonObject(r) : std::nullopt;
            const auto t = obj ? memberText(*obj, "token") : std::nullopt;
            if (ok2xx(status) && !(t && tokenComControle(*t))) {
                reply = r;
                break;
            }
            if (ok2xx(status)) throw EcoTraceErro(kTokenComControle);
            erro = "Autenticação falhou: " + r;
            if (const auto obj = parseJsonObject(r)) {
                if (auto m = memberText(*obj, "error")) erro = *m;
                else if (auto m2 = memberText(*obj, "message")) erro = *m2;
            }
        } catch (const TransportError& e) {
            erro = transportFailureText(e, true);
        } catch (const EcoTraceErro& e) {
            erro = e.what();
        }
        GravaLogEcoTrace("Não foi possível autenticar o serviço. Verifique as credenciais cadastradas. ",
                         retornoErroToken(ocultaSegredos(erro)));
    }
    if (reply.empty()) return {};
    std::string token = lerToken(reply);
    guardaSegredo(token);
    return token;
}

std::string TFMXEcoTrace::AutenticacaoExceptionEcoTraceMETODO_IA() {
    const auto cred = credenciais(IdApiIntegracao);
    JsonObjectWriter body;
    body.addString("email", cred->EMAIL);
    body.addString("password", cred->SENHA);
    long status = 0;
    std::string reply;
    try {
        reply = postToken(juntaURL(cred->BASEURL, "/auth/get-token"), body.text(), true, status);
    } catch (const TransportError& e) {
        falha(transportFailureText(e, false));
    }
    if (status != 200) {
        std::string message = " Mensagem:  Erro desconhecido";
        if (!reply.empty()) {
            const auto obj = parseJsonObject(reply);
            const auto m = obj ? memberText(*obj, "message") : std::nullopt;
            message = " Mensagem: " + (m ? *m : reply);
        }
        falha("Autenticação falhou. Código: " + std::to_string(status) + message);
    }
    std::string token = lerToken(reply);
    guardaSegredo(token);
    return token;
}

void TFMXEcoTrace::PreparaRequisicao(TIntegracao AIntegracao, TMetodoHTTP AMetodo, const std::string& AServico) {
    FIntegracao_ = AIntegracao;
    FMetodo_ = AMetodo;
    FServico_ = AServico;
}

bool TFMXEcoTrace::ExecutaRequisicao(TTipoToken ATipoToken, const std::string& AToken, const std::string& APayload,
                                     std::string& ARetorno) {
    guardaSegredo(AToken);
    HttpRequest req;
    req.headers = {{"Cache-Control", "no-cache"}, {"Content-type", "application/json"}};
    if (ATipoToken == TTipoToken::AccessToken) req.headers.emplace_back("x-access-token", AToken);
    else req.headers.emplace_back("Authorization", "Bearer " + AToken);
    req.connectTimeoutMs = TimeoutConexaoMs;
    req.readTimeoutMs = TimeoutLeituraMs;
    req.caFile = CaFileTLS;
    defineMetodo(req, FMetodo_, FServico_, APayload);
    std::string text;
    respostaCortada_ = false;
    try {
        aplicaPrazo(req);
        HttpResponse resp = executeHttp(req);
        if (ok2xx(resp.status)) {
            respostaCortada_ = resp.truncated;
            ARetorno = resp.body;
            MSGRetorno = resp.body;
            return true;
        }
        text = resp.body;
        if (const auto obj = parseJsonObject(resp.body)) {
            if (auto m = memberText(*obj, "error")) text = *m;
            else if (auto m2 = memberText(*obj, "message")) text = *m2;
            else if (auto m3 = memberText(*obj, "code")) text = *m3;
        }
    } catch (const TransportError& e) {
        text = transportFailureText(e, true);
    }
    if (const char* prefixo = ecoTraceOperation(FIntegracao_).failurePrefix) falha(std::string(prefixo) + "\r" + text);
    falha(text);
}

bool TFMXEcoTrace::ExecutaRequisicaoREST(TTipoToken ATipoToken, TMetodoHTTP AMetodo, const std::string& AToken,
                                         const std::string& APayload, std::string& ARetorno) {
    guardaSegredo(AToken);
    const auto cred = credenciais(IdApiIntegracao);
    HttpRequest req;
    if (ATipoToken == TTipoToken::Bearer) req.headers.emplace_back("Authorization", "Bearer " + AToken);
    else req.headers.emplace_back("x-access-token", AToken);
    req.connectTimeoutMs = TimeoutConexaoRESTMs;
    req.readTimeoutMs = TimeoutLeituraRESTMs;
    req.caFile = CaFileTLS;
    if (defineMetodo(req, AMetodo, juntaURL(cred->BASEURL, FServico_), APayload))
        req.headers.emplace_back("Content-Type", "application/json");
    HttpResponse resp;
    respostaCortada_ = false;
    try {
        aplicaPrazo(req);
        resp = executeHttp(req);
    } catch (const TransportError& e) {
        falha(transportFailureText(e, false));
    }
    if (resp.status != 200) {
        std::string message = " Mensagem: Erro desconhecido";
        if (!resp.body.empty()) {
            const auto obj = parseJsonObject(resp.body);
            const auto m = obj ? memberText(*obj, "message") : std::nullopt;
            message = " Mensagem: " + (m ? *m : resp.body);
        }
        falha("O Serviço (" + FServico_ + ") falhou. Código: " + std::to_string(resp.status) + message);
    }
    respostaCortada_ = resp.truncated;
    ARetorno = resp.body;
    MSGRetorno = resp.body;
    return true;
}

std::string TFMXEcoTrace::retornoCortado() const {
    // The service took the request (2xx); what it said past the cap is unknown, so the
    // record says so instead of keeping a cut text that reads as a failure.
    return "{\"msg\":\"Resposta do serviço maior que " + std::to_string(kMaxReplyBytes / (1024 * 1024)) +
           " MB: lida até o limite e cortada; o serviço aceitou a requisição.\",\"success\":true}";
}

std::string TFMXEcoTrace::MontaRetornoErro(const std::string& ATexto) {
    return "{\"msg\":\"" + escapeMinimo(ATexto) + "\",\"success\":false}";
}

db::Connection* TFMXEcoTrace::conexaoLog() {
    if (IsDBX) return SQLConexao_;
    if (DataBaseNameLog_.empty()) return nullptr;
    if (!aliasLog_) aliasLog_ = AbreAlias(DataBaseNameLog_);
    return &aliasLog_->DBXConnection();
}

void TFMXEcoTrace::GravaLogEcoTrace(const std::string& AEnvio, const std::string& ARetorno) {
    try {
        if (Trim(ARetorno).empty()) return;
        db::Connection* c = conexaoLog();
        if (!c) return;
        // The outcome and the message are read from the reply as it came: a secret that is
        // also a word of the reply ("true") or part of a number must not change what the
        // exchange did. Secrets are masked in what the record keeps.
        const std::string& retorno = ARetorno;
        std::string sucesso;
        std::string mensagem;
        std::string jsonRetorno;
        if (const auto obj = parseJsonObject(retorno)) {
            const auto s = memberText(*obj, "success");
            if (!s) return;  // not a reply of the service's form: nothing to record
            sucesso = s->empty() ? "false" : *s;
            if (auto m = memberText(*obj, "msg")) {
                mensagem = *m;
            } else if (!IsDBX) {
                auto e = memberText(*obj, "error");
                if (!e) return;
                mensagem = *e;
            } else {
                mensagem = retorno;
            }
            jsonRetorno = retorno;
        } else {
            sucesso = "false";
            mensagem = retorno;
        }
        const std::string envio = ocultaSegredos(AEnvio);
        jsonRetorno = ocultaSegredos(jsonRetorno);
        mensagem = ocultaSegredos(mensagem);
        const char* mensagemDeSucesso = ecoTraceOperation(FIntegracao_).successMessage;
        if (mensagemDeSucesso && sucesso != "false") mensagem = mensagemDeSucesso;
        const std::string identificador =
            FIntegracao_ == TIntegracao::CodigoDeBarra ? SeqCodBarras + BandaCodBarras + LoteCodBarras : Identificador;
        const int32_t recurso = FRecursoAPI_ ? FRecursoAPI_->ULTIMOIDINTEGRACAO : 0;

        db::Query q(*c,
                    "begin\n"
                    "  valto_mat.pkg_integracao_log.inserir_log_ecotrace(:id_integracao_recurso, :datahora, "
                    ":identificador, :chave, :situacao, :json_envio, :json_retorno, :mensagem_retorno);\n"
                    "end;");
        q.bindInt("id_integracao_recurso", recurso);
        q.bindText("datahora", textoDataHoraLog(db::clock().now()));
        q.bindText("identificador", identificador);
        q.bindInt("chave", recurso);
        q.bindText("situacao", sucesso == "false" ? "Falha na Execução" : "Executada");
        q.bindText("json_envio", envio);
        q.bindText("json_retorno", jsonRetorno);
        q.bindText("mensagem_retorno", mensagem);
        q.exec();
    } catch (...) {
        // The log must never stop an exchange; a record that cannot be written is lost.
    }
}

}  // namespace integration
