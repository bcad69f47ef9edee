// Showing and closing the control point: parameters, lists, reader ports and the layout
// of the screen by the parameters.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QCloseEvent>
#include <QLayout>
#include <QTextDocument>

#include "controlpoint/queries.h"
#include "controlpoint_ui/ajuste_tela.h"
#include "controlpoint_ui/form.h"
#include "db/query.h"
#include "peripherals_ui/com_led.h"
#include "session/routines.h"
#include "ui/toolbar.h"

namespace controlpoint {

namespace {
// Converts a database value to its text for the lists and grids.
QString texto(const db::Value& v) { return QString::fromStdString(v.toText()); }
}  // namespace

// Spontaneous shows, those from the window system such as a restore, return early, so FormShow
// runs only when the application shows the form. pronto_ is set afterwards even when FormShow
// failed inside protegido.
void TF_PontoControleRastreabilidade1::showEvent(QShowEvent* e) {
    ui::TCF_Single_Form7::showEvent(e);
    if (e->spontaneous()) return;
    protegido([this] { FormShow(); });
    // A start-up that failed half-way has shown its error; the form stays open in the
    // state it reached, and whoever waits for it (a host's script) goes on.
    pronto_ = true;
}

// Ports are closed before the base class handles the close.
void TF_PontoControleRastreabilidade1::closeEvent(QCloseEvent* e) {
    FormClose();
    ui::TCF_Single_Form7::closeEvent(e);
}

// Loads everything in this order: CarregaParametros sets the printer ports and abrePerifericos
// then overrides them with the station's ports, so swapping the two would lose the station's
// printers. AjustaTelaParametros comes after abrePerifericos because it reads the station's
// second-reader flag. pronto_ stays false until the end.
void TF_PontoControleRastreabilidade1::FormShow() {
    pronto_ = false;
    vCodigoBarraUSB.clear();
    {
        // Any row from this test turns the EcoTrace integration on.
        db::Query q(conn_, sql::Q_TestaMetodo);
        q.open();
        integracaoEcoTrace = !q.eof();
        Q_TestaMetodoAberto = true;
    }
    // The slaughter date is the server's date, not the station clock's.
    dataAbate_ = session::GetDataServidor(conn_).date();
    edtDataAbate->setText(QString::fromStdString(dataAbate_.toDateText()));
    segundaVia = false;
    ultimaEtiqueta = false;
    PanelSequenciaAbate->hide();
    CarregaParametros();
    B_Impressora->setVisible(igual(Parametros.metodoIdentificaAnimalAbate, "E") && igual(Parametros.pontoLeituraCracha, 1));
    carregaRacas();
    carregaListaMotivos();
    abrePerifericos();
    AjustaQuadroSequencias();
    lblTopoCracha->setText(igual(Parametros.metodoIdentificaAnimalAbate, "C") ? "Crachá" : "Etiqueta");
    pnlAtalhoCracha->setText(igual(Parametros.metodoIdentificaAnimalAbate, "C") ? "F4" : "");
    carregaLegendaIdade();
    operacaoTela.atalhoAcionado = PassoInicio;
    ExecutaAtalho();
    CarregaGeneros();
    // With the automatic scale sequence on, the F3 shortcut selects the lot at start-up.
    if (igual(Parametros.utilizaSeqLoteAutomatica, 1)) {
        operacaoTela.atalhoAcionado = VK_F3;
        ExecutaAtalho();
    }
    AjustaTelaParametros();
    ui::OrdenaBotoesToolBar(ToolBar1);
    abreGrf();
    pronto_ = true;
}

// The listed fields are nulled and both ports reset to "TSPRN" before the queries, so a failed
// statement leaves them null rather than holding the last showing's values. Fields outside the
// list, such as informar_veiculo_ponto1, informa_genero_primeiro_ponto,
// exibi_quadro_sequencia_gerada and tipo_leitor, keep their previous values if their statement
// fails.
void TF_PontoControleRastreabilidade1::CarregaParametros() {
    TParametros& p = Parametros;
    p.defaultCompany = session::GetEmpresaSessao(conn_);
    p.estacao = db::Value::text(session::NomeEstacao());
    for (db::Value* v : {&p.pontoLeituraCracha, &p.metodoIdentificaAnimalAbate, &p.idLayoutEtqIdentificaAbate,
                         &p.modoDesclassificacaoRastreab, &p.motivoDesclassificacaoCanaleta,
                         &p.utilizaSeqLoteAutomatica, &p.permiteAlterarSeq, &p.limpa_brinco_primeiro_ponto,
                         &p.tolerancia_mes, &p.utiliza_tolerancia_descl_idade, &p.layout_etiqueta_ativo,
                         &p.ponto_desclass_cronologia, &p.novo_layout, &p.NaoAlteraClassifPontoAnt,
                         &p.layout_etiqueta_couro, &p.imprimir_etiqueta_couro_p1, &p.layout_etiqueta_couro_ativo,
                         &p.novo_layout_etiqueta_couro})
        *v = db::Value::null();
    p.portaImpressora = "TSPRN";
    p.portaImpressoraCouro = "TSPRN";
    p.buscaSequenciaRastreabilidade = session::GetConfigValto(conn_, "BUSCAR_SEQ_RASTREABILIDADE");
    p.tipo_sequencia_abate = session::GetConfigValto(conn_, "TIPO_SEQUENCIA_ABATE");

    // Either statement may fail on an installation that lacks a column; the control point
    // then works with what was loaded so far.
    try {
        db::Query q(conn_, sql::Q_Parametros);
        q.bindDouble("EMPRESA", p.defaultCompany);
        q.open();
        if (!q.eof()) {
            p.utilizaSeqLoteAutomatica = q.field("UTILIZA_SEQ_ESCALA_ABATE");
            p.permiteAlterarSeq = q.field("PERMITE_ALTERAR_SEQ_ABATE");
            p.pontoLeituraCracha = q.field("PONTO_LEITURA_CRACHA_RASTREAB");
            p.metodoIdentificaAnimalAbate = q.field("METODO_IDENTIFICA_ANIMAL_ABATE");
            p.idLayoutEtqIdentificaAbate = q.field("ID_LAYOUT_ETQ_IDENTIFICA_ABATE");
            p.modoDesclassificacaoRastreab = q.field("MODO_DESCLASSIFICACAO_RASTREAB");
            p.motivoDesclassificacaoCanaleta = q.field("MOTIVO_DESCLASSIFICA_CANALETA");
            p.limpa_brinco_primeiro_ponto = q.field("LIMPA_BRINCO_PRIMEIRO_PONTO");
            p.obriga_raca_primeiro_ponto = q.field("OBRIGA_RACA_PRIMEIRO_PONTO");
            p.informa_genero_primeiro_ponto = q.field("INFORMA_GENERO_PRIMEIRO_PONTO");
            p.tolerancia_mes = q.field("TOLERANCIA_MES");
            p.utiliza_tolerancia_descl_idade = q.field("UTILIZA_TOLERANCIA_DESCL_IDADE");
            p.layout_etiqueta_ativo = q.field("LAYOUT_ATIVO");
            p.novo_layout = q.field("NOVO_LAYOUT");
            p.informar_veiculo_ponto1 = q.field("INFORMAR_VEICULO_PONTO1");
            p.exibi_quadro_sequencia_gerada = q.field("EXIBIR_QUADRO_PONTO1");
            p.ponto_desclass_cronologia = q.field("PONTO_DESCLASS_CRONOLOGIA");
            p.NaoAlteraClassifPontoAnt = q.field("NAO_ALTERA_CLASSIF_PONTO_ANT");
            // These four are converted to numbers while the others are taken as read. A null
            // LAYOUT_ATIVO_COURO becomes int32 0, which igualZero counts as inactive, so the hide
            // label stops with the inactive-layout notice. A null LAYOUT_ATIVO stays null and is
            // not treated as inactive.
            p.imprimir_etiqueta_couro_p1 = db::Value::real(q.field("IMPRIMIR_ETIQUETA_COURO_P1").toDouble());
            p.layout_etiqueta_couro = q.field("ID_LAYOUT_ETIQUETA_COURO");
            p.layout_etiqueta_couro_ativo = db::Value::int32(q.field("LAYOUT_ATIVO_COURO").toInt32());
            p.novo_layout_etiqueta_couro = db::Value::int32(q.field("NOVO_LAYOUT_COURO").toInt32());
            // When the row exists this replaces the "TSPRN" default, even with empty text; a
            // station port set in abrePerifericos then replaces it in turn.
            p.portaImpressoraCouro = q.field("PORTA_IMPRESSAO_PONTO1_COURO").toText();
            // The GRF layout is the identification layout's id, and abreGrf later looks it up.
            SetLayout_EXP_GRF(q.field("ID_LAYOUT_ETQ_IDENTIFICA_ABATE").toDouble());
        }
    } catch (const std::exception&) {
    }
    try {
        db::Query q(conn_, sql::Q_TipoLeitor);
        q.bindText("estacao", p.estacao);
        q.bindDouble("codigo_empresa", p.defaultCompany);
        q.open();
        // Without a row for this station and company, tipo_leitor keeps its previous value.
        if (!q.eof()) p.tipo_leitor = q.field("TIPO_LEITOR");
    } catch (const std::exception&) {
    }
    definirMotivosFixos(RegistroAbate.anomalias);
}

// Each breed carries its id as item data and its code under kRoleCodigoRaca. Index -1 leaves no
// breed chosen.
void TF_PontoControleRastreabilidade1::carregaRacas() {
    db::Query q(conn_, sql::Q_Raca);
    q.open();
    dblkRaca->clear();
    for (; !q.eof(); q.next()) {
        dblkRaca->addItem(texto(q.field("DESCRICAO")), q.field("ID_RACA").toDouble());
        dblkRaca->setItemData(dblkRaca->count() - 1, q.field("CODIGO_RACA").toDouble(), kRoleCodigoRaca);
    }
    dblkRaca->setCurrentIndex(-1);
}

// Requires the combo's model to be a QStandardItemModel, since it is cast without a check. Each
// reason shows its sigla as a checkable item, with the description as tooltip and under
// Qt::UserRole.
void TF_PontoControleRastreabilidade1::carregaListaMotivos() {
    db::Query q(conn_, sql::Q_MotivoDesclassificacao);
    q.open();
    auto* model = static_cast<QStandardItemModel*>(dblkDesclassificacao->model());
    model->clear();
    for (; !q.eof(); q.next()) {
        auto* item = new QStandardItem(texto(q.field("SIGLA")));
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        item->setToolTip(texto(q.field("DESCRICAO")));
        item->setData(texto(q.field("DESCRICAO")), Qt::UserRole);
        model->appendRow(item);
    }
    dblkDesclassificacao->setCurrentIndex(-1);
    atualizaTextoMotivos();
}

void TF_PontoControleRastreabilidade1::carregaLegendaIdade() {
    mmLegendaIdade->clear();
    try {
        db::Query q(conn_, sql::Q_LegendaIdade);
        q.open();
        QStringList linhas;
        for (; !q.eof(); q.next()) linhas << texto(q.field("LEGENDA"));
        mmLegendaIdade->setPlainText(linhas.join('\n'));
        // Subtracts the frame on both sides, the document margin on both sides and 4 pixels, so
        // the font is fitted to the usable width. Any failure leaves the legend empty.
        const int margens = 2 * mmLegendaIdade->frameWidth() + 2 * int(mmLegendaIdade->document()->documentMargin()) + 4;
        ajustaFonteAoEspaco(mmLegendaIdade, linhas.join('\n'), mmLegendaIdade->width() - margens);
    } catch (const std::exception&) {
        mmLegendaIdade->clear();
    }
}

// Runs only when the gender is entered at the first point. An empty sex binds "X" and an empty lot
// id binds null.
void TF_PontoControleRastreabilidade1::CarregaGeneros() {
    if (!igual(Parametros.informa_genero_primeiro_ponto, 1)) return;
    pnlGeneroContainer->show();
    const QString sexo = edtSexo->text().trimmed();
    db::Query q(conn_, sql::Q_Genero);
    q.bindText("sexo", sexo.isEmpty() ? std::string("X") : sexo.toStdString());
    q.bindDouble("id_lote_abate", RegistroAbate.idLoteAbate.isEmpty() ? db::Value::null() : RegistroAbate.idLoteAbate);
    q.open();
    DBLkGenero->clear();
    bool presente = false;
    const db::Value& atual = RegistroAbate.especie.idEspecieGado;
    for (; !q.eof(); q.next()) {
        DBLkGenero->addItem(texto(q.field("DESCRICAO")), q.field("ID_ESPECIE_GADO").toDouble());
        if (atual.isNumber() && q.field("ID_ESPECIE_GADO").toDouble() == atual.toDouble()) presente = true;
    }
    // The animal's gender stays selected while the new list still holds it.
    DBLkGenero->setCurrentIndex(presente ? DBLkGenero->findData(atual.toDouble()) : -1);
    // Clears the species only when it is a positive whole number the new list lacks. For example,
    // 7 with no row 7 becomes null, while 0 or a null value is left as it is.
    if (atual.isNumber() && atual.toDouble() > 0 && atual.toDouble() == static_cast<double>(atual.toInt64()) && !presente)
        RegistroAbate.especie.idEspecieGado = db::Value::null();
}

// Neither gender nor vehicle at 1 hides the row and shortens the form. A gender other than 0 shows
// it, together with the stamp unless the vehicle flag is 0. A gender of 0 with the vehicle on
// shows only the stamp.
void TF_PontoControleRastreabilidade1::AjustaTelaParametros() {
    const db::Value& G = Parametros.informa_genero_primeiro_ponto;
    const db::Value& V = Parametros.informar_veiculo_ponto1;
    if (!igual(G, 1) && !igual(V, 1)) {
        pnlGeneroCarimbo->hide();
        SetFormHeight(vAlturaForm - pnlGeneroCarimbo->height());
    } else if (!igual(G, 0)) {
        pnlGeneroCarimbo->show();
        pnlGeneroContainer->show();
        // Without the stamp the gender takes the whole row.
        pnlCarimboContainer->setVisible(!igual(V, 0));
    } else {
        pnlGeneroCarimbo->show();
        pnlGeneroContainer->hide();
        pnlCarimboContainer->show();
    }
    operacaoTela.erroLeituraRFID = false;
    // The RFID widgets follow the station's second-reader flag. The lamps are placed after their
    // visibility is set, because posicionaLampadas skips hidden ones.
    const bool rfid = parametroPeriferico.AtivaLeitor2 == 1;
    pnlIdentificadorRFIDContainer->setVisible(rfid);
    btnLeitorRFID->setVisible(rfid);
    btnLeitorRFID->setEnabled(rfid);
    ComLedRFID->setVisible(rfid);
    posicionaLampadas();
    ajustaAlturaPorClassificacao();
}

void TF_PontoControleRastreabilidade1::ajustaAlturaPorClassificacao() {
    const bool mostra = igual(Parametros.NaoAlteraClassifPontoAnt, 1);
    pnlTipificacaoQualidade->setVisible(mostra);
    // The last height that AjustaTelaParametros applies: 742 with the quality panel, 664 without.
    SetFormHeight(mostra ? 742 : 664);
}

void TF_PontoControleRastreabilidade1::AjustaQuadroSequencias() {
    // The width without the panel, so a second showing does not widen the form twice. For example,
    // a width of 1000 with a visible 300-pixel panel gives a base of 700, and the form returns to
    // 1000, not 1300.
    const int base = pnlSequenciaGerada->isVisible() ? width() - pnlSequenciaGerada->width() : width();
    if (!igual(Parametros.exibi_quadro_sequencia_gerada, 1)) {
        pnlSequenciaGerada->hide();
        SetFormWidth(base);
        return;
    }
    pnlSequenciaGerada->show();
    SetFormWidth(base + pnlSequenciaGerada->width());
    AtualizaSequenciasGeradas();
}

// Fills the grid only while its panel is visible: one row per slaughtered animal of the day and
// six columns in the order listed, then the columns are fitted to the panel's inner width.
void TF_PontoControleRastreabilidade1::AtualizaSequenciasGeradas() {
    if (!pnlSequenciaGerada->isVisible()) return;
    db::Query q(conn_, sql::Q_SequenciaGerada);
    q.bindDouble("CODIGO_EMPRESA", Parametros.defaultCompany);
    q.bindDate("DATA_ABATE", dataAbate_);
    q.open();
    grdSequenciaGerada->setRowCount(q.recordCount());
    for (int row = 0; !q.eof(); q.next(), ++row) {
        int col = 0;
        for (const char* name : {"SEQUENCIA_ABATE", "NUMERO_LOTE", "NUMERO_BRINCO", "SIGLA", "IDADE_DESCRICAO", "SEXO"})
            grdSequenciaGerada->setItem(row, col++, new QTableWidgetItem(texto(q.field(name))));
    }
    const QMargins m = pnlSequenciaGerada->layout()->contentsMargins();
    ajustaColunasAoConteudo(grdSequenciaGerada, pnlSequenciaGerada->width() - m.left() - m.right());
}

// Marks the form not ready and closes the reader ports that abrePerifericos opened.
void TF_PontoControleRastreabilidade1::FormClose() {
    pronto_ = false;
    Q_TestaMetodoAberto = false;
    fechaPerifericos();
}

}  // namespace controlpoint
