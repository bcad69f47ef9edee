#include "stations.h"

#include <algorithm>
#include <stdexcept>

#include "db/query.h"
#include "labels/printer_port.h"
#include "session/device_names.h"
#include "session/routines.h"
#include "db/text.h"

namespace plantdbtool {

const char* const kStationNameRule =
    "a variável de ambiente ClientName da sessão (quando tem 4 caracteres ou mais e não é \"Console\"), "
    "senão o nome do computador em maiúsculas, cortado em 15 caracteres";

namespace {

// The settings of a station added without a model: the plant's usual serial framing (the ear
// tag reader frames with STX ... ETX, the RFID reader ends each tag with CR, 9600 8N1), no
// reader until one is named, labels to the default print queue.
const char* const kInsert =
    "INSERT INTO VALTO_PCP.PARAMETRO_BALANCA (CODIGO_EMPRESA, ESTACAO, ARMAZENA_BUFFER, BALANCA, PORTA, SLEEP, "
    "CARACTER_ESTAB, CARACTER_ZERADA, MASCARA_STRING_PESO, UTILIZA_ESTABILIZACAO_BALANCA, "
    "UTILIZA_ESTABILIZACAO_BALANCAO, TAMANHO_STRING, NUMERO_DECIMAIS, INICIO_STRING, FIM_STRING, POSICOES_PESO, "
    "POSICOES_ESTAB, QUANTIDADE_VERIFICACAO_PESO, VARIACAO_VERIFICACAO_PESO, BITS_SEGUNDOS, BITS_DADOS, BITS_PARADA, "
    "PARIDADE, CONTROLE_FLUXO, PORTA_LEITOR, TIPO_LEITOR, STRING_INICIO_LEITOR, STRING_FIM_LEITOR, "
    "BITS_SEGUNDOS_LEITOR, BITS_DADOS_LEITOR, BITS_PARADA_LEITOR, PARIDADE_LEITOR, CONTROLE_FLUXO_LEITOR, "
    "ENVIAR_FEEDBACK_LEITOR_SERIAL, ATIVA_LEITOR_2, PORTA_LEITOR_2, TIPO_LEITOR_2, STRING_INICIO_LEITOR_2, "
    "STRING_FIM_LEITOR_2, BITS_SEGUNDOS_LEITOR_2, BITS_DADOS_LEITOR_2, BITS_PARADA_LEITOR_2, PARIDADE_LEITOR_2, "
    "CONTROLE_FLUXO_LEITOR_2, ENV_FEEDBACK_LEITOR_SERIAL_2, UTILIZA_LEITOR_PH, USA_SPOOL_IMPRESSAO_ETIQUETA, "
    "TERMINAL_SEM_PORTA_SERIAL, TERMINAL_DIF, RESOLUCAO_IMPRESSORA_ZEBRA, PORTA_IMPRESSORA, PORTA_IMPRESSORA_COURO) "
    "VALUES (:EMPRESA, :ESTACAO, 0, 'TOLEDO 9091', 'COM4', 200, 'E', 'Z', '######0', 1, 1, 16, 0, 2, 13, 4, 1, 3, "
    "0.5, 9600, 8, 1, 'NENHUM', 'NENHUM', 'COM1', 'S', CHR(2), CHR(3), 9600, 8, 1, 'NENHUM', 'NENHUM', 0, 0, "
    "'COM2', 'S', NULL, CHR(13), 9600, 8, 1, 'NENHUM', 'NENHUM', 0, 0, 0, 1, 0, '1', 'TSPRN', 'TSPRN')";

int companyOf(db::Connection& c, int given) {
    return given ? given : session::GetEmpresaSessao(c).toInt32();
}

bool exists(db::Connection& c, int company, const std::string& name) {
    db::Query q(c, "SELECT 1 FROM VALTO_PCP.PARAMETRO_BALANCA WHERE CODIGO_EMPRESA = :E AND ESTACAO = :S");
    q.bindInt("E", company);
    q.bindText("S", name);
    q.open();
    return !q.eof();
}

// A reader is a serial port: a COM name or a device path; anything else would only fail at
// the station, in front of the operator.
void checkReader(const std::string& option, const std::string& port) {
    if (port.empty()) return;
    std::string device;
    if (session::dosDeviceName(port, device)) {
        if (device.empty()) throw std::runtime_error(option + " " + port + ": esse nome não tem porta serial nesta plataforma");
        return;
    }
    if (port.rfind("/dev/", 0) == 0) return;
    throw std::runtime_error(option + " " + port + ": informe uma porta serial (COM1, COM2, ... ou /dev/ttyUSB0)");
}

void checkPrinter(const std::string& option, const std::string& port) {
    const labels::PortTarget t = labels::resolvePort(port, {"TSPRN"});
    if (t.kind != labels::PortTarget::Kind::Invalid) return;
    throw std::runtime_error(option + " " + port + ": porta de impressora inválida" + (t.hint.empty() ? "" : ". " + t.hint) +
                             " (fila de impressão, tcp://HOST:PORTA, LPT1, COM1 ou um arquivo)");
}

void setText(db::Connection& c, int company, const std::string& name, const char* column, const std::string& value) {
    db::Query q(c, std::string("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET ") + column +
                       " = :V WHERE CODIGO_EMPRESA = :E AND ESTACAO = :S");
    if (value.empty()) q.bindNull("V"); else q.bindText("V", value);
    q.bindInt("E", company);
    q.bindText("S", name);
    q.exec();
}

void setNumber(db::Connection& c, int company, const std::string& name, const char* column, int value) {
    db::Query q(c, std::string("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET ") + column +
                       " = :V WHERE CODIGO_EMPRESA = :E AND ESTACAO = :S");
    q.bindInt("V", value);
    q.bindInt("E", company);
    q.bindText("S", name);
    q.exec();
}

std::string text(const db::Query& q, const char* column) {
    const db::Value v = q.field(column);
    return v.isEmpty() ? std::string() : v.toText();
}

}  // namespace

void addStation(db::Connection& c, const StationRequest& r) {
    // The station looks itself up in capitals, as the settings keep names.
    const std::string name = db::upperAscii(r.name);
    if (name.empty() || name.size() > 30) throw std::runtime_error("nome de estação inválido: \"" + r.name + "\" (1 a 30 caracteres)");
    if (r.reader1) checkReader("--reader1", *r.reader1);
    if (r.reader2) checkReader("--reader2", *r.reader2);
    if (r.printer) checkPrinter("--printer", *r.printer);
    if (r.hidePrinter) checkPrinter("--hide-printer", *r.hidePrinter);
    const int company = companyOf(c, r.company);
    db::Transaction tx(c);
    if (exists(c, company, name))
        throw std::runtime_error("a estação " + name + " já está cadastrada (empresa " + std::to_string(company) + ")");
    if (!r.like.empty()) {
        const std::string model = db::upperAscii(r.like);
        if (!exists(c, company, model))
            throw std::runtime_error("a estação modelo " + model + " não está cadastrada (empresa " +
                                     std::to_string(company) + ")");
        // Every column of the model, whatever the table holds: a copy through a temporary
        // row is not portable, so the model's row is read and written back under the new name.
        db::Query m(c, "SELECT * FROM VALTO_PCP.PARAMETRO_BALANCA WHERE CODIGO_EMPRESA = :E AND ESTACAO = :S");
        m.bindInt("E", company);
        m.bindText("S", model);
        m.open();
        std::string columns, values;
        std::vector<std::pair<std::string, db::Value>> binds;
        for (int i = 0; i < m.fieldCount(); ++i) {
            const std::string col = db::upperAscii(m.fieldName(i));
            columns += (i ? ", " : "") + col;
            values += std::string(i ? ", " : "") + ":C" + std::to_string(i);
            binds.emplace_back("C" + std::to_string(i), col == "ESTACAO" ? db::Value::text(name) : m.field(i));
        }
        db::Query ins(c, "INSERT INTO VALTO_PCP.PARAMETRO_BALANCA (" + columns + ") VALUES (" + values + ")");
        for (const auto& [k, v] : binds) {
            if (v.isEmpty()) ins.bindNull(k); else ins.bind(k, v);
        }
        ins.exec();
    } else {
        db::Query ins(c, kInsert);
        ins.bindInt("EMPRESA", company);
        ins.bindText("ESTACAO", name);
        ins.exec();
    }
    if (r.reader1) {
        setText(c, company, name, "PORTA_LEITOR", db::upperAscii(*r.reader1).rfind("/DEV/", 0) == 0 ? *r.reader1 : db::upperAscii(*r.reader1));
    }
    if (r.reader2) {
        setText(c, company, name, "PORTA_LEITOR_2", db::upperAscii(*r.reader2).rfind("/DEV/", 0) == 0 ? *r.reader2 : db::upperAscii(*r.reader2));
        setNumber(c, company, name, "ATIVA_LEITOR_2", r.reader2->empty() ? 0 : 1);
    }
    if (r.printer) setText(c, company, name, "PORTA_IMPRESSORA", *r.printer);
    if (r.hidePrinter) setText(c, company, name, "PORTA_IMPRESSORA_COURO", *r.hidePrinter);
    // A station with a reader named opens its serial ports; one without any does not try.
    if (r.like.empty() || r.reader1 || r.reader2) {
        const bool anyReader = (r.reader1 && !r.reader1->empty()) || (r.reader2 && !r.reader2->empty());
        if (r.like.empty() || anyReader) setNumber(c, company, name, "TERMINAL_SEM_PORTA_SERIAL", anyReader ? 0 : 1);
    }
    tx.commit();
}

void listStations(db::Connection& c, std::ostream& out) {
    db::Query q(c,
                "SELECT ESTACAO, TERMINAL_SEM_PORTA_SERIAL, PORTA_LEITOR, ATIVA_LEITOR_2, PORTA_LEITOR_2, "
                "PORTA_IMPRESSORA, PORTA_IMPRESSORA_COURO FROM VALTO_PCP.PARAMETRO_BALANCA "
                "WHERE CODIGO_EMPRESA = :E ORDER BY ESTACAO");
    q.bindInt("E", session::GetEmpresaSessao(c).toInt32());
    q.open();
    int n = 0;
    for (; !q.eof(); q.next(), ++n) {
        const bool serial = q.field("TERMINAL_SEM_PORTA_SERIAL").toInt32() != 1;
        const bool second = q.field("ATIVA_LEITOR_2").toInt32() == 1;
        out << text(q, "ESTACAO") << " | leitor 1: " << (serial ? text(q, "PORTA_LEITOR") : "-")
            << " | leitor 2: " << (serial && second ? text(q, "PORTA_LEITOR_2") : "-")
            << " | impressora: " << text(q, "PORTA_IMPRESSORA") << " | couro: " << text(q, "PORTA_IMPRESSORA_COURO")
            << "\n";
    }
    out << "(" << n << (n == 1 ? " estação)\n" : " estações)\n");
}

bool showStation(db::Connection& c, const std::string& given, std::ostream& out) {
    const std::string name = db::upperAscii(given);
    db::Query q(c, "SELECT * FROM VALTO_PCP.PARAMETRO_BALANCA WHERE CODIGO_EMPRESA = :E AND ESTACAO = :S");
    const int company = session::GetEmpresaSessao(c).toInt32();
    q.bindInt("E", company);
    q.bindText("S", name);
    q.open();
    if (q.eof()) return false;
    const bool serial = q.field("TERMINAL_SEM_PORTA_SERIAL").toInt32() != 1;
    out << "Estação: " << name << " (empresa " << company << ")\n"
        << "Nome da estação: " << kStationNameRule << ".\n"
        << "Portas seriais: " << (serial ? "abertas pela estação" : "nenhuma (TERMINAL_SEM_PORTA_SERIAL=1)") << "\n"
        << "Leitor 1 (brinco): " << text(q, "PORTA_LEITOR") << "\n"
        << "Leitor 2 (RFID): " << (q.field("ATIVA_LEITOR_2").toInt32() == 1 ? text(q, "PORTA_LEITOR_2") : "desativado")
        << "\n"
        << "Impressora (etiqueta de identificação): " << text(q, "PORTA_IMPRESSORA") << "\n"
        << "Impressora (etiqueta de couro): " << text(q, "PORTA_IMPRESSORA_COURO") << "\n";
    return true;
}

}  // namespace plantdbtool
