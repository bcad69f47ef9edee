/*
 * Builds the frame shared by the printing dialogs on the station's single-record form. It lays out
 * a vertical body inside ClientArea, adds an OK row at the bottom, and places tool bar buttons in
 * order by tag. It also wraps button handlers so their errors end in the error box.
 */
#include "labels_ui/dialog_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "session/routines.h"
#include "ui/dialog_service.h"
#include "ui/toolbar.h"

namespace labels {

DialogFrame::DialogFrame(QWidget* parent, const QString& caption, int width, int height)
    : ui::TCF_Single_Form7(parent) {
    setWindowTitle(caption);
    SetFormSize(width, height);
    // The body layout is parented to ClientArea, so widgets and rows that derived dialogs add go
    // below the tool bar strip.
    body_ = new QVBoxLayout(ClientArea);
    body_->setContentsMargins(8, 8, 8, 8);
}

QPushButton* DialogFrame::addOkButton() {
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName("btnOk");
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Each call adds a new row at the bottom of the body, so it belongs after the dialog's other
    // widgets.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    body_->addLayout(row);
    return ok;
}

QToolButton* DialogFrame::addToolButton(const QString& objectName, const QString& caption, const QString& hint) {
    return AddToolBarButton(objectName, caption, hint);
}

void DialogFrame::orderToolButtons(std::initializer_list<QToolButton*> order) {
    // Tags 0 and 1 are the bar's separators.
    int tag = 2;
    // Tags follow the initializer order, so {a, b} gives a tag 2 and b tag 3, and the bar is then
    // re-sorted by those tags.
    for (QToolButton* b : order) ui::SetControlTag(b, tag++);
    ui::OrdenaBotoesToolBar(ToolBar1);
}

void DialogFrame::runHandler(const std::function<void()>& handler) {
    try {
        // The Abort handler is listed first, so an Abort is swallowed even if it also derives from
        // std::exception.
        handler();
    } catch (const session::Abort&) {
    } catch (const std::exception& e) {
        ui::dialogs().error(this, captionErro(), QString::fromUtf8(e.what()));
    }
}

void DialogFrame::B_SairClick() { reject(); }

}  // namespace labels
