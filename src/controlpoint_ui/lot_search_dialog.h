#pragma once
// The lot search dialog: the lots of the slaughter date, one row each, chosen with Enter
// or a double click.
#include <memory>

#include "db/connection.h"
#include "db/query.h"
#include "ui/base_forms.h"

class QPushButton;
class QTableWidget;

namespace controlpoint {

class TF_PontoControlePesquisaLote : public ui::TCF_Single_Form7 {
    Q_OBJECT
public:
    TF_PontoControlePesquisaLote(db::Connection& c, QWidget* parent = nullptr);

    // Opens Q_PesquisaLote for the company and date and fills the grid; throws the
    // statement's db::Error.
    void abrir(const db::Value& empresa, db::DateTime dataAbate);

    // The statement, positioned on the chosen row after OK; only valid after abrir.
    db::Query& Q_PesquisaLote() { return *query_; }

    QTableWidget* grdLotes = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancela = nullptr;

protected:
    bool FormKeyDown(QKeyEvent* e) override;

private:
    void ok();
    std::unique_ptr<db::Query> query_;
};

// The grid's columns: caption and the statement column shown.
struct ColunaLote {
    const char* titulo;
    const char* campo;
};
extern const ColunaLote kColunasPesquisaLote[10];

}  // namespace controlpoint
