/*
 * Runs the GRF printing flow in two dialogs. TF_ImpressaoGRF7 lists the packages and pre-ticks
 * those linked to the layouts in the session's IN clause. Its Arquivos button stores the ticked
 * package ids in another clause, loads their files and opens TF_ImpressaoGRF7_Enviar with the port
 * read from the port file. The file dialog keeps each row's tick in the ArquivoGrf vector, writes
 * every ticked file to the printer and records an audit row per success. CarregarGRF fills the
 * layout clause and calls FormShow before showing the package dialog, and reject clears that
 * clause again.
 */
#include "labels_ui/grf_dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/query.h"
#include "labels/port_file.h"
#include "labels_ui/printer_dialogs.h"
#include "labels/printer_port.h"
#include "session/routines.h"
#include "ui/dialog_service.h"

namespace labels {

namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QTableWidgetItem* tickItem(bool on) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

QTableWidget* newGrid(QWidget* parent, const QString& name, const QStringList& headers) {
    auto* g = new QTableWidget(parent);
    g->setObjectName(name);
    g->setColumnCount(static_cast<int>(headers.size()));
    g->setHorizontalHeaderLabels(headers);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// File dialog

TF_ImpressaoGRF7_Enviar::TF_ImpressaoGRF7_Enviar(db::Connection& c, std::vector<ArquivoGrf> arquivos,
                                                 std::string sPorta, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Selecionar Arquivos"), 640, 440),
      c_(c),
      arquivos_(std::move(arquivos)),
      sPorta_(std::move(sPorta)) {
    setObjectName("TF_ImpressaoGRF7_Enviar");
    btnConfirmar = addToolButton("btnConfirmar", "&Enviar", "Envia .GRF para a Impressora");
    orderToolButtons({btnConfirmar, B_Sair});
    // The handler runs through runHandler, so an exception that sendOne lets through, or a silent
    // abort, ends here and not in the event loop.
    connect(btnConfirmar, &QToolButton::clicked, this, [this] { runHandler([this] { btnConfirmarClick(); }); });

    grdGRFItem = newGrid(this, "grdGRFItem", {"", "Arquivo GRF", "ID", "Pacote", "Status"});
    body()->addWidget(grdGRFItem, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    body()->addWidget(Memo1);
    refresh();
    // The grid is the only input for ticks: this keeps arquivos_[row].selecionado at 1 or 0 to
    // match column 0. Rows past the vector's end are ignored.
    connect(grdGRFItem, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0 && item->row() < static_cast<int>(arquivos_.size()))
            arquivos_[static_cast<size_t>(item->row())].selecionado = item->checkState() == Qt::Checked ? 1 : 0;
    });
}

void TF_ImpressaoGRF7_Enviar::refresh() {
    // Rebuilding the rows with signals blocked keeps the itemChanged handler from writing the
    // freshly built ticks back into arquivos_.
    QSignalBlocker block(grdGRFItem);
    grdGRFItem->setRowCount(static_cast<int>(arquivos_.size()));
    for (int r = 0; r < static_cast<int>(arquivos_.size()); ++r) {
        const ArquivoGrf& a = arquivos_[static_cast<size_t>(r)];
        // The tick is rebuilt from selecionado, so a file sent with success shows unticked after
        // the next refresh.
        grdGRFItem->setItem(r, 0, tickItem(a.selecionado == 1));
        grdGRFItem->setItem(r, 1, readOnlyItem(q(a.nomeArquivo)));
        grdGRFItem->setItem(r, 2, readOnlyItem(q(a.idArquivosGrf.toText())));
        grdGRFItem->setItem(r, 3, readOnlyItem(q(a.descricaoPacote)));
        grdGRFItem->setItem(r, 4, readOnlyItem(q(a.status)));
    }
}

void TF_ImpressaoGRF7_Enviar::setSelecionado(int row, bool on) {
    // Signals are not blocked here, so the itemChanged handler also updates the matching
    // ArquivoGrf.
    grdGRFItem->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TF_ImpressaoGRF7_Enviar::log(const std::string& line) { Memo1->appendPlainText(q(line)); }

void TF_ImpressaoGRF7_Enviar::btnConfirmarClick() {
    Memo1->clear();
    bool any = false;
    // Only files ticked in the grid count. With none ticked, a warning is shown and nothing is
    // sent or logged beyond clearing the memo.
    for (const ArquivoGrf& a : arquivos_) any = any || a.selecionado == 1;
    if (!any) {
        ui::dialogs().warning(this, captionAviso(), QStringLiteral("É Necessário selecionar ao menos um arquivo!"));
        return;
    }
    // The station name is read once and written into every audit row of this run.
    const std::string estacao = session::NomeEstacao();
    int falhas = 0;
    for (size_t i = 0; i < arquivos_.size(); ++i) {
        ArquivoGrf& a = arquivos_[i];
        if (a.selecionado != 1) continue;
        // Moving the current cell to the row being sent marks it for the operator while the port
        // is busy.
        grdGRFItem->setCurrentCell(static_cast<int>(i), 1);
        sendOne(a, estacao, falhas);
        // Each file's new status is shown as soon as it is known, not only at the end.
        refresh();
        // Large graphics take a while on a serial printer: let the operator see each status.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    grdGRFItem->setCurrentCell(0, 1);
    // One failed file is enough for the warning. For example, with three ticked and one refused by
    // the port, falhas is 1 and the "com falhas" box appears.
    if (falhas > 0)
        ui::dialogs().warning(this, captionAviso(),
                              QStringLiteral("Procedimento de Envio concluído com falhas, verifique e tente novamente!"));
    else
        ui::dialogs().information(this, captionInformacao(), QStringLiteral("Procedimento de Envio concluído!"));
}

void TF_ImpressaoGRF7_Enviar::sendOne(ArquivoGrf& a, const std::string& estacao, int& falhas) {
    // Every failure path logs the line, marks the status "Falhou" and counts it. selecionado stays
    // 1, so pressing Enviar again resends only the files that failed.
    auto falhou = [&](const std::string& line) {
        log(line);
        a.status = "Falhou";
        ++falhas;
    };
    try {
        // The GENERIC port is refused with an error box before any port is opened, and then a
        // silent abort is thrown.
        if (sPorta_ == "GENERIC") {
            ui::dialogs().error(this, captionErro(), q("Porta inválida! (" + sPorta_ + ")"));
            throw session::Abort();
        }
        PrinterJob job(sPorta_, grfPortOptions());
        try {
            // A port that cannot be opened counts as a failure of this file only, and the loop
            // goes on to the next ticked file.
            job.open();
        } catch (const PortOpenError&) {
            falhou("FALHA: Acesso Negado. Arquivo " + a.nomeArquivo);
            return;
        }
        std::string conteudo;
        {
            db::Query arq(c_, "SELECT ARQUIVO FROM VALTO_PCP.ARQUIVOS_GRF WHERE ID_ARQUIVOS_GRF = :ID_ARQUIVOS_GRF");
            arq.bindDouble("ID_ARQUIVOS_GRF", a.idArquivosGrf);
            arq.open();
            // With no matching row, conteudo stays empty and that empty string is still written
            // and logged as a success.
            if (!arq.eof()) conteudo = arq.field("ARQUIVO").toText();
        }
        job.write(conteudo);
        job.close();

        log("SUCESSO: Arquivo " + a.nomeArquivo + " OK!");
        // Unticking a file after it is sent keeps a later Enviar press from sending it again.
        a.selecionado = 0;
        a.status = "Enviado com sucesso!";

        // The audit row is inserted only after the write and close succeed. The id comes from the
        // sequence, and the date and user come from the database.
        db::Query audit(c_,
                        "INSERT INTO valto_pcp.arquivos_grf_impressao\n"
                        "  (id_arquivos_grf_impressao, id_arquivos_grf, descricao_pacote, nome_arquivo,\n"
                        "   data_impressao, usuario_impressao, estacao_trabalho, porta_impressao)\n"
                        "VALUES\n"
                        "  (valto_pcp.sq_arquivos_grf_impressao.NEXTVAL, :id_arquivos_grf, :descricao_pacote,\n"
                        "   :nome_arquivo, SYSDATE, TRIM(USER), :estacao_trabalho, :porta_impressao)");
        audit.bindDouble("id_arquivos_grf", a.idArquivosGrf);
        audit.bindText("descricao_pacote", a.descricaoPacote);
        audit.bindText("nome_arquivo", a.nomeArquivo);
        audit.bindText("estacao_trabalho", estacao);
        audit.bindText("porta_impressao", sPorta_);
        audit.exec();
        // The audit row is kept even if the operator's session goes on to roll something back.
        if (c_.inTransaction()) c_.commit();
    } catch (const std::exception& e) {
        // An exception from the query, the write, the audit or the commit is logged with its text.
        // The file may already be on the printer when the audit fails.
        falhou("FALHA: " + std::string(e.what()) + ". Arquivo " + a.nomeArquivo);
    }
}

// ---------------------------------------------------------------------------------------
// Package dialog

TF_ImpressaoGRF7::TF_ImpressaoGRF7(db::Connection& c, QWidget* parent, const QString& portFile)
    : DialogFrame(parent, QStringLiteral("Impressão Etiquetas GRF"), 560, 400), c_(c), portFile_(portFile) {
    // Escape triggers the pop-up "&Sair", which closes the dialog through reject.
    Sair1->setShortcut(Qt::Key_Escape);
    setObjectName("TF_ImpressaoGRF7");
    btnConfirmar = addToolButton("btnConfirmar", "&Arquivos", "Envia .GRF para a Impressora");
    btnPorta = addToolButton("btnPorta", "&Porta", "Porta Impressora");
    orderToolButtons({btnConfirmar, btnPorta, B_Sair});
    connect(btnConfirmar, &QToolButton::clicked, this, [this] { runHandler([this] { btnConfirmarClick(); }); });
    connect(btnPorta, &QToolButton::clicked, this, [this] { runHandler([this] { btnPortaClick(); }); });

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    // The Pacotes tab holds the package grid and the three selection buttons below it.
    auto* pacotes = new QWidget;
    auto* pl = new QVBoxLayout(pacotes);
    // Row r of grdGRF and pacoteIds_[r] describe the same package. FormShow fills both in one
    // loop, and every per-row accessor relies on that.
    grdGRF = newGrid(pacotes, "grdGRF", {"", "Código Pacote", "Descrição Pacote"});
    pl->addWidget(grdGRF, 1);
    auto* buttons = new QHBoxLayout;
    b_SelecionarTodos = new QPushButton(QStringLiteral("Selecionar Todos"), pacotes);
    b_SelecionarTodos->setObjectName("b_SelecionarTodos");
    b_DesmarcarTodos = new QPushButton(QStringLiteral("Desmarcar Todos"), pacotes);
    b_DesmarcarTodos->setObjectName("b_DesmarcarTodos");
    b_InverterSelecao = new QPushButton(QStringLiteral("Inverter Seleção"), pacotes);
    b_InverterSelecao->setObjectName("b_InverterSelecao");
    for (QPushButton* b : {b_SelecionarTodos, b_DesmarcarTodos, b_InverterSelecao}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    pl->addLayout(buttons);
    PageControl->addTab(pacotes, QStringLiteral("Pacotes"));

    auto* layouts = new QWidget;
    auto* ll = new QVBoxLayout(layouts);
    // The layouts tab is read-only and only shows which layouts the session's clause names.
    grdLayout = newGrid(layouts, "grdLayout", {"Código", "Descrição"});
    grdLayout->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ll->addWidget(grdLayout);
    PageControl->addTab(layouts, QStringLiteral("Layouts Utilizados"));
    body()->addWidget(PageControl, 1);

    connect(b_SelecionarTodos, &QPushButton::clicked, this, [this] { b_SelecionarTodosClick(); });
    connect(b_DesmarcarTodos, &QPushButton::clicked, this, [this] { b_DesmarcarTodosClick(); });
    connect(b_InverterSelecao, &QPushButton::clicked, this, [this] { b_InverterSelecaoClick(); });
}

// The grid and pacoteIds_ are emptied first, so calling this again rebuilds both from the database
// without duplicate rows.
void TF_ImpressaoGRF7::FormShow() {
    pacoteIds_.clear();
    grdGRF->setRowCount(0);
    {
        // The constant 0 in the SELECTION column is not read back: every row starts unticked
        // through tickItem(false).
        db::Query grf(c_, "SELECT 0 SELECIONADO, P.ID_PACOTE_GRF, P.DESCRICAO FROM VALTO_PCP.PACOTE_GRF P ORDER BY P.ID_PACOTE_GRF");
        grf.open();
        for (; !grf.eof(); grf.next()) {
            const int r = grdGRF->rowCount();
            grdGRF->insertRow(r);
            grdGRF->setItem(r, 0, tickItem(false));
            grdGRF->setItem(r, 1, readOnlyItem(q(grf.field("ID_PACOTE_GRF").toText())));
            grdGRF->setItem(r, 2, readOnlyItem(q(grf.field("DESCRICAO").toText())));
            pacoteIds_.push_back(grf.field("ID_PACOTE_GRF"));
        }
    }
    grdLayout->setRowCount(0);
    {
        db::Query layout(c_,
                         "SELECT ID_LAYOUT_EXP, DESCRICAO\n"
                         "  FROM VALTO_VEN.LAYOUT_EXP\n"
                         " WHERE ID_LAYOUT_EXP IN (SELECT NUMERO FROM VALTO.CLAUSULA_IN WHERE CHAVE = 99)\n"
                         " ORDER BY ID_LAYOUT_EXP");
        layout.open();
        for (; !layout.eof(); layout.next()) {
            const int r = grdLayout->rowCount();
            grdLayout->insertRow(r);
            grdLayout->setItem(r, 0, readOnlyItem(q(layout.field("ID_LAYOUT_EXP").toText())));
            grdLayout->setItem(r, 1, readOnlyItem(q(layout.field("DESCRICAO").toText())));
        }
    }
    orderToolButtons({btnConfirmar, btnPorta, B_Sair});
    // With no packages at all, Arquivos is disabled.
    btnConfirmar->setEnabled(!pacoteIds_.empty());
    {
        db::Query expGrf(c_,
                         "SELECT ID_PACOTE_GRF\n"
                         "  FROM VALTO_VEN.LAYOUT_EXP_GRF\n"
                         " WHERE ID_LAYOUT_EXP IN (SELECT NUMERO FROM VALTO.CLAUSULA_IN WHERE CHAVE = 99)\n"
                         " ORDER BY ID_PACOTE_GRF");
        expGrf.open();
        for (; !expGrf.eof(); expGrf.next()) {
            // Each package linked to one of the clause's layouts is ticked. The search compares
            // against every loaded id, so a package linked by several layouts is ticked once per
            // link, with the same result.
            const db::Value id = expGrf.field("ID_PACOTE_GRF");
            for (int r = 0; r < pacoteCount(); ++r)
                if (pacoteIds_[static_cast<size_t>(r)].sameAs(id)) setPacoteSelecionado(r, true);
        }
    }
    // The current cell is set only when there is a row, so an empty grid is left alone.
    if (pacoteCount() > 0) grdGRF->setCurrentCell(0, 1);
    PageControl->setCurrentIndex(0);
}

int TF_ImpressaoGRF7::pacoteCount() const { return static_cast<int>(pacoteIds_.size()); }

// Reads the tick straight from the grid, so row must be below pacoteCount().
bool TF_ImpressaoGRF7::pacoteSelecionado(int row) const { return grdGRF->item(row, 0)->checkState() == Qt::Checked; }

// Uses at(), so a row outside pacoteIds_ throws std::out_of_range, which runHandler shows as an
// error.
db::Value TF_ImpressaoGRF7::pacoteId(int row) const { return pacoteIds_.at(static_cast<size_t>(row)); }

void TF_ImpressaoGRF7::setPacoteSelecionado(int row, bool on) {
    grdGRF->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TF_ImpressaoGRF7::b_SelecionarTodosClick() {
    for (int r = 0; r < pacoteCount(); ++r) setPacoteSelecionado(r, true);
}

void TF_ImpressaoGRF7::b_DesmarcarTodosClick() {
    for (int r = 0; r < pacoteCount(); ++r) setPacoteSelecionado(r, false);
}

void TF_ImpressaoGRF7::b_InverterSelecaoClick() {
    // Each row is flipped on its own, so ticked and unticked rows swap in a single pass.
    for (int r = 0; r < pacoteCount(); ++r) setPacoteSelecionado(r, !pacoteSelecionado(r));
}

void TF_ImpressaoGRF7::btnPortaClick() { MostraPortaImpressao(this, portFile_); }

void TF_ImpressaoGRF7::btnConfirmarClick() {
    // The package clause is emptied before the port check, so an earlier selection never leaks
    // into this run, even when the run stops at the port error.
    session::ApagaClausulaIn(c_, kChavePacotesGrf);
    // An empty portFile_ falls back to portFilePath(), so the default port file is read unless the
    // caller named one.
    const std::string file = portFile_.isEmpty() ? portFilePath() : portFile_.toStdString();
    const std::optional<std::string> porta = readPortFile(file);
    if (!porta) {
        ui::dialogs().error(this, captionErro(), QStringLiteral("A porta de impressão não foi selecionada!"));
        return;
    }
    for (int r = 0; r < pacoteCount(); ++r)
        if (pacoteSelecionado(r)) session::InsereClausulaIn(c_, kChavePacotesGrf, db::Value::real(pacoteId(r).toDouble()));

    std::vector<ArquivoGrf> arquivos;
    {
        db::Query item(c_,
                       "SELECT A.ID_ARQUIVOS_GRF, A.NOME_ARQUIVO, P.DESCRICAO DESCRICAO_PACOTE\n"
                       "  FROM VALTO_PCP.ARQUIVOS_GRF A, VALTO_PCP.PACOTE_GRF P\n"
                       " WHERE P.ID_PACOTE_GRF = A.ID_PACOTE_GRF\n"
                       "   AND A.ID_PACOTE_GRF IN (SELECT NUMERO FROM VALTO.CLAUSULA_IN WHERE CHAVE = 1)\n"
                       " ORDER BY A.ID_PACOTE_GRF, A.ID_ARQUIVOS_GRF");
        item.open();
        for (; !item.eof(); item.next()) {
            ArquivoGrf a;
            a.idArquivosGrf = item.field("ID_ARQUIVOS_GRF");
            a.nomeArquivo = item.field("NOME_ARQUIVO").toText();
            a.descricaoPacote = item.field("DESCRICAO_PACOTE").toText();
            arquivos.push_back(std::move(a));
        }
    }
    // Packages with no files yield nothing. When every ticked package is empty, or none is ticked,
    // only a warning is shown.
    if (arquivos.empty()) {
        ui::dialogs().warning(this, captionAviso(),
                              QStringLiteral("É Necessário selecionar ao menos um pacote com arquivo!"));
        return;
    }
    // The file dialog takes ownership of the file list and the resolved port. It runs modally and
    // is destroyed when this handler returns.
    TF_ImpressaoGRF7_Enviar enviar(c_, std::move(arquivos), *porta, this);
    ui::dialogs().exec(enviar);
}

void TF_ImpressaoGRF7::reject() {
    // A failure while clearing the layout clause is shown through runHandler, and the dialog still
    // closes.
    runHandler([this] { session::ApagaClausulaIn(c_, kChaveLayoutsGrf); });
    DialogFrame::reject();
}

void CarregarGRF(QWidget* parent, db::Connection& c, const db::Value& layoutExpGrf, const QString& portFile) {
    // The layout clause is reset on every call. An empty layoutExpGrf leaves it with no rows, so
    // FormShow pre-ticks nothing.
    session::ApagaClausulaIn(c, kChaveLayoutsGrf);
    if (!layoutExpGrf.isEmpty())
        session::InsereClausulaIn(c, kChaveLayoutsGrf, db::Value::real(layoutExpGrf.toDouble()));
    TF_ImpressaoGRF7 dlg(c, parent, portFile);
    // FormShow is called by hand before exec, so the grids are filled from the clause that was
    // just written.
    dlg.FormShow();
    ui::dialogs().exec(dlg);
}

// The result depends only on whether the query binds and opens without an exception. No row is
// read before true is returned.
bool GrfDisponivel(db::Connection& c, const db::Value& layoutExpGrf) {
    try {
        db::Query grf(c,
                      "SELECT G.ID_PACOTE_GRF\n"
                      "  FROM VALTO_VEN.LAYOUT_EXP_GRF G, VALTO_PCP.PACOTE_GRF P\n"
                      " WHERE P.ID_PACOTE_GRF = G.ID_PACOTE_GRF\n"
                      "   AND G.ID_LAYOUT_EXP = :ID_LAYOUT_EXP");
        grf.bindDouble("ID_LAYOUT_EXP", layoutExpGrf);
        grf.open();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace labels
