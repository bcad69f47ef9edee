// The attribute fields' own keys (sex, age and the selections with their search texts) and the
// manual disqualification list at the chute.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>

#include "controlpoint/queries.h"
#include "controlpoint_ui/form.h"
#include "db/query.h"

namespace controlpoint {

namespace {

// Forwards the events of the attribute fields to the form.
class FiltroAtributos : public QObject {
public:
    // The filter is parented to the form, so it is deleted with the form.
    explicit FiltroAtributos(TF_PontoControleRastreabilidade1* form) : QObject(form), form_(form) {}
    // Returning true from the form's handler consumes the event, so the watched widget never sees
    // it.
    bool eventFilter(QObject* o, QEvent* e) override { return form_->eventoCampoAtributo(o, e); }

private:
    TF_PontoControleRastreabilidade1* form_;
};

// Both the main Return key and the keypad Enter key count.
bool ehEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
// Qt::Key_F1 to Key_F12 are consecutive, so one range test covers all twelve keys.
bool ehFuncao(int key) { return key >= Qt::Key_F1 && key <= Qt::Key_F12; }
// Qt's Left, Up, Right and Down keys are consecutive values, so this range covers exactly the four
// arrows.
bool ehSeta(int key) { return key >= Qt::Key_Left && key <= Qt::Key_Down; }

// Leaving a field for another control of the form; a drop-down opening or the window losing
// the focus is no leaving.
bool saiuDoCampo(const QEvent* e) {
    if (e->type() != QEvent::FocusOut) return false;
    const Qt::FocusReason r = static_cast<const QFocusEvent*>(e)->reason();
    return r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason;
}

// Key and shown text of a selection; both null when nothing is selected.
std::pair<db::Value, db::Value> chaveTexto(const QComboBox* c) {
    if (c->currentIndex() < 0) return {db::Value::null(), db::Value::null()};
    return {db::Value::real(c->currentData().toDouble()), db::Value::text(c->currentText().toStdString())};
}

// The cast relies on the combo box keeping its default model, which is a QStandardItemModel.
QStandardItemModel* modeloMotivos(QComboBox* c) { return static_cast<QStandardItemModel*>(c->model()); }

// The first row whose text (or `role`) begins with the search text, ignoring case; -1 when none.
int primeiraQueComeca(const QAbstractItemModel* m, const QString& pesquisa, int role) {
    // This is a linear scan where the first match wins. With rows "Bar" and "Baz", the search "ba"
    // returns row 0.
    for (int row = 0; row < m->rowCount(); ++row)
        if (m->index(row, 0).data(role).toString().startsWith(pesquisa, Qt::CaseInsensitive)) return row;
    return -1;
}

}  // namespace

void TF_PontoControleRastreabilidade1::ligaCamposAtributos() {
    auto* filtro = new FiltroAtributos(this);
    filtroAtributos_ = filtro;
    // The fields are watched for focus and key events.
    for (QWidget* w : std::initializer_list<QWidget*>{edtSexo, edtIdade, dblkRaca, DBLkGenero, DBLkTipificacao,
                                                      DBLkQualidade, dblkCarimbo, dblkDesclassificacao})
        w->installEventFilter(filtro);
    // Each popup frame is watched for its Hide event.
    for (QComboBox* c : {dblkRaca, DBLkGenero, DBLkTipificacao, DBLkQualidade, dblkCarimbo, dblkDesclassificacao}) {
        // The drop-down's frame hides when the list closes up, whichever way it closes.
        c->view()->parentWidget()->installEventFilter(filtro);
    }
    // The manual list's view and viewport are watched too, so keys and clicks inside the open list
    // reach the form.
    dblkDesclassificacao->view()->installEventFilter(filtro);
    dblkDesclassificacao->view()->viewport()->installEventFilter(filtro);
    // The manual list shows the checked motives, never a "current" one.
    connect(dblkDesclassificacao, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Any selection is undone at once, which emits the signal again with -1. The guard lets
        // that second call through only to refresh the text.
        if (i >= 0) dblkDesclassificacao->setCurrentIndex(-1);
        atualizaTextoMotivos();
    });
}

void TF_PontoControleRastreabilidade1::teclaPasso(int key) {
    // Function keys are mapped by offset: Key_F5 gives VK_F1 + 4, which is VK_F5.
    operacaoTela.atalhoAcionado = ehEnter(key) ? PassoEnter : VK_F1 + (key - Qt::Key_F1);
    ExecutaAtalho();
}

bool TF_PontoControleRastreabilidade1::pesquisaSelecao(QComboBox* lista, std::string& pesquisa, QKeyEvent* e) {
    if (ehSeta(e->key())) {
        // An arrow restarts the search, so the next typed character begins a new one.
        pesquisa.clear();
        return false;  // the list moves by itself
    }
    if (e->key() == Qt::Key_Backspace) {
        if (!pesquisa.empty()) {
            // Drop the last character, not the last byte of a multi-byte one.
            QString s = QString::fromStdString(pesquisa);
            s.chop(1);
            pesquisa = s.toStdString();
        }
        // Backspace is consumed even when the search text is already empty.
        return true;
    }
    const QString texto = e->text();
    // Non-printing keys are not consumed and go on to the widget.
    if (texto.isEmpty() || !texto.at(0).isPrint()) return false;
    // Typed characters accumulate: "b" then "a" searches for "ba".
    pesquisa += texto.toStdString();
    const QString alvo = QString::fromStdString(pesquisa);
    if (lista == dblkDesclassificacao) {
        // The manual list is searched by the description held in UserRole. Only the view's current
        // row moves; nothing is checked, and the combo index stays at -1.
        const int row = primeiraQueComeca(lista->model(), alvo, Qt::UserRole);
        if (row >= 0) lista->view()->setCurrentIndex(lista->model()->index(row, 0));
    } else {
        const int row = primeiraQueComeca(lista->model(), alvo, Qt::DisplayRole);
        // The other lists change their selection directly.
        if (row >= 0) lista->setCurrentIndex(row);
    }
    return true;  // the search text decides, never the list's own type-ahead
}

bool TF_PontoControleRastreabilidade1::eventoCampoAtributo(QObject* campo, QEvent* e) {
    // tratado starts false, so any event not handled below reaches the widget.
    bool tratado = false;
    protegido([&] {
        const bool modo2 = igual(Parametros.modoDesclassificacaoRastreab, 2);
        auto* tecla = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e) : nullptr;
        const int key = tecla ? tecla->key() : 0;
        // Enter or an F key counts as a step only without Ctrl or Alt. Ctrl+F5, for example,
        // passes on to the widget.
        const bool passo = tecla && (ehEnter(key) || ehFuncao(key)) &&
                           !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier));

        // A drop-down closing up.
        if (e->type() == QEvent::Hide) {
            // Hide events come from the popup frames, and each one clears the search of its own
            // list.
            if (campo == dblkRaca->view()->parentWidget()) pesquisaRaca.clear();
            else if (campo == DBLkGenero->view()->parentWidget()) pesquisaGenero.clear();
            else if (campo == DBLkTipificacao->view()->parentWidget()) pesquisaTipificacao.clear();
            else if (campo == DBLkQualidade->view()->parentWidget()) pesquisaQualidade.clear();
            else if (campo == dblkCarimbo->view()->parentWidget()) pesquisaCarimbo.clear();
            else if (campo == dblkDesclassificacao->view()->parentWidget()) {
                pesquisaMotivo.clear();
                // After the manual list closes, focus returns to its combo box so that keys keep
                // arriving there.
                if (dblkDesclassificacao->isEnabled() && dblkDesclassificacao->isVisible())
                    dblkDesclassificacao->setFocus();
            }
            return;
        }

        if (campo == edtSexo) {
            // Key preview is off while the sex field has focus. It is turned back on when leaving
            // or stepping.
            if (e->type() == QEvent::FocusIn) setKeyPreview(false);
            else if (saiuDoCampo(e)) {
                setKeyPreview(true);
                // The sex is validated on leaving only in mode 2.
                if (modo2) ValidaSexo();
            } else if (passo) {
                setKeyPreview(true);
                if (modo2) ValidaSexo();
                // The step runs after validation, so it sees the validated record.
                teclaPasso(key);
                tratado = true;
            } else if (tecla && !tecla->text().isEmpty() && tecla->text().at(0).isPrint()) {
                // One letter, M or F, taken at once; anything else typed is dropped.
                const QString s = tecla->text().toUpper();
                // Because of toUpper, "m" becomes "M". Every printable key is consumed, so the
                // field never holds more than that one letter.
                if (s == "M" || s == "F") {
                    edtSexo->setText(s);
                    RegistroAbate.sexo.value = db::Value::text(s.toStdString());
                }
                tratado = true;
            }
            return;
        }
        if (campo == edtIdade) {
            if (e->type() == QEvent::FocusIn) setKeyPreview(false);
            else if (saiuDoCampo(e) || passo) {
                setKeyPreview(true);
                // Mode 2 runs the full age validation. The other modes only look up the age.
                if (modo2) ValidaIdade();
                else BuscaIdadeInformada();
                if (passo) {
                    teclaPasso(key);
                    tratado = true;
                }
            } else if (tecla && !tecla->text().isEmpty()) {
                const QChar c = tecla->text().at(0);
                // Letters are consumed and so never reach the field. Digits and other characters
                // pass through.
                tratado = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            }
            return;
        }

        // The selections.
        struct Selecao {
            QComboBox* lista;
            std::string* pesquisa;
        };
        // The order matters: selecoes[5] is used below as the manual list.
        const Selecao selecoes[] = {{dblkRaca, &pesquisaRaca},
                                    {DBLkGenero, &pesquisaGenero},
                                    {DBLkTipificacao, &pesquisaTipificacao},
                                    {DBLkQualidade, &pesquisaQualidade},
                                    {dblkCarimbo, &pesquisaCarimbo},
                                    {dblkDesclassificacao, &pesquisaMotivo}};
        const Selecao* sel = nullptr;
        // Only the combo boxes themselves match here. The manual list's view and viewport are
        // handled separately.
        for (const Selecao& s : selecoes)
            if (campo == s.lista) sel = &s;

        // The manual list's open drop-down: Space or a click checks, Enter and the function keys
        // close it and act as on the list, other keys search.
        const bool naVistaMotivos =
            campo == dblkDesclassificacao->view() || campo == dblkDesclassificacao->view()->viewport();
        if (naVistaMotivos) {
            QAbstractItemView* vista = dblkDesclassificacao->view();
            auto alterna = [&](const QModelIndex& i) {
                QStandardItem* item = modeloMotivos(dblkDesclassificacao)->itemFromIndex(i);
                // A click outside the rows gives an invalid index, which has no item, so nothing
                // is toggled.
                if (!item) return;
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                atualizaTextoMotivos();
            };
            // The click toggles the row under the pointer and is consumed, so the view's own
            // handling does not act on it.
            if (e->type() == QEvent::MouseButtonRelease && campo == vista->viewport()) {
                alterna(vista->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint()));
                tratado = true;
            } else if (tecla && key == Qt::Key_Space) {
                alterna(vista->currentIndex());
                tratado = true;
            } else if (passo) {
                // Step keys close the popup and then go on as if they had been pressed on the
                // combo box itself.
                dblkDesclassificacao->hidePopup();
                sel = &selecoes[5];
            } else if (tecla) {
                // Any other key searches, and the handler returns at once.
                tratado = pesquisaSelecao(dblkDesclassificacao, pesquisaMotivo, tecla);
                return;
            }
            // Other events on the view or viewport end here without being consumed.
            if (!sel) return;
        }
        if (!sel) return;

        QComboBox* lista = sel->lista;
        if (e->type() == QEvent::FocusIn) {
            setKeyPreview(false);
            // Entering a list starts a fresh search.
            sel->pesquisa->clear();
            return;
        }
        if (saiuDoCampo(e)) {
            setKeyPreview(true);
            // Leaving only stores the selection. The gender list only checks the age against the
            // gender, and leaving the stamp list does nothing.
            if (lista == dblkRaca) AtualizaRaca();
            else if (lista == DBLkGenero) verificaIdadeGenero();
            else if (lista == DBLkTipificacao) {
                auto [id, descricao] = chaveTexto(DBLkTipificacao);
                RegistroAbate.Tipificacao = {id, descricao};
            } else if (lista == DBLkQualidade) {
                auto [id, descricao] = chaveTexto(DBLkQualidade);
                RegistroAbate.Qualidade = {id, descricao};
            } else if (lista == dblkDesclassificacao) {
                // On leaving, the chute flag follows whether any motive is checked.
                RegistroAbate.anomalias.desclassificadoCanaleta = !motivosManuaisMarcados().empty();
            }
            return;
        }
        // Non-key events end here.
        if (!tecla) return;
        if (passo) {
            if (lista == dblkRaca) {
                // The race is validated only in mode 2. In other modes, Enter on the race list
                // just steps.
                if (modo2) ValidaRaca();
            } else if (lista == DBLkGenero) AtualizaGenero();
            else if (lista == DBLkTipificacao) AtualizaTipificacao();
            else if (lista == DBLkQualidade) AtualizaQualidade();
            else if (lista == dblkCarimbo) AtualizaCarimbo();
            else if (lista == dblkDesclassificacao) RegistroAbate.anomalias.desclassificadoCanaleta = true;
            setKeyPreview(true);
            teclaPasso(key);
            tratado = true;
            return;
        }
        // Any other key goes to the incremental search.
        tratado = pesquisaSelecao(lista, *sel->pesquisa, tecla);
    });
    return tratado;
}

std::vector<std::string> TF_PontoControleRastreabilidade1::motivosManuaisMarcados() const {
    std::vector<std::string> marcados;
    const QStandardItemModel* m = static_cast<QStandardItemModel*>(dblkDesclassificacao->model());
    // This collects the codes of the checked rows, in row order. The result is empty when no row
    // is checked.
    for (int row = 0; row < m->rowCount(); ++row)
        if (m->item(row)->checkState() == Qt::Checked) marcados.push_back(m->item(row)->text().toStdString());
    return marcados;
}

void TF_PontoControleRastreabilidade1::atualizaTextoMotivos() {
    QStringList marcados;
    for (const std::string& s : motivosManuaisMarcados()) marcados << QString::fromStdString(s);
    // The placeholder shows because the combo index is always -1, for example "A, B".
    dblkDesclassificacao->setPlaceholderText(marcados.join(", "));
}

void TF_PontoControleRastreabilidade1::LerMotivoManual(const QString& codigo) {
    QStandardItemModel* m = modeloMotivos(dblkDesclassificacao);
    // Once the list holds more than 8 rows, it is emptied before the new code is added, and the
    // earlier checks go with it.
    if (m->rowCount() > 8) m->clear();
    const QString sigla = codigo.trimmed();
    // The code is compared with the motives as text; it never becomes part of a statement.
    QString descricao;
    bool existe = false;
    {
        db::Query q(conn_, sql::Q_MotivoDesclassificacao);
        q.open();
        for (; !q.eof() && !existe; q.next()) {
            // Each motive's SIGLA is compared with the trimmed code, and the scan stops at the
            // first match.
            if (QString::fromStdString(q.field("SIGLA").toText()) != sigla) continue;
            existe = true;
            descricao = QString::fromStdString(q.field("DESCRICAO").toText());
        }
    }
    if (existe) {
        QStandardItem* item = nullptr;
        for (int row = 0; row < m->rowCount() && !item; ++row)
            if (m->item(row)->text() == sigla) item = m->item(row);
        if (!item) {
            item = new QStandardItem(sigla);
            item->setCheckable(true);
            item->setToolTip(descricao);
            // The description becomes the tooltip and the UserRole data, which the manual list's
            // search matches against.
            item->setData(descricao, Qt::UserRole);
            m->appendRow(item);
        }
        item->setCheckState(Qt::Checked);
    }
    // The chute flag is set even when the code matched no motive.
    RegistroAbate.anomalias.desclassificadoCanaleta = true;
    atualizaTextoMotivos();
    AtualizaCoresAnomalias();
}

}  // namespace controlpoint
