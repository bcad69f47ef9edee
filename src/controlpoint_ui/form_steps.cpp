// The step controller and the screen states around it: idle state, anomaly colours,
// confirm availability, highlight, form-level keys and the message timer.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

#include "controlpoint/queries.h"
#include "controlpoint_ui/form.h"
#include "controlpoint_ui/screen_colors.h"
#include "db/lost_commit.h"
#include "db/query.h"
#include "session/routines.h"
#include "session/station_log.h"
#include "ui/aviso.h"
#include "ui/dialog_service.h"
#include "ui/num_edit.h"

namespace controlpoint {

// Sets the operator message line; red text marks a blocking condition such as a closed lot, white
// text is the normal prompt colour on the same message background.
void TF_PontoControleRastreabilidade1::mensagem(const QString& text, bool vermelho) {
    lblMensagem->setText(text);
    cores::pintar(lblMensagem, cores::fundoMensagem, vermelho ? cores::vermelho : cores::branco);
}

// An empty text only clears the line and is not logged; a non-empty text goes to the station log
// as a lost-connection entry when conn_ reports the link lost, otherwise as an error.
void TF_PontoControleRastreabilidade1::mensagemTecnica(const QString& text, int fontSize) {
    // Every technical line the operator sees is an error the plant's IT may need later.
    if (!text.isEmpty()) {
        if (conn_.lost()) session::stationlog::connectionLost(text.toStdString());
        else session::stationlog::error(text.toStdString());
    }
    lblMensagemTecnica->setText(text);
    // A fontSize of 0 or less keeps whatever point size the label already has, so callers that
    // pass no size inherit the last size set (for example 15 from a step warning).
    if (fontSize > 0) {
        QFont f = lblMensagemTecnica->font();
        f.setPointSize(fontSize);
        lblMensagemTecnica->setFont(f);
    }
    cores::pintar(lblMensagemTecnica, cores::fundoMensagem, cores::branco);
}

// Fills the three lot labels from RegistroAbate; the quantity shows slaughtered then total, e.g.
// "12 - 40".
void TF_PontoControleRastreabilidade1::escreveLabelsLote() {
    const db::Value& r = RegistroAbate.idLoteAbate;
    // Without a selected lot, or with an empty lot id, every label shows "?" rather than stale
    // data from the previous lot.
    if (!operacaoTela.selecionouLoteAbate || r.isEmpty()) {
        lblDescricaoLote->setText("?");
        lblDescricaoQtd->setText("?");
        lblDescricaoDestino->setText("?");
        return;
    }
    lblDescricaoLote->setText(QString::fromStdString(RegistroAbate.sequenciaLote.toText()));
    lblDescricaoQtd->setText(QString::fromStdString(RegistroAbate.quantidadeCbAbatidaLote.toText() + " - " +
                                                    RegistroAbate.quantidadeCbLote.toText()));
    lblDescricaoDestino->setText(QString::fromStdString(RegistroAbate.destino.siglaDestinoRebaixada.toText()));
}

// Empties what the previous animal showed; sex and age only when asked.
void TF_PontoControleRastreabilidade1::limparSelecoesAnimal(bool incluiSexoIdade) {
    // "?" is the placeholder the screen uses for a value not yet read from a reader.
    edtCracha->setText("?");
    edtIdentificadorRFID->setText("?");
    if (incluiSexoIdade) {
        edtSexo->clear();
        edtIdade->clear();
        lblDescricaoIdadeMeses->clear();
    }
    // Typification and quality stay as the animal's reset showed them: they carry over.
    dblkRaca->setCurrentIndex(-1);
    DesmarcaMotivos();
}

// Runs the step named by operacaoTela.atalhoAcionado, then recolours anomalies, recomputes the
// confirm key and the highlight. Steps usually leave atalhoAcionado on the next expected key, so
// the highlight after the switch points the operator there.
void TF_PontoControleRastreabilidade1::ExecutaAtalho() {
    FechaListas();
    LimpaPaineis();
    TOperacao& op = operacaoTela;
    // Computed once from vDIAOld before the switch, so the F3 case's own ehSigla call and this
    // flag read the same value.
    const bool naoSigla = !ehSigla(vDIAOld);
    // Sends the controller back to the ear-tag step (F2) with the given prompt; used whenever a
    // step needs the tag read first.
    auto semBrinco = [&](const char* texto) {
        op.atalhoAcionado = VK_F2;
        mensagem(texto);
    };
    // Opens one field for input: enables its panel and control, focuses it and selects line-edit
    // text so the next reader or keyboard entry replaces it.
    auto habilitaFoca = [&](QWidget* painel, QWidget* campo) {
        painel->setEnabled(true);
        campo->setEnabled(true);
        campo->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(campo)) e->selectAll();
    };

    // A step whose panel is hidden ends the controller at the idle state: no colours, no
    // confirm key and no highlight for a field the operator cannot see.
    switch (op.atalhoAcionado) {
        // Pseudo-step for a fresh screen: resets the animal and RFID tag, drops the lot selection
        // and leaves the controller waiting for lot selection (F3).
        case PassoInicio:
            op.leuCracha = false;
            ResetAnimal();
            LimpaTagRFID();
            op.atalhoAcionado = VK_F3;
            op.selecionouLoteAbate = false;
            escreveLabelsLote();
            // Animal fields are cleared only when ehSigla(vDIAOld) is false; otherwise the
            // previous animal's entries stay on screen.
            if (naoSigla) {
                edtBrinco->setText("?");
                limparSelecoesAnimal(true);
            }
            break;
        // Pseudo-step after an animal is confirmed: reloads the lot (or the next lot of the
        // schedule when utilizaSeqLoteAutomatica is 1) and waits for the next ear tag (F2).
        case PassoProximoAnimal:
            op.leuCracha = false;
            mensagem("");
            mensagemTecnica("");
            ResetAnimal();
            edtBrinco->setText("?");
            pnlAguardandoBrinco->show();
            if (naoSigla) limparSelecoesAnimal(true);
            if (!igual(Parametros.utilizaSeqLoteAutomatica, 1)) RecarregaLote();
            else SelecionaLoteEscala();
            escreveLabelsLote();
            CalculaSequenciaAbate();
            // A closed lot shows a red message instead of the tag prompt; HabilitaConfirma also
            // refuses confirmation for it.
            if (loteEncerrado(RegistroAbate)) mensagem("LOTE ENCERRADO!", true);
            else if (op.selecionouLoteAbate) mensagem("Aguardando Leitura do BRINCO!");
            op.leuCracha = false;
            op.atalhoAcionado = VK_F2;
            break;
        case VK_F3:
            mensagem("");
            mensagemTecnica("");
            // With utilizaSeqLoteAutomatica equal to 1 the operator cannot choose a lot: the
            // schedule decides and the message says so.
            if (!igual(Parametros.utilizaSeqLoteAutomatica, 1)) {
                PesquisaLote();
            } else {
                SelecionaLoteEscala();
                mensagem("Está parametrizado para seguir a sequência da ESCALA DE ABATE.");
            }
            // After a lot is chosen the controller moves straight on to the ear tag, except when
            // tipo_leitor is "L", where it stays on F3.
            if (op.selecionouLoteAbate && !igual(Parametros.tipo_leitor, "L")) {
                op.atalhoAcionado = VK_F2;
                pnlAguardandoBrinco->show();
                CalculaSequenciaAbate();
                edtBrinco->setText("?");
                if (!ehSigla(vDIAOld)) limparSelecoesAnimal(true);
            }
            escreveLabelsLote();
            // Stamps are loaded only for a real lot id; a null or unassigned id would load nothing
            // meaningful.
            if (!RegistroAbate.idLoteAbate.isNull() && !RegistroAbate.idLoteAbate.isUnassigned())
                CarregaCarimbos(RegistroAbate.idLoteAbate);
            RegistroAbate.id_recebimento_gado = db::Value::null();
            break;
        case VK_F2:
            // The tag field only opens once a lot is chosen; otherwise the controller falls back
            // to F3.
            if (op.selecionouLoteAbate) {
                pnlAguardandoBrinco->hide();
                habilitaFoca(pnlEdtBrinco, edtBrinco);
            } else {
                op.atalhoAcionado = VK_F3;
                mensagem("Selecione o Lote para informar o Brinco!");
            }
            break;
        // Four cases by where and how the badge is handled: not here and not method C, a printed
        // label at the second point; not here with method C, badge read later, go on to sex (F5);
        // here with method E, label printed on F12; here with method C, open the badge field.
        case VK_F4: {
            const bool pontoAqui = igual(Parametros.pontoLeituraCracha, 1);
            const bool metodoC = igual(Parametros.metodoIdentificaAnimalAbate, "C");
            if (!pontoAqui && !metodoC) {
                mensagem("A Etiqueta será impressa no 2º PONTO!");
            } else if (!pontoAqui && metodoC) {
                ui::MostraAviso("O Crachá será lido no 2º Ponto de Controle!", 15);
                if (op.leuBrinco) op.atalhoAcionado = VK_F5;
                else semBrinco("É necessário LER O BRINCO antes!");
            } else if (igual(Parametros.metodoIdentificaAnimalAbate, "E")) {
                mensagem("A Etiqueta será impressa ao CONFIRMAR com F12!");
            } else if (metodoC) {
                if (op.leuBrinco) habilitaFoca(pnlEdtCracha, edtCracha);
                else semBrinco("É necessário LER O BRINCO antes!");
            }
            break;
        }
        case VK_F5:
            if (op.leuBrinco) {
                habilitaFoca(pnlEdtSexo, edtSexo);
                // F5 toggles sex: a recorded "F" becomes "M", anything else becomes "F", then
                // ValidaSexo checks the new value.
                const QString novo = igual(RegistroAbate.sexo.value, "F") ? "M" : "F";
                edtSexo->setText(novo);
                ValidaSexo();
            } else {
                mensagem("É necessário LER O BRINCO antes !");
            }
            break;
        case VK_F6:
            if (op.leuBrinco) {
                habilitaFoca(pnlEdtIdade, edtIdade);
                ValidaIdade();
            } else {
                semBrinco("É necessário LER O BRINCO antes !");
            }
            break;
        case VK_F7:
            if (op.leuBrinco) {
                habilitaFoca(pnlEdtRaca, dblkRaca);
                ValidaRaca();
            } else {
                semBrinco("É necessário LER O BRINCO antes !");
            }
            break;
        case VK_F8:
            if (op.leuBrinco) {
                habilitaFoca(pnlEdtDesclassificacao, dblkDesclassificacao);
                // F8 toggles the reason list's popup, so pressing it twice closes the list again.
                if (dblkDesclassificacao->view()->isVisible()) dblkDesclassificacao->hidePopup();
                else dblkDesclassificacao->showPopup();
                if (RegistroAbate.anomalias.desclassificadoCanaleta)
                    dblkDesclassificacao->setPlaceholderText(
                        QString::fromStdString(Parametros.motivoDesclassificacaoCanaleta.toText()));
                else
                    DesmarcaMotivos();
                RegistroAbate.anomalias.desclassificadoCanaleta = true;
                AtualizaCoresAnomalias();
            } else {
                semBrinco("É necessário LER O BRINCO antes !");
            }
            break;
        case VK_F9: {
            // Genre is only editable when both its panels are shown; returning here skips the
            // colour, confirm and highlight refresh, so the screen stays as it was.
            if (!pnlGeneroContainer->isVisible() || !pnlGeneroCarimbo->isVisible()) return;
            const QString idade = edtIdade->text().trimmed();
            // Genre depends on age, so an empty or unknown age code sends the controller to the
            // age step (F6) with a large warning.
            if (idade.isEmpty()) {
                op.atalhoAcionado = VK_F6;
                mensagemTecnica("É necessário informar a Idade antes !", 15);
            } else if (!ExisteCodigoIdade(idade)) {
                op.atalhoAcionado = VK_F6;
                mensagemTecnica("IDADE informada não cadastrada!!", 15);
            } else if (op.leuBrinco) {
                CarregaGeneros();
                mensagemTecnica("");
                habilitaFoca(pnlEdtGenero, DBLkGenero);
                AtualizaGenero();
            } else {
                semBrinco("É necessário LER O BRINCO antes !");
            }
            break;
        }
        case VK_F10:
            if (!pnlCarimboContainer->isVisible() || !pnlGeneroCarimbo->isVisible()) return;
            if (op.leuBrinco) {
                pnlEdtCarimbo->setEnabled(true);
                dblkCarimbo->setEnabled(true);
                // A single stamp is selected automatically so the operator only needs to confirm
                // it.
                if (dblkCarimbo->count() == 1) {
                    dblkCarimbo->setCurrentIndex(0);
                    AtualizaCarimbo();
                    setKeyPreview(true);
                }
                dblkCarimbo->setFocus();
                AtualizaCarimbo();
            } else {
                semBrinco("É necessário LER O BRINCO antes !");
            }
            break;
        case VK_F1:
        case VK_F11:
            // F1 opens typification and F11 quality; both share the panel visibility check and the
            // tag requirement.
            if (!pnlTipificacaoQualidade->isVisible()) return;
            if (op.leuBrinco) {
                const bool tip = op.atalhoAcionado == VK_F1;
                carregaClassificacao(tip);
                mensagemTecnica("");
                if (tip) {
                    habilitaFoca(pnlEdtTipificacao, DBLkTipificacao);
                    AtualizaTipificacao();
                } else {
                    habilitaFoca(pnlEdtQualidade, DBLkQualidade);
                    AtualizaQualidade();
                }
            } else {
                semBrinco("É necessário LER O BRINCO antes !");
            }
            break;
        default:
            break;
    }
    AtualizaCoresAnomalias();
    HabilitaConfirma();
    // F12 reaches the default case of the switch and is acted on here, after colours and the
    // confirm state are up to date.
    if (op.atalhoAcionado == VK_F12) btnConfirmaClick();
    // Repaints at once so the new highlight is visible before the next reader packet is processed.
    QApplication::processEvents();
}

// Returns every step field to the idle state: disabled, face colour with blue text, shortcut
// labels silver, message line white. The badge panel's state then follows pontoLeituraCracha:
// enabled at 1, replaced by a notice at 2.
void TF_PontoControleRastreabilidade1::LimpaPaineis() {
    // At the idle screen the form holds the focus and sees every key first: a reader's
    // keystrokes must never land as text in a field that is about to be disabled.
    if (QWidget* foco = QApplication::focusWidget()) {
        for (QWidget* painel : {pnlEdtBrinco, pnlEdtCracha, pnlEdtIdentificadorRFID, pnlEdtSexo, pnlEdtIdade,
                                pnlEdtRaca, pnlEdtDesclassificacao, pnlEdtGenero, pnlEdtCarimbo, pnlEdtTipificacao,
                                pnlEdtQualidade})
            if (painel->isAncestorOf(foco)) {
                setFocus();
                break;
            }
    }
    for (QLabel* a : {pnlAtalhoLote, pnlAtalhoBrinco, pnlAtalhoCracha, pnlAtalhoSexo, pnlAtalhoIdade, pnlAtalhoRaca,
                      pnlAtalhoDesclassificacao, pnlAtalhoGenero, pnlAtalhoCarimbo, pnlAtalhoTipificacao,
                      pnlAtalhoQualidade, pnlAtalhoConfirma})
        cores::pintar(a, cores::prata, Qt::black);
    // Panel and the control inside it are painted together so a previous anomaly red cannot remain
    // on either.
    const std::pair<QWidget*, QWidget*> campos[] = {
        {pnlEdtBrinco, edtBrinco},         {pnlEdtCracha, edtCracha},
        {pnlEdtIdentificadorRFID, edtIdentificadorRFID}, {pnlEdtSexo, edtSexo},
        {pnlEdtIdade, edtIdade},           {pnlEdtRaca, dblkRaca},
        {pnlEdtDesclassificacao, dblkDesclassificacao}, {pnlEdtGenero, DBLkGenero},
        {pnlEdtCarimbo, dblkCarimbo},      {pnlEdtTipificacao, DBLkTipificacao},
        {pnlEdtQualidade, DBLkQualidade},
    };
    for (auto [painel, campo] : campos) {
        cores::pintar(painel, cores::face, cores::azul);
        cores::pintar(campo, cores::face, cores::azul);
        painel->setEnabled(false);
    }
    pnlAguardandoBrinco->hide();
    cores::pintar(lblMensagem, cores::fundoMensagem, cores::branco);
    pnlEdtCracha->setEnabled(igual(Parametros.pontoLeituraCracha, 1));
    pnlAvisoPontoCracha->setVisible(igual(Parametros.pontoLeituraCracha, 2));
    pnlEdtCracha->setVisible(!igual(Parametros.pontoLeituraCracha, 2));
    ajustaAlturaPorClassificacao();
}

// Paints the tag, sex, age, breed and disqualification fields red with white text while
// RegistroAbate records an anomaly for them, and back to face/blue otherwise. Sex also turns red
// on a reception-sex anomaly, age on a chronology anomaly.
void TF_PontoControleRastreabilidade1::AtualizaCoresAnomalias() {
    const TAnomalia& a = RegistroAbate.anomalias;
    auto cor = [](QWidget* painel, QWidget* campo, bool anomalia) {
        const QColor fundo = anomalia ? cores::vermelho : cores::face;
        const QColor texto = anomalia ? cores::branco : cores::azul;
        // The panel may be null; the field itself is always painted.
        if (painel) cores::pintar(painel, fundo, texto);
        cores::pintar(campo, fundo, texto);
    };
    cor(pnlEdtBrinco, edtBrinco, a.DIA.conta());
    cor(pnlEdtSexo, edtSexo, a.sexo.conta() || a.sexoRecebimento.conta());
    cor(pnlEdtIdade, edtIdade, a.idade.conta() || a.cronologia.conta());
    cor(pnlEdtRaca, dblkRaca, a.raca.conta());
    cor(pnlEdtDesclassificacao, dblkDesclassificacao, a.desclassificadoCanaleta);
    QApplication::processEvents();
}

// Confirm requires no RFID read error, a selected lot, a read ear tag and an open lot; when the
// badge is read at this point by method C, the badge must have been read too.
void TF_PontoControleRastreabilidade1::HabilitaConfirma() {
    const TOperacao& op = operacaoTela;
    bool ok = !op.erroLeituraRFID && op.selecionouLoteAbate && op.leuBrinco && !loteEncerrado(RegistroAbate);
    if (igual(Parametros.pontoLeituraCracha, 1) && igual(Parametros.metodoIdentificaAnimalAbate, "C"))
        ok = ok && op.leuCracha;
    btnConfirma->setEnabled(ok);
    DestacaAtalhos();
}

// Highlights the label of the current step; at the default case the confirm label lights only if
// the button is enabled.
void TF_PontoControleRastreabilidade1::DestacaAtalhos() {
    for (QLabel* a : {pnlAtalhoLote, pnlAtalhoBrinco, pnlAtalhoCracha, pnlAtalhoSexo, pnlAtalhoIdade, pnlAtalhoRaca,
                      pnlAtalhoConfirma, pnlAtalhoGenero})
        cores::pintar(a, cores::prata, Qt::black);
    auto destaca = [](QLabel* a) { cores::pintar(a, cores::destaque, Qt::black); };
    const TOperacao& op = operacaoTela;
    switch (op.atalhoAcionado) {
        case PassoInicio:
        case VK_F3: destaca(pnlAtalhoLote); break;
        case PassoProximoAnimal:
        case VK_F2: destaca(pnlAtalhoBrinco); break;
        case VK_F1: destaca(pnlAtalhoTipificacao); break;
        case VK_F4: destaca(pnlAtalhoCracha); break;
        case VK_F5: destaca(pnlAtalhoSexo); break;
        case VK_F6: destaca(pnlAtalhoIdade); break;
        case VK_F7: destaca(pnlAtalhoRaca); break;
        case VK_F9: destaca(pnlAtalhoGenero); break;
        case VK_F10: destaca(pnlAtalhoCarimbo); break;
        case VK_F11: destaca(pnlAtalhoQualidade); break;
        case VK_F12: destaca(pnlAtalhoConfirma); break;
        default:
            if (btnConfirma->isEnabled()) destaca(pnlAtalhoConfirma);
            break;
    }
    // Once an animal can be confirmed, confirm and the optional data keys light together. This
    // test differs from HabilitaConfirma: the badge counts whenever pontoLeituraCracha is 1, and
    // the RFID error only when AtivaLeitor2 is 1.
    bool aberto = op.selecionouLoteAbate && op.leuBrinco && !loteEncerrado(RegistroAbate);
    if (igual(Parametros.pontoLeituraCracha, 1)) aberto = aberto && op.leuCracha;
    if (parametroPeriferico.AtivaLeitor2 == 1) aberto = aberto && !op.erroLeituraRFID;
    if (aberto)
        for (QLabel* a : {pnlAtalhoConfirma, pnlAtalhoSexo, pnlAtalhoIdade, pnlAtalhoRaca, pnlAtalhoGenero,
                          pnlAtalhoTipificacao, pnlAtalhoQualidade})
            destaca(a);
}

// Closes any open list popup so a step change never leaves a list open over a disabled panel.
void TF_PontoControleRastreabilidade1::FechaListas() {
    for (QComboBox* c : {dblkRaca, dblkDesclassificacao, DBLkGenero, dblkCarimbo, DBLkTipificacao, DBLkQualidade})
        if (c->view()->isVisible()) c->hidePopup();
}

void TF_PontoControleRastreabilidade1::DesmarcaMotivos() {
    // The static_cast requires the reason combo's model to be a QStandardItemModel with an item in
    // every row.
    auto* model = static_cast<QStandardItemModel*>(dblkDesclassificacao->model());
    for (int i = 0; i < model->rowCount(); ++i) model->item(i)->setCheckState(Qt::Unchecked);
    dblkDesclassificacao->setPlaceholderText("");
}

// Forgets the RFID tag and its read error, so a new read starts from a clean state.
void TF_PontoControleRastreabilidade1::LimpaTagRFID() {
    RegistroAbate.tagRFID = db::Value::null();
    edtIdentificadorRFID->setText("?");
    operacaoTela.erroLeituraRFID = false;
}

// Clears the messages and the RFID error shown after a failed read; the timer is stopped so this
// runs once per start, and HabilitaConfirma runs again because the RFID error gates confirmation.
void TF_PontoControleRastreabilidade1::TimerLimpaMensagemTimer() {
    mensagem("");
    mensagemTecnica("");
    operacaoTela.erroLeituraRFID = false;
    TimerLimpaMensagem->stop();
    edtIdentificadorRFID->clear();
    cores::pintar(edtIdentificadorRFID, cores::face, cores::azul);
    cores::pintar(pnlEdtIdentificadorRFID, cores::face, cores::azul);
    HabilitaConfirma();
}

// Returns true for keys it consumed, false so the caller can pass the rest on.
bool TF_PontoControleRastreabilidade1::trataTeclaForm(int key, Qt::KeyboardModifiers mods) {
    const bool ctrlShift = (mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier);
    // Ctrl+Shift combinations are reserved, so function keys with both held are not steps.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12 && !ctrlShift) {
        // F8 first resets the disqualification flag and reloads the reason list before the step
        // runs.
        if (key == Qt::Key_F8) {
            RegistroAbate.anomalias.desclassificadoCanaleta = false;
            carregaListaMotivos();
        }
        // Relies on the Windows VK_F1..VK_F12 codes being consecutive: Qt::Key_F5 gives VK_F1 + 4,
        // which is VK_F5.
        operacaoTela.atalhoAcionado = VK_F1 + (key - Qt::Key_F1);
        ExecutaAtalho();
        return true;
    }
    if (ctrlShift && key == Qt::Key_B) {
        const auto resposta = ui::dialogs().input(this, "Código de Barras - MANUAL", "Código de Barras:", "");
        // A manual barcode is upper-cased and handed to the same packet handler the reader uses;
        // empty or cancelled input does nothing.
        if (resposta && !resposta->trimmed().isEmpty()) ComDataPacketPacket(resposta->toUpper());
        return true;
    }
    if (ctrlShift && key == Qt::Key_D) {
        const auto resposta = ui::dialogs().input(this, "Alteração Data Abate", "Data Abate:", "");
        if (resposta && !resposta->trimmed().isEmpty()) {
            const QString digitada = resposta->trimmed();
            // dataAbate_ and the displayed date change only when DataAbateDigitada accepts the
            // text.
            if (const auto data = DataAbateDigitada(digitada.toStdString())) {
                dataAbate_ = *data;
                edtDataAbate->setText(QString::fromStdString(dataAbate_.toDateText()));
            } else {
                // A typing slip must not move the day's records to another date unnoticed.
                ui::MostraAviso(QString::fromUtf8("Data Abate inválida: ") + digitada +
                                    QString::fromUtf8("\rInforme a data como dd/mm/aaaa."),
                                15);
            }
        }
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && edtSequenciaAbate->hasFocus()) {
        // Zero or a negative sequence closes the reprint panel; a positive one reprints that
        // sequence.
        if (edtSequenciaAbate->Value() <= 0) {
            PanelSequenciaAbate->hide();
            edtSequenciaAbate->clear();
        } else {
            ReimprimeSequencia();
        }
        return true;
    }
    return false;
}

bool TF_PontoControleRastreabilidade1::FormKeyDown(QKeyEvent* e) {
    bool handled = false;
    // handled is captured by reference so the result of trataTeclaForm survives the lambda call.
    leituras_.asOperator([&] { handled = trataTeclaForm(e->key(), e->modifiers()); });
    return handled;
}

// Runs a handler so that no exception derived from std::exception leaves it: session::Abort ends
// the action silently, a lost connection shows in the two message lines, and any other error is
// logged and shown in a dialog.
void TF_PontoControleRastreabilidade1::protegido(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const session::Abort&) {
    } catch (const std::exception& e) {
        // The plant's server away: one line while it lasts, not a box per key or reader
        // packet; the next action connects again.
        if (db::isLostConnection(e)) {
            mensagem(QString::fromUtf8(session::kSemConexaoPlanta), true);
            mensagemTecnica(QString::fromUtf8("Mensagem Técnica: ") + QString::fromUtf8(e.what()), 11);
            return;
        }
        session::stationlog::error(e.what());
        ui::dialogs().error(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

}  // namespace controlpoint
