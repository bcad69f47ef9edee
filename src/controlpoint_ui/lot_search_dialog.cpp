/*
 * Dialog that lists the slaughter lots of one company and date in a ten-column read-only grid and,
 * on OK, leaves its query positioned on the chosen lot so the caller can read that lot's fields.
 * kColunasPesquisaLote fixes both the header titles and the field read into each column. The
 * caller calls abrir before showing the dialog; ok walks the same query that abrir filled the grid
 * from. Enter or F12 accept, Escape or F11 cancel.
 */
#include "controlpoint_ui/lot_search_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QFrame>

#include "controlpoint/queries.h"
#include "controlpoint_ui/ajuste_tela.h"

namespace controlpoint {

// Column order here is the grid's column order; the grid's column count of 10 and the fill loop's
// bound of 10 must change with this table.
const ColunaLote kColunasPesquisaLote[10] = {
    {"Seq", "SEQUENCIA_LOTE"},     {"Lote", "NUMERO_LOTE"},       {"Curral", "CURRAL"},
    {"O.C.", "ID_ORDEM_COMPRA_GADO"}, {"Pecuarista", "PECUARISTA"}, {"Cidade", "PROCEDENCIA"},
    {"Quantidade", "QUANTIDADE_CABECAS"}, {"", "DESCRICAO_RASTREADO"},
    {"Procedência", "SIGLA_DESTINO_REBAIXADA"}, {"Espécie", "ESPECIE"},
};

TF_PontoControlePesquisaLote::TF_PontoControlePesquisaLote(db::Connection& c, QWidget* parent)
    : ui::TCF_Single_Form7(parent), query_(std::make_unique<db::Query>(c, sql::Q_PesquisaLote)) {
    setObjectName("F_PontoControlePesquisaLote");
    setWindowTitle("Pesquisa Lote");
    QWidget* conteudo = ClientArea;
    auto* v = new QVBoxLayout(conteudo);
    grdLotes = new QTableWidget(0, 10, conteudo);
    grdLotes->setObjectName("grdLotes");
    QStringList titulos;
    for (const auto& col : kColunasPesquisaLote) titulos << QString::fromUtf8(col.titulo);
    grdLotes->setHorizontalHeaderLabels(titulos);
    grdLotes->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLotes->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLotes->verticalHeader()->hide();
    grdLotes->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(grdLotes);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    btnOk = new QPushButton("<F12> &Ok", conteudo);
    btnOk->setObjectName("btnOk");
    btnCancela = new QPushButton("<F11> &Cancela", conteudo);
    btnCancela->setObjectName("btnCancela");
    botoes->addWidget(btnOk);
    botoes->addWidget(btnCancela);
    v->addLayout(botoes);
    SetFormSize(900, 420);
    connect(btnOk, &QPushButton::clicked, this, &TF_PontoControlePesquisaLote::ok);
    connect(btnCancela, &QPushButton::clicked, this, &QDialog::reject);
    connect(grdLotes, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        // A double click accepts only when OK is enabled, i.e. when the query returned rows.
        if (btnOk->isEnabled()) ok();
    });
}

void TF_PontoControlePesquisaLote::abrir(const db::Value& empresa, db::DateTime dataAbate) {
    db::Query& q = *query_;
    q.bindText("EMPRESA", empresa);
    q.bindDate("DATA_ABATE", dataAbate);
    q.open();
    // Row count is set before filling, and row and query cursor advance together, so grid row n
    // holds record n.
    grdLotes->setRowCount(q.recordCount());
    for (int row = 0; !q.eof(); q.next(), ++row)
        for (int col = 0; col < 10; ++col) {
            const db::Value v = q.field(kColunasPesquisaLote[col].campo);
            auto* item = new QTableWidgetItem(QString::fromStdString(v.toText()));
            if (v.isNumber()) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdLotes->setItem(row, col, item);
        }
    // The cursor is rewound after filling, so the query no longer sits past its last record.
    q.first();
    // Producer, city and species are long: every column as wide as its contents, within
    // the dialog's fixed width.
    const QMargins m = ClientArea->layout()->contentsMargins();
    ajustaColunasAoConteudo(grdLotes, width() - m.left() - m.right());
    // With no lots OK stays disabled and no row is selected.
    btnOk->setEnabled(q.recordCount() > 0);
    if (q.recordCount() > 0) grdLotes->selectRow(0);
    grdLotes->setFocus();
}

void TF_PontoControlePesquisaLote::ok() {
    const int row = grdLotes->currentRow();
    db::Query& q = *query_;
    // No current row, or one past the records, leaves the dialog open.
    if (row < 0 || row >= q.recordCount()) return;
    q.first();
    // Walks the cursor to the chosen record: row 2 means first and then two next calls, landing on
    // the third record.
    for (int i = 0; i < row; ++i) q.next();
    accept();
}

bool TF_PontoControlePesquisaLote::FormKeyDown(QKeyEvent* e) {
    // Keys are honoured only while their button is enabled, so Enter on an empty list does
    // nothing.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_F12) && btnOk->isEnabled()) {
        ok();
        return true;
    }
    if ((e->key() == Qt::Key_Escape || e->key() == Qt::Key_F11) && btnCancela->isEnabled()) {
        reject();
        return true;
    }
    return false;
}

}  // namespace controlpoint
