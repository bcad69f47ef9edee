// Choosing the slaughter lot and loading its figures.
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include "controlpoint/queries.h"
#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "db/query.h"
#include "session/routines.h"
#include "ui/dialog_service.h"

namespace controlpoint {

// Reads the lot's columns from whichever query found it into RegistroAbate. It shows the
// hide-label panel only when the lot's flag is exactly 1. The search dialog, the scale selection
// and the reload all come through here, so the panel always matches the lot the record holds.
void TF_PontoControleRastreabilidade1::lerLote(const db::Query& q) {
    lerCamposLote(q, RegistroAbate);
    pnlEtiquetaCouro->setVisible(RegistroAbate.ImprimirEtiquetaCouro == 1);
}

void TF_PontoControleRastreabilidade1::PesquisaLote() {
    ResetAnimal();
    LimpaTagRFID();
    // The dialog is held by a unique_ptr so that fechamento can destroy it, on both paths, before
    // the window is reactivated and the figures reload.
    auto dialogo = std::make_unique<TF_PontoControlePesquisaLote>(conn_, this);
    // Whatever happens in the dialog or while taking its row, the lot state is made
    // consistent again and the dependent figures reloaded.
    auto fechamento = [&] {
        // Taken from the lot id the record holds when the dialog ends, accepted, cancelled or
        // failed.
        operacaoTela.selecionouLoteAbate = temTexto(RegistroAbate.idLoteAbate);
        // For reader type "L" the F2 shortcut is put in operacaoTela and run at once through
        // ExecutaAtalho.
        if (igual(Parametros.tipo_leitor, "L")) {
            operacaoTela.atalhoAcionado = VK_F2;
            ExecutaAtalho();
        }
        // The dialog is destroyed here, before activateWindow, so the form is the window that
        // takes the keys back.
        dialogo.reset();
        // The operator goes on typing on the control point.
        activateWindow();
        CarregaQuantidadesGTA(conn_, RegistroAbate.idLoteAbate, RegistroAbate.Gta);
        DefineValidacoesDestino(conn_, RegistroAbate);
        CarregaGeneros();
        AtualizaSequenciasGeradas();
    };
    // The catch runs fechamento and rethrows, and the normal path runs it after the try, so it
    // runs once whichever way the dialog ends.
    try {
        dialogo->abrir(Parametros.defaultCompany, dataAbate_);
        if (ui::dialogs().exec(*dialogo) == QDialog::Accepted) {
            const db::Query& q = dialogo->Q_PesquisaLote();
            lerLote(q);
            // Only a null id is replaced by 0, so the sigla lookup gets a number.
            if (RegistroAbate.idLoteAbate.isNull()) RegistroAbate.idLoteAbate = db::Value::real(0);
            CarregaSiglasRastreabilidade(conn_, RegistroAbate.idLoteAbate, SiglaRastreabilidade);
        }
    } catch (...) {
        fechamento();
        throw;
    }
    fechamento();
}

void TF_PontoControleRastreabilidade1::SelecionaLoteEscala() {
    // Kept to compare against the lot found below, which decides whether the vehicle stamps are
    // cleared and reloaded.
    const db::Value loteAnterior = RegistroAbate.idLoteAbate;
    ResetAnimal();
    LimpaTagRFID();
    {
        db::Query q(conn_, sql::Q_LoteAbateAutomaticoEscala);
        q.bindText("EMPRESA", Parametros.defaultCompany);
        q.bindDate("DATA_ABATE", dataAbate_);
        // With sequence type "E" the sequence is counted per company, so the company is bound; any
        // other type binds 0. For example, company 3 with type "E" binds 3, and type "G" binds 0.
        q.bindDouble("EMPRESA_SEQUENCIA",
                     igual(Parametros.tipo_sequencia_abate, "E") ? Parametros.defaultCompany : db::Value::real(0));
        q.open();
        // Only the first row of the lookup becomes the lot.
        if (!q.eof()) {
            lerLote(q);
            CarregaSiglasRastreabilidade(conn_, RegistroAbate.idLoteAbate, SiglaRastreabilidade);
        } else {
            // No scheduled lot for the day: every lot field goes null and the hide-label flag goes
            // to 0, so the record and the panel show no lot.
            TRegistroAbate& r = RegistroAbate;
            for (db::Value* v : {&r.idOrdemCompraGado, &r.idLoteAbate, &r.numeroLoteAbate, &r.quantidadeCbLote,
                                 &r.quantidadeCbAbatidaLote, &r.sequenciaLote, &r.destino.siglaDestinoAbate,
                                 &r.destino.siglaDestinoRebaixada, &r.destino.exigenciaCronologia,
                                 &r.destino.mesMinimoCronologia, &r.destino.mesMaximoCronologia,
                                 &r.destino.motivoDesclassCronologia, &r.qtdeMachoRecebimento,
                                 &r.qtdeFemeaRecebimento})
                *v = db::Value::null();
            r.ImprimirEtiquetaCouro = 0;
            pnlEtiquetaCouro->hide();
        }
    }
    operacaoTela.selecionouLoteAbate = temTexto(RegistroAbate.idLoteAbate);
    // The vehicle stamp belongs to the lot's reception: it carries over from animal to
    // animal of the lot (this runs after every confirmation), and a new lot starts without
    // one and brings its own stamps.
    if (!RegistroAbate.idLoteAbate.sameAs(loteAnterior)) {
        RegistroAbate.id_recebimento_gado = db::Value::null();
        dblkCarimbo->clear();
        // A null or empty id leaves the stamp list empty.
        if (!RegistroAbate.idLoteAbate.isEmpty()) CarregaCarimbos(RegistroAbate.idLoteAbate);
    }
    // A null lot id skips these loads, so the GTA figures and destination rules stay as they were.
    if (!RegistroAbate.idLoteAbate.isNull()) {
        CarregaQuantidadesGTA(conn_, RegistroAbate.idLoteAbate, RegistroAbate.Gta);
        CarregaGeneros();
        DefineValidacoesDestino(conn_, RegistroAbate);
    }
}

// Re-reads the lot only when one was selected, but the GTA figures and destination rules reload in
// every case.
void TF_PontoControleRastreabilidade1::RecarregaLote() {
    if (operacaoTela.selecionouLoteAbate) {
        db::Query q(conn_, sql::Q_LoteAbate);
        q.bindDouble("ID_LOTE_ABATE", RegistroAbate.idLoteAbate);
        q.open();
        CarregaGeneros();
        if (!q.eof()) {
            // lerLote overwrites the id, so the selected id is saved and put back. The lines after
            // it rewrite the counts and texts as plain values, so a null column arrives as 0 or as
            // text, not as null.
            const db::Value id = RegistroAbate.idLoteAbate;
            lerLote(q);
            RegistroAbate.idLoteAbate = id;
            RegistroAbate.quantidadeCbLote = db::Value::real(q.field("QUANTIDADE_CABECAS").toDouble());
            RegistroAbate.quantidadeCbAbatidaLote = db::Value::real(q.field("QUANTIDADE_CABECAS_ABATIDAS").toDouble());
            RegistroAbate.destino.siglaDestinoRebaixada = db::Value::text(q.field("SIGLA_DESTINO_REBAIXADA").toText());
            RegistroAbate.qtdeMachoRecebimento = db::Value::real(q.field("QTDE_MACHO").toDouble());
            RegistroAbate.qtdeFemeaRecebimento = db::Value::real(q.field("QTDE_FEMEA").toDouble());
            escreveLabelsLote();
        }
    }
    CarregaQuantidadesGTA(conn_, RegistroAbate.idLoteAbate, RegistroAbate.Gta);
    DefineValidacoesDestino(conn_, RegistroAbate);
}

// Stores the computed sequence in the record and shows it. For the company country code "5860" the
// ear-tag number also takes the sequence text.
void TF_PontoControleRastreabilidade1::CalculaSequenciaAbate() {
    RegistroAbate.sequenciaAbate = controlpoint::CalculaSequenciaAbate(conn_, Parametros, RegistroAbate, dataAbate_);
    lblDescricaoSeqAbate->setText(QString::fromStdString(RegistroAbate.sequenciaAbate.toText()));
    if (session::GetConfigValto(conn_, "codigo_pais_empresa").toText() == "5860")
        RegistroAbate.numeroBrinco = db::Value::text(RegistroAbate.sequenciaAbate.toText());
}

// Does nothing unless informar_veiculo_ponto1 is 1. Each stamp is added with its receiving id as
// item data, and index -1 leaves none chosen, so the operator must pick one.
void TF_PontoControleRastreabilidade1::CarregaCarimbos(const db::Value& idLoteAbate) {
    if (!igual(Parametros.informar_veiculo_ponto1, 1)) return;
    db::Query q(conn_, sql::Q_Carimbo);
    q.bindDouble("id_lote_abate", idLoteAbate);
    q.open();
    dblkCarimbo->clear();
    for (; !q.eof(); q.next())
        dblkCarimbo->addItem(QString::fromStdString(q.field("CARIMBO_RECEPCAO").toText()),
                             q.field("ID_RECEBIMENTO_GADO").toDouble());
    dblkCarimbo->setCurrentIndex(-1);
}

}  // namespace controlpoint
