#pragma once
// The control point's statements, one function per named statement. Operator and reader
// input is always bound; only program constants are part of the texts.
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

// The confirmation's saving transaction, in the order it runs them: the lock, the DIA's
// record of the day, the record, its anomaly history rows.
extern const char* const Q_TravaRegistros;
extern const char* const Q_VerificaRegistroDia;
extern const char* const Q_InsereRegistro;
extern const char* const Q_AuxiliarUpd;

}  // namespace controlpoint::sql

namespace controlpoint {

// Fills the lot fields of the record from a row of one of the three lot statements
// (they share their column names); `idLoteAbate` is taken when the row has it.
void lerCamposLote(const db::Query& q, TRegistroAbate& r);

// The lot's traceability codes; codes without a row keep their value, no row at all gives
// the defaults "NR", "SB", "SB-EX".
void CarregaSiglasRastreabilidade(db::Connection& c, const Value& idLoteAbate, TSiglaRastreabilidade& s);

// Head counts of the lot's transport documents.
void CarregaQuantidadesGTA(db::Connection& c, const Value& idLoteAbate, TGta& gta);

// Which anomaly items disqualify at the lot's destination.
void DefineValidacoesDestino(db::Connection& c, TRegistroAbate& r);

// The destination's lookup of a motive (Q_MotivoDesclassifica) for the anomaly history rows:
// DESCLASSIFICA of the destination's row for an active motive, nothing when there is no row.
// The returned function runs one statement per call on `c`, which must outlive it.
TBuscaMotivoDestino MotivoNoDestino(db::Connection& c, const Value& siglaDestino);

// The slaughter sequence of the next animal.
Value CalculaSequenciaAbate(db::Connection& c, const TParametros& p, const TRegistroAbate& r,
                            db::DateTime dataAbate);

}  // namespace controlpoint
