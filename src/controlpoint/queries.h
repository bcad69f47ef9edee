#pragma once
// The control point's statements: every statement text the control point runs is one named
// constant here, and statements() lists them all (the server and fuzz checks walk that
// list, so a statement written anywhere else would escape them). Operator and reader input
// is always bound; only program constants are part of the texts.
#include <span>
#include <string>
#include <vector>

#include "controlpoint/desclassificacao.h"
#include "controlpoint/records.h"
#include "db/connection.h"
#include "db/query.h"

namespace controlpoint::sql {

// Start-up.
extern const char* const Q_TestaMetodo;
extern const char* const Q_Parametros;
extern const char* const Q_TipoLeitor;
extern const char* const Q_MotivoDesclassificacao;
extern const char* const Q_LegendaIdade;
extern const char* const Q_SequenciaGerada;

// Lot choice and lot figures.
extern const char* const Q_PesquisaLote;
extern const char* const Q_LoteAbateAutomaticoEscala;
extern const char* const Q_LoteAbate;
extern const char* const Q_SiglaRastreabilidade;
extern const char* const Q_Gta;
extern const char* const Q_MotivoDesclassifica;
extern const char* const Q_SeqLote;
extern const char* const Q_SeqGlobal;
extern const char* const Q_Carimbo;

// Lookups used by the steps.
extern const char* const Q_ExisteCodigoIdade;
extern const char* const Q_Idade;
extern const char* const Q_ValidaIdadeGenero;
extern const char* const Q_LinhaAbate;
extern const char* const Q_Tipificacao;
extern const char* const Q_Qualidade;

// Attributes and disqualification.
extern const char* const Q_Raca;
extern const char* const Q_Genero;
extern const char* const Q_FaixaAnimaisAbatidos;
extern const char* const Q_ExisteClassificacaoPesagem;
extern const char* const Q_SexoGenero;

// The ear tag's DIA among the lot's DIAs (whole number or serial characters 10 to 15).
extern const char* const Q_VerificaDia;

// The confirmation's saving transaction, in the order it runs them.
// Taken first in the saving transaction: two stations never check the DIA and draw the
// slaughter sequence (MAX + 1) at the same time. The embedded plant holds its write lock from
// the transaction's start anyway; a database server needs the lock (valid on Oracle and
// PostgreSQL as written), readers go on while it is held.
extern const char* const Q_TravaRegistros;
// The record of a DIA already stored on a slaughter date, with its sequence as at least 3
// digits (a day past 999 animals shows all of them).
extern const char* const Q_VerificaRegistroDia;
// The slaughter record (an anonymous block holding one INSERT).
extern const char* const Q_InsereRegistro;
// One anomaly history row, written only when the record has no row of that motive and
// control point yet (a null control point counts as "CAL").
extern const char* const Q_AuxiliarUpd;

// Identification: partial ear tag numbers, the pen registration of the DIA, readings
// already stored, the motives recorded before slaughter, the breed of a reader code.
extern const char* const Q_14Digitos;
extern const char* const Q_SISBOV;
extern const char* const Q_SISBOVLote;
extern const char* const Q_VerificaDiaCurral;
extern const char* const Q_RegistroAbate;
extern const char* const Q_Desclassificacao;
extern const char* const Q_VerificaCracha;
extern const char* const Q_VerificaIdentificadorRFIDLote;
extern const char* const Q_RacaPorCodigo;

// Labels.
// The day's last slaughter record of the company (largest sequence), with its purchase
// order's hide-label flag. Parameters: DATA_ABATE (date), CODIGO_EMPRESA (number).
extern const char* const Q_UltimaEtiqueta;
// The record of one slaughter sequence of the day. Parameters: DATA_ABATE (date),
// SEQUENCIA_ABATE (number), CODIGO_EMPRESA (number).
extern const char* const Q_SegundaVia;
// The removal of a slaughter record (ExcluiRegistroAbate): its anomaly history, then the
// record. Parameter: id_registro_abate (number).
extern const char* const Q_ExcluiHistoricoAnomalia;
extern const char* const Q_ExcluiRegistroAbate;

// Peripherals: the GRF packages of a label layout. Parameter: ID_LAYOUT_EXP (number).
extern const char* const Q_Grf;

// One statement of the catalogue: its constant's name and its text.
struct Statement {
    const char* name;
    const char* text;
};

// Every statement above, once, in the order of this header. The table lives as long as the
// program; it never fails.
std::span<const Statement> statements();

}  // namespace controlpoint::sql

namespace controlpoint {

// Fills the lot fields of the record from a row of one of the three lot statements
// (they share their column names); `idLoteAbate` is taken when the row has it. Throws
// db::Error when the row lacks one of the other columns.
void lerCamposLote(const db::Query& q, TRegistroAbate& r);

// The lot's traceability codes; codes without a row keep their value, no row at all gives
// the defaults "NR", "SB", "SB-EX". Throws db::Error when the statement fails.
void CarregaSiglasRastreabilidade(db::Connection& c, const Value& idLoteAbate, TSiglaRastreabilidade& s);

// Head counts of the lot's transport documents, by sex and age range, into `gta`. Throws
// db::Error when the statement fails.
void CarregaQuantidadesGTA(db::Connection& c, const Value& idLoteAbate, TGta& gta);

// Which anomaly items disqualify at the lot's destination (the `validar` flags of the
// record's anomalies). Throws db::Error when the statement fails.
void DefineValidacoesDestino(db::Connection& c, TRegistroAbate& r);

// The destination's lookup of a motive (Q_MotivoDesclassifica) for the anomaly history rows:
// DESCLASSIFICA of the destination's row for an active motive, nothing when there is no row.
// The returned function runs one statement per call on `c`, which must outlive it, and
// throws db::Error when it fails.
TBuscaMotivoDestino MotivoNoDestino(db::Connection& c, const Value& siglaDestino);

// The slaughter sequence of the next animal: within the lot's block of the day's schedule
// when the installation counts per lot and per company, else the day's largest sequence
// (of the company, or of all companies) plus one; 1 on a day without records. Throws
// db::Error when a statement fails.
Value CalculaSequenciaAbate(db::Connection& c, const TParametros& p, const TRegistroAbate& r,
                            db::DateTime dataAbate);

}  // namespace controlpoint
