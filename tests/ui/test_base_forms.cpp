#include <gtest/gtest.h>

#include "qt_print.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <vector>

#include "ui/base_forms.h"
#include "ui/toolbar.h"

namespace {

// A derived form as the station's forms are: fields, a grid, its own key handling.
class Form : public ui::TCF_Single_Form7 {
public:
    Form() {
        setObjectName("F_Teste");
        setWindowTitle("Teste");
        SetFormSize(500, 300);
        edtA = new QLineEdit(this);
        edtA->setObjectName("edtA");
        edtA->setGeometry(10, 50, 100, 24);
        edtB = new QLineEdit(this);
        edtB->setObjectName("edtB");
        edtB->setGeometry(10, 80, 100, 24);
        grid = new QTableWidget(2, 3, this);
        grid->setObjectName("grid");
        grid->setGeometry(10, 110, 300, 120);
        edtC = new QLineEdit(this);
        edtC->setObjectName("edtC");
        edtC->setGeometry(10, 240, 100, 24);
    }

    QLineEdit* edtA;
    QLineEdit* edtB;
    QTableWidget* grid;
    QLineEdit* edtC;

    std::vector<int> keyDowns;
    std::vector<std::pair<int, bool>> keyPresses;  // key, consumed by the base
    int consumeKeyDown = 0;                        // a key FormKeyDown consumes
    QChar consumeChar;                             // a character DoFormKeyPress consumes

protected:
    bool FormKeyDown(QKeyEvent* e) override {
        keyDowns.push_back(e->key());
        return e->key() == consumeKeyDown;
    }
    bool DoFormKeyPress(QKeyEvent* e, bool consumedByBase) override {
        keyPresses.emplace_back(e->key(), consumedByBase);
        return !consumeChar.isNull() && e->text() == QString(consumeChar);
    }
};

class BaseForm : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void focus(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
    // Keys go where an operator's keys go: to the widget that has the focus.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k, m);
    }
    Form form;
};

TEST_F(BaseForm, FrameHasTheDocumentedElements) {
    ui::TCF_Single_Form7 plain;
    EXPECT_EQ(plain.windowTitle(), "<Inserir um Título>");
    EXPECT_TRUE(plain.keyPreview());
    plain.SetFormSize(420, 200);  // the bar follows the size before the form is shown
    EXPECT_EQ(plain.ToolBar1->geometry(), QRect(0, 5, 420, 30));
    for (const char* name : {"Panel_ToolBar", "Panel_TopToolBar", "ToolBar1", "Bevel_Panel",
                             "Template_Separator1", "Panel_Separator_1", "B_Sair", "Main_PopupMenu"})
        EXPECT_NE(form.findChild<QObject*>(name), nullptr) << name;
    for (const char* name : {"Localizar", "LimparFiltro", "Sair1"})
        EXPECT_NE(form.Main_PopupMenu->findChild<QAction*>(name), nullptr) << name;

    EXPECT_EQ(form.Panel_ToolBar->geometry(), QRect(0, 0, 500, 37));
    EXPECT_EQ(form.Panel_TopToolBar->geometry(), QRect(0, 0, 500, 5));
    EXPECT_EQ(form.ToolBar1->geometry(), QRect(0, 5, 500, 30));
    EXPECT_EQ(form.Bevel_Panel->geometry().bottom(), 36);
    EXPECT_EQ(form.ToolBar1->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(form.Panel_ToolBar->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(form.B_Sair->parentWidget(), form.ToolBar1);
    EXPECT_EQ(form.B_Sair->text(), "&Sair");
    EXPECT_EQ(form.B_Sair->toolTip(), "Fechar a janela");
    EXPECT_EQ(form.B_Sair->size(), QSize(70, 26));
    EXPECT_EQ(form.B_Sair->focusPolicy(), Qt::NoFocus);

    // Fixed border: the form cannot be resized by the user.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    form.SetFormHeight(320);
    EXPECT_EQ(form.size(), QSize(500, 320));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

TEST_F(BaseForm, CentredOnScreen) {
    const QRect area = form.screen()->availableGeometry();
    EXPECT_LE(std::abs(form.geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(form.geometry().center().y() - area.center().y()), 1);
}

TEST_F(BaseForm, EnterMovesToNextFieldAndNeverReachesIt) {
    QSignalSpy returnA(form.edtA, &QLineEdit::returnPressed);
    focus(form.edtA);
    QTest::keyClicks(form.edtA, "123");
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.edtB);
    EXPECT_EQ(form.edtA->text(), "123");
    EXPECT_EQ(returnA.count(), 0);
    // Keypad Enter is the same key; the tool bar button is skipped.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.grid);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(BaseForm, WithoutKeysFirstEnterReachesTheField) {
    QSignalSpy returnA(form.edtA, &QLineEdit::returnPressed);
    focus(form.edtA);
    form.setKeyPreview(false);
    key(Qt::Key_Return);
    EXPECT_EQ(returnA.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), form.edtA);
    EXPECT_TRUE(form.keyDowns.empty());
    EXPECT_TRUE(form.isVisible());  // no default button was pressed, nothing closed

    form.setKeyPreview(true);
    key(Qt::Key_Return);
    EXPECT_EQ(returnA.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), form.edtB);
}

TEST_F(BaseForm, EnterInGridMovesColumnAndWrapsFromLastToFirst) {
    struct Case {
        int from;
        int to;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 0}}) {
        form.grid->setCurrentCell(1, c.from);
        focus(form.grid);
        key(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), form.grid) << c.from;
        EXPECT_EQ(form.grid->currentColumn(), c.to) << c.from;
        EXPECT_EQ(form.grid->currentRow(), 1) << c.from;
    }
    // A hidden column is passed over.
    form.grid->setColumnHidden(1, true);
    form.grid->setCurrentCell(0, 0);
    key(Qt::Key_Return);
    EXPECT_EQ(form.grid->currentColumn(), 2);
}

TEST_F(BaseForm, DerivedKeyHandlingRunsAroundTheBase) {
    focus(form.edtA);
    // A function key: seen by FormKeyDown, not a character for the key press stage.
    key(Qt::Key_F5);
    ASSERT_EQ(form.keyDowns.size(), 1u);
    EXPECT_EQ(form.keyDowns[0], int(Qt::Key_F5));
    EXPECT_TRUE(form.keyPresses.empty());

    // Enter: the derived key press runs after the base and knows it consumed the key.
    key(Qt::Key_Return);
    ASSERT_EQ(form.keyPresses.size(), 1u);
    EXPECT_EQ(form.keyPresses[0], std::make_pair(int(Qt::Key_Return), true));

    // A key FormKeyDown consumes never reaches the field; nor one the key press consumes.
    focus(form.edtA);
    form.consumeKeyDown = Qt::Key_1;
    form.consumeChar = QChar(u'x');
    QTest::keyClicks(form.edtA, "1x2");
    EXPECT_EQ(form.edtA->text(), "2");
    EXPECT_EQ(form.keyPresses.back(), std::make_pair(int(Qt::Key_2), false));
}

TEST_F(BaseForm, PopupMenuShowsOnlySairAndClosesTheForm) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 200),
                            form.mapToGlobal(QPoint(200, 200)));
    QApplication::sendEvent(&form, &event);
    QTRY_VERIFY(form.Main_PopupMenu->isVisible());
    QStringList shown;
    for (QAction* a : form.Main_PopupMenu->actions())
        if (a->isVisible() && !a->isSeparator()) shown << a->text();
    EXPECT_EQ(shown, QStringList{"&Sair"});

    // Choose it from the keyboard, as an operator would.
    QTest::keyClick(form.Main_PopupMenu, Qt::Key_Down);
    QTest::keyClick(form.Main_PopupMenu, Qt::Key_Return);
    QTRY_VERIFY(!form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(BaseForm, CloseButtonClosesAndEscapeDoesNot) {
    focus(form.edtA);
    key(Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.B_Sair, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BaseForm, ToolBarButtonsCloseUpAfterOneIsHidden) {
    QToolButton* imprimir = form.AddToolBarButton("B_Impressora", "Impressora", "Configurar Impressora");
    QToolButton* grf = form.AddToolBarButton("B_CarregarGRF", "Carregar GRF", "Carregar Arquivos GRF");
    EXPECT_TRUE(imprimir->isVisible());
    EXPECT_EQ(imprimir->x(), form.B_Sair->x() + 70);
    EXPECT_EQ(grf->x(), imprimir->x() + 70);
    imprimir->hide();
    ui::OrdenaBotoesToolBar(form.ToolBar1);
    EXPECT_EQ(grf->x(), form.B_Sair->x() + 70);
    EXPECT_EQ(form.B_Sair->x(), form.Panel_Separator_1->x() + form.Panel_Separator_1->width());
}

}  // namespace

#include <QComboBox>
#include <QAbstractItemView>

namespace {

// A drop-down list open over the form: the form still sees the keys first (the station's
// function keys work with a list open), but Enter picks the entry instead of moving on.
TEST_F(BaseForm, OpenDropDownKeepsItsEnterButFormSeesKeysFirst) {
    auto* combo = new QComboBox(&form);
    combo->setObjectName("dblkRaca");
    combo->addItems({"Nelore", "Angus", "Hereford"});
    combo->setGeometry(200, 50, 120, 24);
    combo->show();
    focus(combo);
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    QTRY_VERIFY(QApplication::focusWidget() != combo);  // the list has the keyboard now
    form.keyDowns.clear();
    key(Qt::Key_F7);
    EXPECT_EQ(form.keyDowns, std::vector<int>{int(Qt::Key_F7)});
    key(Qt::Key_Down);
    key(Qt::Key_Return);

    QTRY_VERIFY(!combo->view()->isVisible());
    EXPECT_EQ(combo->currentText(), "Angus");
    EXPECT_EQ(QApplication::focusWidget(), combo);
}

}  // namespace

#include <QCheckBox>
#include <QPushButton>

namespace {

// A derived form that watches one of its fields with an event filter of its own, as Qt
// forms often do.
class WatchingForm : public ui::TCF_Single_Form7 {
public:
    QObject* watched = nullptr;
    int entered = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == watched && e->type() == QEvent::FocusIn) ++entered;
        return ui::TCF_Single_Form7::eventFilter(o, e);
    }
};

TEST(BaseFormFocus, EnterWrapsPressesPushButtonsAndPassesCheckBoxes) {
    WatchingForm form;
    auto* first = new QLineEdit(&form);
    first->setGeometry(10, 50, 100, 24);
    auto* check = new QCheckBox("Couro", &form);
    check->setGeometry(10, 80, 100, 24);
    auto* button = new QPushButton("Confirma", &form);
    button->setGeometry(10, 110, 100, 24);
    auto* last = new QLineEdit(&form);
    last->setGeometry(10, 140, 100, 24);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    form.watched = first;
    first->installEventFilter(&form);

    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());

    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(check->hasFocus());
    EXPECT_FALSE(check->isChecked());
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Return);  // pressed, as the platform does
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button->hasFocus());
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Return);  // from the last field back to the first
    EXPECT_TRUE(first->hasFocus());

    // The form's own filter on the field keeps working however often the focus comes and
    // goes: it saw the field entered twice.
    EXPECT_EQ(form.entered, 2);
}

}  // namespace

namespace {

class BareForm : public ui::TCF_Single_Form7 {
public:
    std::vector<int> keyDowns;

protected:
    bool FormKeyDown(QKeyEvent* e) override {
        keyDowns.push_back(e->key());
        return false;
    }
};

// A form without a field to focus still gets its keys, keys-first or not.
TEST(BaseFormFocus, KeysReachAFormWithoutFields) {
    BareForm form;
    form.setKeyPreview(false);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == &form);
    QTest::keyClick(&form, Qt::Key_F3);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.keyDowns, (std::vector<int>{Qt::Key_F3, Qt::Key_Escape}));
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
