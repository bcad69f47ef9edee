#include "ui/base_forms.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <algorithm>
#include <QToolButton>

#include "ui/key_char.h"
#include "ui/toolbar.h"

namespace ui {

namespace {

constexpr int kToolBarPanelHeight = 37;
constexpr int kTopStripHeight = 5;
constexpr int kToolBarHeight = 30;
constexpr int kBevelHeight = 2;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 26;
constexpr int kButtonTop = (kToolBarHeight - kButtonHeight) / 2;
constexpr int kSeparatorWidth = 8;

void paintWhite(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Button, Qt::white);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// The next visible column of a grid after its current one, the last wrapping to the first.
void moveToNextColumn(QTableView* grid) {
    QAbstractItemModel* model = grid->model();
    if (!model) return;
    const QModelIndex root = grid->rootIndex();
    const int columns = model->columnCount(root);
    if (columns <= 0 || model->rowCount(root) <= 0) return;
    const QModelIndex current = grid->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    const int column = current.isValid() ? current.column() : -1;
    for (int step = 1; step <= columns; ++step) {
        const int c = (column + step) % columns;
        if (grid->isColumnHidden(c)) continue;
        grid->setCurrentIndex(model->index(row, c, root));
        return;
    }
}

}  // namespace

class TCF_Global_Form7::KeysFirstFilter : public QObject {
public:
    explicit KeysFirstFilter(TCF_Global_Form7* form) : QObject(form), form_(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !form_->keyPreview_ || !watched->isWidgetType() ||
            !form_->ownsWidget(static_cast<QWidget*>(watched)))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!form_->dispatchKey(key)) return false;
        key->accept();
        return true;
    }

private:
    TCF_Global_Form7* form_;
};

TCF_Global_Form7::TCF_Global_Form7(QWidget* parent)
    : QDialog(parent), keysFirst_(new KeysFirstFilter(this)) {
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("Panel_Cliente"));
    paintWhite(Panel_ToolBar);

    Panel_TopToolBar = new QFrame(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    paintWhite(Panel_TopToolBar);

    ToolBar1 = new QFrame(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    paintWhite(ToolBar1);

    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    Template_Separator1 = new QFrame(ToolBar1);
    Template_Separator1->setObjectName(QStringLiteral("Template_Separator1"));
    Template_Separator1->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    Template_Separator1->setGeometry(0, kButtonTop, kSeparatorWidth, kButtonHeight);
    SetControlTag(Template_Separator1, 0);

    Panel_Separator_1 = new QFrame(ToolBar1);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    paintWhite(Panel_Separator_1);
    Panel_Separator_1->setGeometry(kSeparatorWidth, kButtonTop, kSeparatorWidth, kButtonHeight);
    SetControlTag(Panel_Separator_1, 1);

    SetFormSize(600, 400);

    connect(qApp, &QApplication::focusChanged, this, &TCF_Global_Form7::onFocusChanged);
}

TCF_Global_Form7::~TCF_Global_Form7() {
    // The children go after this part of the form: their focus changes must not come back here.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    delete keysFirst_;
}

void TCF_Global_Form7::SetFormSize(int width, int height) {
    setFixedSize(width, height);
    // A form not yet shown gets its resize event only when shown; derived forms lay out
    // their bars before that.
    layoutToolBarPanel();
}

void TCF_Global_Form7::SetFormWidth(int width) { SetFormSize(width, height()); }

void TCF_Global_Form7::SetFormHeight(int height) { SetFormSize(width(), height); }

QToolButton* TCF_Global_Form7::AddToolBarButton(const QString& objectName, const QString& caption,
                                                const QString& hint) {
    int left = 0;
    int count = 0;
    for (QObject* child : ToolBar1->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow()) continue;
        ++count;
        if (!w->isHidden()) left = std::max(left, w->x() + w->width());
    }
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    // Tool bar buttons never take the focus, so Enter's walk through the fields skips them.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
    SetControlTag(button, count);
    // A bar already on screen does not show new children by itself.
    if (ToolBar1->isVisible()) button->show();
    return button;
}

bool TCF_Global_Form7::FormKeyDown(QKeyEvent*) { return false; }

bool TCF_Global_Form7::DoFormKeyPress(QKeyEvent*, bool) { return false; }

bool TCF_Global_Form7::FormKeyPress(QKeyEvent* event) {
    if (!isEnter(event)) return false;
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != this) {
        // A drop-down list keeps its own Enter (it picks the entry), and a focused push
        // button is pressed by it, as the platform's dialog keys do.
        if (focused->window() != window()) return false;
        if (qobject_cast<QPushButton*>(focused)) return false;
        if (auto* grid = qobject_cast<QTableView*>(focused)) {
            moveToNextColumn(grid);
            return false;
        }
    }
    focusNextPrevChild(true);
    return true;
}

bool TCF_Global_Form7::dispatchKey(QKeyEvent* event) {
    if (FormKeyDown(event)) return true;
    if (KeyChar(event).isNull()) return false;
    const bool consumed = FormKeyPress(event);
    return DoFormKeyPress(event, consumed) || consumed;
}

bool TCF_Global_Form7::ownsWidget(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == this) return true;
        // Drop-down lists are windows of their own but belong to the field that opened them.
        if (w->isWindow() && w->windowType() != Qt::Popup) return false;
    }
    return false;
}

void TCF_Global_Form7::onFocusChanged(QWidget* old, QWidget* now) {
    if (old) old->removeEventFilter(keysFirst_);
    if (now && now != this && ownsWidget(now)) now->installEventFilter(keysFirst_);
}

void TCF_Global_Form7::keyPressEvent(QKeyEvent* event) {
    // Keys aimed at the form itself (no control has the focus) always reach its handlers;
    // keys that come up from a control were already seen keys-first, or must not be.
    QWidget* focused = QApplication::focusWidget();
    if ((!focused || focused == this) && dispatchKey(event)) {
        event->accept();
        return;
    }
    // The frame closes only through its close button or menu, and Enter presses no button
    // that a derived form did not make handle it: the dialog's own Esc and default-button
    // handling are left out.
    if (event->key() == Qt::Key_Escape || isEnter(event)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCF_Global_Form7::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TCF_Global_Form7::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutToolBarPanel();
}

void TCF_Global_Form7::layoutToolBarPanel() {
    const int w = width();
    Panel_ToolBar->setGeometry(0, 0, w, kToolBarPanelHeight);
    Panel_TopToolBar->setGeometry(0, 0, w, kTopStripHeight);
    ToolBar1->setGeometry(0, kTopStripHeight, w, kToolBarHeight);
    Bevel_Panel->setGeometry(0, kToolBarPanelHeight - kBevelHeight, w, kBevelHeight);
    ClientArea->setGeometry(0, kToolBarPanelHeight, w, std::max(0, height() - kToolBarPanelHeight));
}

TCF_Single_Form7::TCF_Single_Form7(QWidget* parent) : TCF_Global_Form7(parent) {
    B_Sair = AddToolBarButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                              QStringLiteral("Fechar a janela"));
    connect(B_Sair, &QToolButton::clicked, this, [this] { B_SairClick(); });

    Main_PopupMenu = new QMenu(this);
    Main_PopupMenu->setObjectName(QStringLiteral("Main_PopupMenu"));
    Localizar = Main_PopupMenu->addAction(QStringLiteral("Localizar"));
    Localizar->setObjectName(QStringLiteral("Localizar"));
    LimparFiltro = Main_PopupMenu->addAction(QStringLiteral("Limpar Filtro"));
    LimparFiltro->setObjectName(QStringLiteral("LimparFiltro"));
    Main_PopupMenu->addSeparator();
    Sair1 = Main_PopupMenu->addAction(QStringLiteral("&Sair"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    connect(Sair1, &QAction::triggered, this, [this] { Sair1Click(); });
    // The menu's shortcuts (a derived form may give Sair1 one) work without opening it.
    addActions(Main_PopupMenu->actions());

    // No form of the station holds a grid with find and clear-filter commands.
    Localizar->setVisible(false);
    LimparFiltro->setVisible(false);
}

TCF_Single_Form7::~TCF_Single_Form7() = default;

void TCF_Single_Form7::B_SairClick() { close(); }

void TCF_Single_Form7::Sair1Click() { B_Sair->click(); }

void TCF_Single_Form7::contextMenuEvent(QContextMenuEvent* event) {
    Main_PopupMenu->popup(event->globalPos());
    event->accept();
}

}  // namespace ui
