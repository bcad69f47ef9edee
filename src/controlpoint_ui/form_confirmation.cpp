// The confirmation: the checks of a complete animal, the one transaction that stores its
// slaughter record with its anomaly history and its EcoTrace report, the labels after the
// commit, and the screen made ready for the next animal.
//
// Two stations on one plant. Everything the confirmation decides from what other stations
// stored (the DIA already slaughtered today, the next slaughter sequence) is read inside the
// transaction, after the write lock was taken: the embedded engine takes it when the
// transaction begins (BEGIN IMMEDIATE), so a second station's confirmation waits at its
// begin until the first one committed or rolled back, and then reads the first one's
// record. A station that cannot get the lock within the engine's bounded wait fails the
// confirmation with the engine's "busy" error on the technical line; nothing was written,
// and the animal stays on the screen to be confirmed again. The record key and the history
// keys come from sequences, which never hand out a number twice whatever happens to the
// transaction that drew it.
//
// A server backend must keep the same guarantees with its own means, never by hoping that
// two stations do not race:
// - take a lock inside the confirmation's transaction before the DIA check and the
//   sequence are read, one that every station's confirmation takes for the same slaughter
//   day (e.g. SELECT ... FOR UPDATE on a per-company, per-date row, or an advisory
//   transaction lock keyed by company and date), held until commit or rollback;
// - keep the unique keys in the schema as the last line of defence: one record per
//   (ID_DIA, DATA_ABATE) where ID_DIA is not null (records without DIA share a null key and
//   must stay allowed; a partial or function-based index does this), and the sequence
//   unique per date in the scope the company's sequence type gives it;
// - bound the wait for that lock (lock_timeout / WAIT n) so that a station never freezes,
//   and report the time-out as the plant being busy;
// - keep sequences outside the transaction (they are on Oracle and PostgreSQL).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <optional>

#include "controlpoint/confirmacao.h"
#include "controlpoint/desclassificacao.h"
#include "controlpoint/queries.h"
#include "controlpoint_ui/form.h"
#include "db/error.h"
#include "db/lost_commit.h"
#include "db/query.h"
#include "integration/correlacionamento.h"
#include "session/routines.h"
#include "session/station_log.h"

namespace controlpoint {

namespace {

// The motive's DESCLASSIFICA at the lot's destination; nothing when the destination does not
// list it or the motive is inactive.
std::optional<int> motivoNoDestino(db::Connection& c, const Value& siglaDestino, const std::string& motivo) {
    db::Query q(c, sql::Q_MotivoDesclassifica);
    q.bindText("SIGLA_DESTINO", siglaDestino);
    q.bindText("SIGLA_MOTIVO", motivo);
    q.open();
    if (q.eof()) return std::nullopt;
    const Value v = q.field("DESCLASSIFICA");
    return v.isEmpty() ? 0 : v.toInt32();
}

bool vazio(const Value& v) { return v.isEmpty() || (v.isText() && v.toText().empty()); }

}  // namespace

void TF_PontoControleRastreabilidade1::btnConfirmaClick() {
    // A key or reader code handled while the screen is being redrawn must not start a
    // second confirmation inside this one.
    if (confirmando_) return;
    struct Marca {
        bool& f;
        explicit Marca(bool& flag) : f(flag) { f = true; }
        ~Marca() { f = false; }
    } marca(confirmando_);
    TRegistroAbate& r = RegistroAbate;
    TOperacao& op = operacaoTela;

    // With a reader that reads continuously, every outcome ends at the ear tag, ready for
    // the next reading.
    auto prontoParaLeitura = [this] {
        if (igual(Parametros.tipo_leitor, "L")) {
            operacaoTela.atalhoAcionado = VK_F2;
            ExecutaAtalho();
        }
    };
    const bool genero = igual(Parametros.informa_genero_primeiro_ponto, 1);
    // A check that fails leaves the animal as it is and sends the operator to the step
    // that is missing.
    auto recusa = [this](const char* texto, bool vermelho, int passo) {
        if (texto) mensagem(QString::fromUtf8(texto), vermelho);
        operacaoTela.atalhoAcionado = passo;
        DestacaAtalhos();
    };

    try {
        if (vazio(r.numeroBrinco)) r.numeroBrinco = Value::text(edtBrinco->text().toStdString());
        vDIAOld = r.numeroBrinco.toText();
        if (!VerificaTagRFIDLote()) {
            DestacaAtalhos();
            prontoParaLeitura();
            return;
        }

        const bool pontoCracha = igual(Parametros.pontoLeituraCracha, 1);
        bool recusado = true;
        if (!op.selecionouLoteAbate) {
            recusa("Selecione o LOTE para poder CONFIRMAR!", false, VK_F3);
        } else if (!op.leuBrinco || QString::fromStdString(r.numeroBrinco.toText()).trimmed().size() < 2) {
            recusa("Informe o BRINCO para poder CONFIRMAR!", false, VK_F2);
        } else if (pontoCracha && igual(Parametros.metodoIdentificaAnimalAbate, "C") &&
                   !(op.leuCracha && !vazio(r.numeroCracha) && r.numeroCracha.toText() != "?")) {
            recusa("Informe o CRACHÁ para poder CONFIRMAR!", false, VK_F4);
        } else if (pontoCracha && vazio(r.sexo.value)) {
            recusa("Informe o SEXO para poder CONFIRMAR!", false, VK_F5);
        } else if (pontoCracha && vazio(r.idade.idFaixa)) {
            const QString idade = edtIdade->text().trimmed();
            if (idade.isEmpty()) recusa("Informe a IDADE para poder CONFIRMAR!", false, VK_F6);
            else if (!ExisteCodigoIdade(idade)) recusa("IDADE informada não cadastrada!!", false, VK_F6);
            else recusa(nullptr, false, VK_F6);
        } else if (igual(Parametros.obriga_raca_primeiro_ponto, 1) && vazio(r.raca.idRaca)) {
            recusa("Informe a RAÇA para poder CONFIRMAR!", false, VK_F7);
        } else if (genero && vazio(r.especie.idEspecieGado)) {
            recusa("Informe o GÊNERO para poder CONFIRMAR!", false, VK_F9);
        } else if (genero && !ExisteClassificacaoPesagem(Parametros.defaultCompany.toInt32(),
                                                         r.especie.idEspecieGado.toInt32())) {
            recusa("Não existe Classificação Pesagem para o Gênero Selecionado!", true, VK_F9);
        } else if (genero && !SexoConfereGenero(r.especie.idEspecieGado.toInt32(),
                                                QString::fromStdString(r.sexo.value.toText()))) {
            recusa("Sexo informado difere do Sexo do Gênero Selecionado!", true, VK_F5);
        } else if (igual(Parametros.informar_veiculo_ponto1, 1) && vazio(r.id_recebimento_gado)) {
            recusa("Informe o CARIMBO para poder CONFIRMAR!", true, VK_F10);
        } else {
            recusado = false;
        }
        if (recusado) {
            prontoParaLeitura();
            return;
        }
    } catch (...) {
        prontoParaLeitura();
        throw;
    }

    bool falhaEcoTrace = false;
    bool naoVerificada = false;
    try {
        op.leuBrinco = true;
        if (igual(Parametros.modoDesclassificacaoRastreab, 2)) ValidaIdade();
        else BuscaIdadeInformada();
        // The age lookup reloads the gender list for the age class; a gender the new list
        // does not hold is dropped there, and a required gender is never stored as null.
        if (genero && vazio(r.especie.idEspecieGado)) {
            recusa("Informe o GÊNERO para poder CONFIRMAR!", false, VK_F9);
            prontoParaLeitura();
            return;
        }

        if (conn_.inTransaction()) conn_.rollback();
        conn_.begin();
        db::Query(conn_, sql::Q_TravaRegistros).exec();

        if (!r.DIA.idDIA.isEmpty()) {
            db::Query q(conn_, sql::Q_VerificaRegistroDia);
            q.bindDate("DATA_ABATE", dataAbate_);
            q.bindDouble("ID_DIA", r.DIA.idDIA);
            q.open();
            if (!q.eof()) {
                // The operator's attention is on the sequence; the line keeps its colour.
                lblMensagem->setText(QString::fromUtf8("Atenção! Brinco já registrado na sequência ") +
                                     QString::fromStdString(q.field("SEQUENCIA_ABATE").toText()));
                op.atalhoAcionado = VK_F2;
                DestacaAtalhos();
                throw db::Error(" ");
            }
        }

        r.idRegistroAbate = Value::real(session::GetNextVal(conn_, "VALTO_PEC.SQ_REGISTRO_ABATE"));
        CalculaSequenciaAbate();
        const std::string resultado = CalculaResultadoClassificacao(r, SiglaRastreabilidade);
        r.resultadoClassificacao = Value::text(resultado);

        {
            db::Query q(conn_, sql::Q_InsereRegistro);
            q.bindDouble("ID_REGISTRO_ABATE", r.idRegistroAbate);
            q.bindDate("DATA_ABATE", dataAbate_);
            q.bindDouble("CODIGO_EMPRESA", Parametros.defaultCompany);
            if (igual(r.sequenciaAbate, 0)) CalculaSequenciaAbate();
            q.bindText("CRACHA", CrachaDoRegistro(Parametros, r));
            q.bindText("NUMERO_BRINCO", r.numeroBrinco);
            q.bindInt("ID_DIA", r.DIA.idDIA);
            q.bindDouble("ID_LOTE_ABATE", r.idLoteAbate);
            q.bindDouble("SEQUENCIA_ABATE", r.sequenciaAbate);
            q.bindText("SEXO", r.sexo.value);
            q.bindDouble("ID_IDADE", r.idade.idFaixa);
            q.bindInt("IDADE_MESES", r.idade.meses);
            q.bindInt("ID_RACA", r.raca.idRaca);
            q.bindText("RESULTADO_CLASSIFICACAO", r.resultadoClassificacao);
            q.bindInt("MANUAL", Value::int32(op.brincoManual));
            q.bindDouble("ID_LINHA_ABATE", r.idLinhaAbate);
            q.bindDouble("ID_ESPECIE", r.especie.idEspecieGado);
            q.bindDouble("ID_RECEBIMENTO_GADO", r.id_recebimento_gado);
            q.bindText("TAG_RFID", r.tagRFID);
            q.bindDouble("ID_TIPIFICACAO", r.Tipificacao.idTipificacao);
            q.bindDouble("ID_QUALIDADE", r.Qualidade.idQualidade);
            q.exec();
        }

        {
            const Value destino = r.destino.siglaDestinoAbate;
            const auto linhas = LinhasHistoricoAnomalia(
                r, SiglaRastreabilidade, resultado, motivosManuaisMarcados(),
                [&](const std::string& motivo) { return motivoNoDestino(conn_, destino, motivo); });
            db::Query q(conn_, sql::Q_AuxiliarUpd);
            for (const TLinhaHistorico& linha : linhas) {
                q.bindDouble("ID_REGISTRO_ABATE", r.idRegistroAbate);
                q.bindText("RESULTADO_CLASSIFICACAO", linha.resultado);
                q.bindText("MOTIVO_DESCLASSIFICACAO", linha.motivo);
                q.bindText("PONTO_CONTROLE", linha.ponto);
                q.exec();
            }
        }

        if (!Q_TestaMetodoAberto) {
            db::Query q(conn_, sql::Q_TestaMetodo);
            q.open();
            integracaoEcoTrace = !q.eof();
            Q_TestaMetodoAberto = true;
        }
        if (integracaoEcoTrace) {
            // The service may take seconds (three attempts at worst): the operator sees why
            // the station waits before it does.
            mensagem(QString::fromUtf8(kAguardandoEcoTrace));
            lblMensagem->repaint();
            try {
                integration::EnviaCorrelacionamentoEcoTrace(conn_, Parametros.defaultCompany, r.idLoteAbate,
                                                            r.idRegistroAbate);
            } catch (...) {
                falhaEcoTrace = true;
                throw;
            }
            mensagem("");
        }

        // A commit whose answer is lost is looked up by the record's key, drawn above: a
        // stored record is a confirmed animal, never one to confirm a second time.
        db::commitChecked(
            conn_,
            [&](db::Connection& c) {
                return !session::GetCampoTabela(c, "VALTO_PEC.REGISTRO_ABATE", "ID_REGISTRO_ABATE", "ID_REGISTRO_ABATE", "",
                                                r.idRegistroAbate)
                            .isEmpty();
            },
            [this] {
                mensagem(QString::fromUtf8(session::kSemConexaoPlanta));
                lblMensagem->repaint();
            });
        session::stationlog::write("CONFIRMACAO", "registro " + r.idRegistroAbate.toText() + " sequência " +
                                                      r.sequenciaAbate.toText() + " brinco " + r.numeroBrinco.toText() +
                                                      " resultado " + resultado + ": gravado");
        // The animal is stored: whatever happens to its labels, it is not confirmable again
        // (an animal without ear tag would be stored a second time under the next sequence).
        op.leuBrinco = false;

        bool etiquetaPendente = false;
        try {
            if (igual(Parametros.metodoIdentificaAnimalAbate, "E")) {
                // A failure takes the new record back out with its history (the label's own
                // failure handling), and the animal can be confirmed again.
                EmitirEtiquetaIdentificacao();
            }
            EmitirEtiquetaCouro();
        } catch (const std::exception& e) {
            if (db::isLostConnection(e)) {
                // Without the plant the record cannot be taken back out: it stays, and its
                // labels come from the second copy.
                etiquetaPendente = true;
            } else {
                // The label's failure is on the screen in red, with its technical text; the
                // animal stays there for the reprint buttons.
                HabilitaConfirma();
                AtualizaSequenciasGeradas();
                prontoParaLeitura();
                return;
            }
        }

        op.atalhoAcionado = PassoProximoAnimal;
        ExecutaAtalho();
        LimpaTagRFID();
        // The next-animal step has just found the lot complete: the operator must read both,
        // in the closed lot's colour.
        if (etiquetaPendente)
            mensagem(QString::fromUtf8("Registro gravado; etiqueta pendente - use Segunda Via"), true);
        else if (loteEncerrado(RegistroAbate))
            mensagem("CONFIRMADO! LOTE ENCERRADO!", true);
        else
            mensagem("CONFIRMADO!");
    } catch (const std::exception& e) {
        if (conn_.inTransaction()) {
            try {
                conn_.rollback();
            } catch (const std::exception&) {
                // A connection that cannot roll back has lost the transaction already.
            }
        }
        session::stationlog::write("CONFIRMACAO", "brinco " + r.numeroBrinco.toText() + ": não gravado: " + e.what());
        if (lblMensagem->text() == QString::fromUtf8(kAguardandoEcoTrace)) mensagem("");
        // The plant's server going away during the EcoTrace wait is the plant's failure.
        const bool semConexao = db::isLostConnection(e) || conn_.lost();
        if (db::isUndecidedCommit(e)) {
            // The record may be stored: confirming again could store the animal twice (one
            // without ear tag has no DIA to refuse it by). The operator reads it again after
            // checking the day's records.
            naoVerificada = true;
            op.leuBrinco = false;
            mensagem(QString::fromUtf8(kGravacaoNaoVerificada), true);
            HabilitaConfirma();
        } else if (semConexao) {
            mensagem(QString::fromUtf8(session::kSemConexaoPlanta), true);
        }
        if (falhaEcoTrace && !semConexao) {
            mensagem(QString::fromUtf8("Falha na Integração Ecotrace - Correlacionamento"), true);
            op.atalhoAcionado = VK_F12;
            DestacaAtalhos();
        }
        mensagemTecnica(QString::fromUtf8("Mensagem Técnica: ") + QString::fromUtf8(e.what()), 11);
    }
    if (naoVerificada) {
        // The plant is likely still away: the sequences are shown again at the next action,
        // and the operator's line stays the one that says what to check.
        try {
            AtualizaSequenciasGeradas();
        } catch (const std::exception&) {
        }
        prontoParaLeitura();
        return;
    }
    AtualizaSequenciasGeradas();
    prontoParaLeitura();
}

}  // namespace controlpoint
