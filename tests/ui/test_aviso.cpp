#include <gtest/gtest.h>

#include "qt_print.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "ui/aviso.h"
#include "ui/dialog_service.h"

namespace {

// Installs a recording service for one test and restores the Qt one afterwards.
class Aviso : public ::testing::Test {
protected:
    void SetUp() override { ui::setDialogs(&service); }
    void TearDown() override { ui::setDialogs(nullptr); }
    ui::RecordingDialogService service;
};

struct Seen {
    QString text;
    int pointSize = 0;
    Qt::TextFormat format = Qt::AutoText;
    bool wordWrap = false;
    QSize size;
    QStringList visibleButtons;
    ui::Button resposta = ui::ButtonNone;
    int result = -1;
};

// Shows the dialog for real, looks at it, and answers it with its OK button.
Seen showAndAnswer(QDialog& dialog) {
    Seen seen;
    auto& aviso = dynamic_cast<ui::TF_Aviso&>(dialog);
    aviso.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&aviso));
    seen.text = aviso.lblAviso->text();
    seen.pointSize = aviso.lblAviso->font().pointSize();
    seen.format = aviso.lblAviso->textFormat();
    seen.wordWrap = aviso.lblAviso->wordWrap();
    seen.size = aviso.size();
    for (QPushButton* b : aviso.findChildren<QPushButton*>())
        if (b->isVisible()) seen.visibleButtons << b->objectName();
    QTest::mouseClick(aviso.btnOk, Qt::LeftButton);
    seen.resposta = aviso.resposta;
    seen.result = aviso.result();
    return seen;
}

TEST_F(Aviso, TextIsTrimmedAndCarriageReturnsBreakLines) {
    struct Case {
        const char* name;
        QString message;
        QString shown;
    };
    const Case cases[] = {
        {"leading blanks", "   O Crachá será lido no 2º Ponto de Controle!",
         "O Crachá será lido no 2º Ponto de Controle!"},
        {"both ends, tabs and line ends", "\t Lote 12 \r\n", "Lote 12"},
        {"carriage return", "Etiqueta não impressa.\rVerifique a impressora.",
         "Etiqueta não impressa.\nVerifique a impressora."},
        {"CR LF is one new line", "Linha 1\r\nLinha 2", "Linha 1\nLinha 2"},
        {"inner blanks kept", "A  B", "A  B"},
        {"only blanks", "   ", ""},
    };
    for (const Case& c : cases) {
        Seen seen;
        service.dialogHandler = [&](QDialog& d) {
            seen = showAndAnswer(d);
            return seen.result;
        };
        ui::MostraAviso(c.message, 15);
        EXPECT_EQ(seen.text, c.shown) << c.name;
    }
}

TEST_F(Aviso, ShownThroughTheServiceWithFontSizeAndOnlyOk) {
    Seen seen;
    QPointer<QDialog> shown;
    service.dialogHandler = [&](QDialog& d) {
        shown = &d;
        seen = showAndAnswer(d);
        return seen.result;
    };
    ui::MostraAviso("<b>Brinco 105</b> & lote", 15);
    ASSERT_EQ(service.dialogsShown.size(), 1u);
    EXPECT_EQ(service.dialogsShown[0], "F_Aviso");
    EXPECT_EQ(seen.pointSize, 15);
    EXPECT_EQ(seen.text, "<b>Brinco 105</b> & lote");  // shown as typed, never as markup
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_TRUE(seen.wordWrap);
    EXPECT_EQ(seen.size, QSize(605, 222));
    EXPECT_EQ(seen.visibleButtons, QStringList{"btnOk"});
    EXPECT_EQ(seen.resposta, ui::ButtonOk);
    EXPECT_EQ(seen.result, QDialog::Accepted);
    EXPECT_TRUE(shown.isNull());  // released when it closed

    service.dialogHandler = [&](QDialog& d) {
        seen = showAndAnswer(d);
        return seen.result;
    };
    ui::MostraAviso("Outro", 9);
    EXPECT_EQ(seen.pointSize, 9);
}

TEST_F(Aviso, ReleasedWhenShowingFails) {
    QPointer<QDialog> shown;
    service.dialogHandler = [&](QDialog& d) -> int {
        shown = &d;
        throw std::runtime_error("falha ao mostrar");
    };
    EXPECT_THROW(ui::MostraAviso("x", 15), std::runtime_error);
    EXPECT_TRUE(shown.isNull());
}

TEST_F(Aviso, ClosedWithoutOkRecordsNoAnswer) {
    ui::TF_Aviso aviso;
    aviso.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&aviso));
    QTest::keyClick(&aviso, Qt::Key_Escape);
    EXPECT_FALSE(aviso.isVisible());
    EXPECT_EQ(aviso.resposta, ui::ButtonNone);
    EXPECT_EQ(aviso.pnlAviso->geometry(), QRect(0, 0, 605, 222));
}

}  // namespace
