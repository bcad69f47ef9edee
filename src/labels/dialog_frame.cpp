/*
 * Builds the frame every printing dialog shares: a white 37-pixel panel holding a row of tool
 * buttons over a horizontal line, with a body layout with 8-pixel margins below it that derived
 * dialogs fill. Buttons added later go before a trailing stretch, so they pack to the left. Both
 * "&Sair" and its pop-up menu entry reach B_SairClick through runHandler, so an override runs the
 * same way from either.
 */
#include "labels/dialog_frame.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "session/routines.h"
#include "ui/dialog_service.h"

namespace labels {

DialogFrame::DialogFrame(QWidget* parent, const QString& caption) : QDialog(parent) {
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel_ToolBar = new QWidget(this);
    Panel_ToolBar->setObjectName("Panel_ToolBar");
    Panel_ToolBar->setAutoFillBackground(true);
    QPalette pal = Panel_ToolBar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Panel_ToolBar->setPalette(pal);
    Panel_ToolBar->setFixedHeight(37);
    auto* panelLayout = new QVBoxLayout(Panel_ToolBar);
    panelLayout->setContentsMargins(0, 5, 0, 0);
    panelLayout->setSpacing(0);
    ToolBar1 = new QWidget(Panel_ToolBar);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(30);
    toolLayout_ = new QHBoxLayout(ToolBar1);
    toolLayout_->setContentsMargins(0, 0, 0, 0);
    toolLayout_->setSpacing(0);
    // The stretch must stay the last item: addToolButton inserts before it, so the spare width
    // always lies to the right of the buttons.
    toolLayout_->addStretch(1);
    panelLayout->addWidget(ToolBar1);
    auto* bevel = new QFrame(Panel_ToolBar);
    bevel->setObjectName("Bevel_Panel");
    bevel->setFrameShape(QFrame::HLine);
    panelLayout->addWidget(bevel);
    outer->addWidget(Panel_ToolBar);

    body_ = new QVBoxLayout;
    body_->setContentsMargins(8, 8, 8, 8);
    outer->addLayout(body_, 1);

    B_Sair = addToolButton("B_Sair", "&Sair", "Fechar a janela");
    connect(B_Sair, &QToolButton::clicked, this, [this] { runHandler([this] { B_SairClick(); }); });

    Main_PopupMenu = new QMenu(this);
    Main_PopupMenu->setObjectName("Main_PopupMenu");
    QAction* sair1 = Main_PopupMenu->addAction("&Sair");
    sair1->setObjectName("Sair1");
    // The menu entry clicks the button instead of calling reject() itself, so it takes the
    // button's runHandler path and any B_SairClick override.
    connect(sair1, &QAction::triggered, B_Sair, &QToolButton::click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Main_PopupMenu->popup(mapToGlobal(pos)); });
}

QToolButton* DialogFrame::addToolButton(const QString& objectName, const QString& caption, const QString& hint) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolTip(hint);
    b->setFixedSize(70, 26);
    // count() - 1 is the stretch's index: with two buttons already placed, count() is 3 and the
    // new button goes to index 2, just ahead of the stretch.
    toolLayout_->insertWidget(toolLayout_->count() - 1, b);
    return b;
}

void DialogFrame::orderToolButtons(std::initializer_list<QToolButton*> order) {
    // All listed buttons come out first so that inserting them at 0, 1, 2… gives exactly the
    // listed order; buttons left out of the list end up after them, still before the stretch.
    for (QToolButton* b : order) toolLayout_->removeWidget(b);
    int at = 0;
    for (QToolButton* b : order) toolLayout_->insertWidget(at++, b);
}

void DialogFrame::runHandler(const std::function<void()>& handler) {
    try {
        // session::Abort is swallowed without a message; any other std::exception shows its what()
        // text in the "Erro" box, and anything else passes through.
        handler();
    } catch (const session::Abort&) {
    } catch (const std::exception& e) {
        ui::dialogs().error(this, captionErro(), QString::fromUtf8(e.what()));
    }
}

void DialogFrame::B_SairClick() { reject(); }

}  // namespace labels
