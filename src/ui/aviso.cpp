/*
 * A fixed-size notice window: a sunken panel filling the client area holds a word-wrapping
 * plain-text label above a centred OK button. MostraAviso builds one on the stack, applies an
 * optional point size, sets the label to the text TextoAviso derives from the message, gives OK
 * the focus and runs it modally through dialogs(), so a test service can answer it instead. OK
 * records ButtonOk in resposta and accepts; any other way of closing leaves ButtonNone. On each
 * show the window is centred on its screen.
 */
#include "ui/aviso.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ui {

namespace {
constexpr int kClientWidth = 605;
constexpr int kClientHeight = 222;
constexpr int kPanelBorder = 4;

// Every code point up to space counts as blank, so tabs, line feeds and other control characters
// are trimmed along with spaces.
bool isBlank(QChar c) { return c.unicode() <= 0x20; }
}  // namespace

TF_Aviso::TF_Aviso(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Aviso"));
    setWindowTitle(QStringLiteral("Aviso"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);

    pnlAviso = new QFrame(this);
    pnlAviso->setObjectName(QStringLiteral("pnlAviso"));
    pnlAviso->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlAviso->setLineWidth(1);
    pnlAviso->setGeometry(0, 0, kClientWidth, kClientHeight);
    pnlAviso->setAutoFillBackground(true);
    {
        // The menu colour of the platform.
        QPalette p = pnlAviso->palette();
        p.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::Window));
        pnlAviso->setPalette(p);
    }

    lblAviso = new QLabel(pnlAviso);
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setAlignment(Qt::AlignCenter);
    lblAviso->setWordWrap(true);
    // Messages carry data (ear tags, lot numbers); they are never read as markup.
    lblAviso->setTextFormat(Qt::PlainText);

    btnOk = new QPushButton(QStringLiteral("OK"), pnlAviso);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TF_Aviso::btnOkClick);

    auto* layout = new QVBoxLayout(pnlAviso);
    // The margin keeps the label and button clear of the panel's sunken line: with a frame width
    // of 1 it is 4 + 1 = 5 on every side.
    const int m = kPanelBorder + pnlAviso->frameWidth();
    layout->setContentsMargins(m, m, m, m);
    layout->addWidget(lblAviso, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

TF_Aviso::~TF_Aviso() = default;

void TF_Aviso::btnOkClick() {
    resposta = ButtonOk;
    accept();
}

void TF_Aviso::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Runs after the base show, when the size is final; the top-left corner is the area's
        // centre less half the size, 302 by 111 for this 605 by 222 dialog.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

QString TextoAviso(const QString& mensagem) {
    qsizetype begin = 0;
    qsizetype end = mensagem.size();
    while (begin < end && isBlank(mensagem.at(begin))) ++begin;
    while (end > begin && isBlank(mensagem.at(end - 1))) --end;
    QString text = mensagem.mid(begin, end - begin);
    // Pairs go first so that each CR LF becomes one line break; the single-CR pass alone would
    // make two. "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    return text;
}

void MostraAviso(const QString& mensagem, int tamanhoFonte) {
    TF_Aviso aviso;
    // Zero or a negative size keeps the label's default font.
    if (tamanhoFonte > 0) {
        QFont font = aviso.lblAviso->font();
        font.setPointSize(tamanhoFonte);
        aviso.lblAviso->setFont(font);
    }
    aviso.lblAviso->setText(TextoAviso(mensagem));
    aviso.btnOk->setFocus();
    // The result code is not used; the dialog is destroyed when this function returns.
    dialogs().exec(aviso);
}

}  // namespace ui
