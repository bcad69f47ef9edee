#pragma once
// The control point's report of a just-stored slaughter record to EcoTrace. The
// confirmation calls it inside its transaction, so the query reads the record it has just
// inserted; an error it raises makes the confirmation roll back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/datetime.h"
#include "db/value.h"

namespace integration {

class TFMXEcoTrace;

// The correlation query (Q_Correlacionamento): one row for the record, parameters
// id_lote_abate_1, id_lote_abate_2 and id_registro_abate.
const std::string& SqlCorrelacionamento();

// The correlation runs inside the confirmation's transaction, which holds the plant's
// write lock, and another station's confirmation waits for that lock at most
// db::ConnectParams::lockWait (10 s) before it fails with the plant busy. So all the
// attempts together end within this time (TFMXEcoTrace::PrazoTotalMs), leaving the rest
// of that wait for the transaction's own statements and commit. Without it a service that
// answers slowly enough, a byte at a time, would hold the lock for as long as it liked.
inline constexpr long kPrazoCorrelacionamentoMs = 7000;

// Reads the credentials for the company, builds a client bound to the connection, opens
// the correlation query for the lot and record and sends the current row. Raises the
// client's last error after three failed attempts or when kPrazoCorrelacionamentoMs runs
// out; when the stored URL has no port ("Endereço do serviço EcoTrace sem porta: <url>") or
// a port that is not an integer (the conversion's text), it logs that failure and raises
// it before any request.
// `configura`, when given, adjusts the client before the request (certificate
// authorities, clock, time limit). Returns the operation's result.
bool EnviaCorrelacionamentoEcoTrace(db::Connection& DBXConnection, const db::Value& defaultCompany,
                                    const db::Value& idLoteAbate, const db::Value& idRegistroAbate,
                                    const std::function<void(TFMXEcoTrace&)>& configura = {});

// A correlation the call log holds as executed ("Executada") whose slaughter record the plant
// does not have: the service knows an animal the plant does not (its transaction died after
// the call, or a failed identification label took the record out again). The service has no
// operation that withdraws a correlation; the plant corrects these with its operators.
struct CorrelacaoFantasma {
    int64_t idLog = 0;               // ID_INTEGRACAO_LOG_ECOTRACE
    db::DateTime dataHora;           // when the call was logged
    std::string identificador;       // "Lote <lot> - Sequêncial <n>"
    std::string lote;                // v_nr_lote_abate as sent ("" when the payload had none)
    int64_t sequencial = 0;          // v_nr_sequencial as sent
    std::optional<db::DateTime> dataAbate;  // v_dt_abate as sent
};

// The executed correlations of the call log, of the calls made on `dia` when given, whose
// slaughter record (same lot, slaughter date and sequence as the payload sent) does not
// exist, oldest first. A payload that names no lot or date matches no record. Raises the
// database's errors.
std::vector<CorrelacaoFantasma> CorrelacoesSemRegistro(db::Connection& c, std::optional<db::DateTime> dia = {});

// "Lote <lot> - Sequêncial <sequence>", the log identifier of a correlation.
std::string IdentificadorCorrelacionamento(const std::string& lote, int32_t sequencial);

// The integer of a port text; raises std::runtime_error("'<text>' não é um valor inteiro
// válido") for anything else.
int32_t PortaComoInteiro(const std::string& porta);

}  // namespace integration
