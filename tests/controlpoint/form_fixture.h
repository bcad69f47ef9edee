#pragma once
// The control point form with real widgets offscreen on a demo plant, as the form's suites
// use it: the test station's name, dialogs answered by the test, lots chosen by hand and no
// reader ports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "db/query.h"
#include "plant_fixture.h"
#include "ui/dialog_service.h"

namespace formtest {

class StationFormTest : public ::testing::Test {
protected:
    StationFormTest() {
        setenv("ClientName", "TESTSTATION", 1);
        ui::setDialogs(&dialogs);
        plant.exec("UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0");
        plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1");
    }
    ~StationFormTest() override {
        form.reset();
        ui::setDialogs(nullptr);
        unsetenv("ClientName");
    }

    // Opens the form; with `active` it also waits until its window is the active one, as
    // focus changes between widgets need.
    controlpoint::TF_PontoControleRastreabilidade1& open(bool active = false) {
        form = std::make_unique<controlpoint::TF_PontoControleRastreabilidade1>(nullptr, &plant.connection());
        form->show();
        if (active) {
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
        QApplication::processEvents();
        return *form;
    }
    // A key where the focus is (on the form when nothing has it), or on `target`.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        keyTo(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), k, mods);
    }
    void keyTo(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
        QApplication::processEvents();
    }
    // The lot dialog, when it opens next, chooses the row of `lot` (0: cancels).
    void answerLotDialog(double lot) {
        dialogs.dialogHandler = [lot](QDialog& d) {
            auto* dlg = qobject_cast<controlpoint::TF_PontoControlePesquisaLote*>(&d);
            if (!dlg) return int(QDialog::Accepted);
            if (lot == 0) return int(QDialog::Rejected);
            db::Query& q = dlg->Q_PesquisaLote();
            q.first();
            for (int row = 0; !q.eof(); q.next(), ++row)
                if (q.field("ID_LOTE_ABATE").toDouble() == lot) {
                    dlg->grdLotes->selectRow(row);
                    dlg->btnOk->click();
                    return dlg->result();
                }
            return int(QDialog::Rejected);
        };
    }
    // F3 chooses `lot`.
    void chooseLot(double lot) {
        answerLotDialog(lot);
        key(Qt::Key_F3);
        dialogs.dialogHandler = nullptr;
        ASSERT_EQ(form->RegistroAbate.idLoteAbate.toDouble(), lot);
    }

    testsupport::Plant plant{true, "TESTSTATION"};
    ui::RecordingDialogService dialogs;
    std::unique_ptr<controlpoint::TF_PontoControleRastreabilidade1> form;
};

}  // namespace formtest
