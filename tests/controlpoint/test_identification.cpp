// Identifying animals at the control point: the code interpreter, ear tags, partial numbers,
// traceability codes, badges, RFID tags, the USB reader and the readers' packets, with real
// widgets offscreen on the demo plant.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "pty_helper.h"
#include "controlpoint/identification.h"
#include "controlpoint/usb_code_collector.h"
#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "controlpoint_ui/screen_colors.h"
#include "db/clock.h"
#include "db/query.h"
#include "peripherals_ui/com_led.h"
#include "form_fixture.h"
#include "plant_fixture.h"
#include "session/routines.h"
#include "ui/dialog_service.h"

using controlpoint::TF_PontoControleRastreabilidade1;
using db::Value;
namespace cp = controlpoint;

namespace {

// Reads the background colour from the widget's palette under its own background role and returns
// it as an upper-case "#RRGGBB" name, for comparing with literal texts.
QString bg(QWidget* w) { return w->palette().color(w->backgroundRole()).name().toUpper(); }

// Adds helpers that feed the form the way its devices and the database do: keys, framed packets
// for reader 1 and reader 2, DIA numbers looked up by id, and records inserted directly.
class IdentTest : public formtest::StationFormTest {
protected:
    // A key as a keyboard (or a USB reader acting as one) sends it, with its text.
    void tecla(QChar c) {
        // The event goes to the focused widget, or to the form when nothing has focus, so it takes
        // the same route a typed key would, including the form's key preview.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        // A carriage return maps to Key_Return. Any other character maps to its upper-case code,
        // because Qt's key codes for letters and digits equal their upper-case character codes.
        // The event's text keeps the original case, so "x" still arrives as "x".
        const int k = c == u'\r' ? Qt::Key_Return : c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
    // Looks up a DIA's number by its id in the plant, so tests use whatever number the demo data
    // holds. If the id is missing, this returns whatever the query gives for an absent row.
    std::string dia(int id) {
        db::Query q(plant.connection(), "SELECT NUMERO_DIA FROM VALTO_PEC.DIA WHERE ID_DIA = :ID");
        q.bindDouble("ID", id);
        q.open();
        return q.field("NUMERO_DIA").toText();
    }
    QString qdia(int id) { return QString::fromStdString(dia(id)); }
    // A packet of reader 1 as the demo station frames it (STX ... ETX).
    void reader1(const QByteArray& code) {
        QObject* port = form->findChild<QObject*>("ComPort");
        // Frames the code as STX code ETX and delivers it through the port object named "ComPort".
        // processEvents() then lets any queued work finish before the caller checks anything.
        QMetaObject::invokeMethod(port, "deliver", Q_ARG(QByteArray, QByteArray("\x02") + code + "\x03"));
        QApplication::processEvents();
    }
    void reader2(const QByteArray& tag) {
        QObject* port = form->findChild<QObject*>("ComPortRFID");
        // Reader 2's packets end in a carriage return, which is added here, and go to the object
        // named "ComPortRFID".
        QMetaObject::invokeMethod(port, "deliver", Q_ARG(QByteArray, tag + "\r"));
        QApplication::processEvents();
    }
    void earTagStep() {
        // Puts the form at the ear tag step by setting the step directly, without a key event, so
        // no field takes focus.
        form->operacaoTela.atalhoAcionado = cp::VK_F2;
    }
    // columns and values are appended as given, so each must start with a comma, as in ",
    // TAG_RFID" and ", '982000123456789'". Every record is dated today and gets sequence 99.
    void addRecord(double lot, const std::string& columns, const std::string& values, int company = 1) {
        plant.exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
                   "SEQUENCIA_ABATE" + columns + ") VALUES (VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL, TRUNC(SYSDATE), " +
                   std::to_string(company) + ", " + std::to_string(lot) + ", 99" + values + ")");
    }
    // The new DIA is male, 20 months, breed 1 and not disqualified, on the given GTA.
    void addDia(int id, int gta, const std::string& numero) {
        plant.exec("INSERT INTO VALTO_PEC.DIA (ID_DIA, ID_GTA, NUMERO_DIA, SEXO, IDADE_MESES, ID_RACA, DESCLASSIFICADO) "
                   "VALUES (" + std::to_string(id) + ", " + std::to_string(gta) + ", '" + numero + "', 'M', 20, 1, 0)");
    }
    QString message() const { return form->lblMensagem->text(); }
    QColor messageColour() const { return form->lblMensagem->palette().color(QPalette::WindowText); }
};

}  // namespace

TEST(IdentificationRules, RfidTagsAndForbiddenCharacters) {
    struct Case {
        QString packet, tag;
    } tags[] = {
        {"ABCDEFG123456789012345XYZXYZXYZXYZXYZXYZ", "123456789012345"},  // 40: characters 8 to 22
        {"12345678901234567890", "123456789012345"},                      // 20: the first 15
        {"  982000123456789 \r", "982000123456789"},                      // trimmed
        {"1234567890123456789012345678901234", "890123456789012"},        // 34: from the 8th
        {"", ""},
    };
    for (const auto& c : tags) EXPECT_EQ(cp::NormalizaTagRFID(c.packet), c.tag) << c.packet.toStdString();
    // Control bytes, '^', '~', DEL and the C1 control U+0085 (the UTF-8 bytes C2 85) all count as
    // forbidden. Splitting "12\x01" "3" keeps the hex escape from taking in the 3.
    for (const char* bad : {"12\x01" "3", "^XA", "1~2", "a\x7f", "\xc2\x85x"})
        EXPECT_TRUE(cp::contemCaractereProibido(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"0105503100010000", "SB-EX", "ÁÉ 12"}) EXPECT_FALSE(cp::contemCaractereProibido(QString::fromUtf8(good)));
    // A leading zero is added only to a 15-digit number. 14 digits stay as they are.
    EXPECT_EQ(cp::completaZeroBrinco("105503100010000"), "0105503100010000");
    EXPECT_EQ(cp::completaZeroBrinco("10550310001000"), "10550310001000");
}

// The USB reader's keys on a clock moved by hand: "X", the code and Enter make a reading; a
// reading idle for longer than the time-out (in whole milliseconds) is dropped before the next key.
TEST(IdentificationRules, UsbCodeCollectorTakesTheReadersKeysOnly) {
    using std::chrono::milliseconds;
    const milliseconds limite = cp::UsbCodeCollector::kIdleTimeout;
    const struct Case {
        const char* name;
        const char* first;
        milliseconds pause;  // between `first` and `rest`
        const char* rest;    // "\r" is Enter
        const char* code;    // nullptr: no reading
        int taken;
    } cases[] = {
        {"a reading", "x12", milliseconds(0), "\r", "12", 4},
        {"in capitals", "xab", milliseconds(0), "\r", "AB", 4},
        {"the operator's keys", "ab", milliseconds(0), "\r", nullptr, 0},
        {"a pause of the time-out keeps the reading", "x", limite, "12\r", "12", 4},
        {"a longer pause drops it", "x", limite + milliseconds(1), "12\r", nullptr, 1},
        {"an X after the dropped one starts anew", "x", limite + milliseconds(1), "X9\r", "9", 4},
        {"an X inside a reading is part of it", "xX", milliseconds(0), "7\r", "X7", 4},
    };
    // Each case gets a new manual clock, installed for its scope, a new collector and an empty
    // buffer, so no pause or partial reading leaks into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::ManualClock relogio;
        db::ScopedClock instalado(relogio);
        cp::UsbCodeCollector coleta;
        std::string coletado;
        std::optional<QString> codigo;
        int tomadas = 0;
        auto teclas = [&](const char* s) {
            for (; *s; ++s) {
                // key() works with the caller's buffer. It reports whether the key was taken, and
                // hands back the code when Enter ends a reading.
                const cp::UsbCodeCollector::Key k = coleta.key(coletado, QChar(*s), *s == '\r');
                tomadas += k.taken;
                // The last code seen is kept, and each case expects at most one.
                if (k.code) codigo = k.code;
            }
        };
        teclas(c.first);
        relogio.advance(c.pause);
        teclas(c.rest);
        // In the dropped case only the "x" is taken (1). "12\r" then has no leading X and is left
        // to the operator. In the restart case, "x" (1) plus "X9\r" (3) gives 4.
        EXPECT_EQ(tomadas, c.taken);
        if (c.code) EXPECT_EQ(codigo, QString(c.code));
        else EXPECT_FALSE(codigo.has_value()) << codigo->toStdString();
        // The buffer is empty at the end of every case, even after a dropped reading.
        EXPECT_EQ(coletado, "") << "nothing left over after Enter";
    }
}

// Every rule of the code interpreter, each from an ear tag just read at the ear tag step.
TEST_F(IdentTest, TheCodeInterpreterTellsTheCodesApart) {
    // Every case runs on one form. Each starts by reading DIA 9001 at the ear tag step, then feeds
    // the code through ComDataPacketPacket, which takes the text without the reader's STX/ETX
    // framing.
    auto& f = open();
    chooseLot(1001);
    // The tag is read again before every case, which resets the age to class 2. That reset lets
    // "IX" show that an invalid age leaves the age unchanged.
    const QString tag = qdia(9001);  // male, 20 months (class 2), NELORE
    struct Case {
        const char* code;
        int step;  // 113: no step of its own, read at the ear tag step
        std::function<void()> check;
    } cases[] = {
        // The confirm step: the confirmation's checks ask for the gender still missing.
        {"900000", 120, [&] { EXPECT_EQ(f.lblMensagem->text(), QString::fromUtf8("Informe o GÊNERO para poder CONFIRMAR!")); }},
        {"F7", 118, [&] { EXPECT_EQ(f.edtBrinco->text(), tag) << "a step code reads no ear tag"; }},
        {"F11", 122, [] {}},
        {"S2", 116, [&] {
             // A sex code replaces the sex in both the screen field and the record.
             EXPECT_EQ(f.edtSexo->text(), "F");
             EXPECT_EQ(f.RegistroAbate.sexo.value, Value::text("F"));
         }},
        {"S1", 116, [&] { EXPECT_EQ(f.RegistroAbate.sexo.value, Value::text("M")); }},
        {"S9", 116, [&] { EXPECT_EQ(f.edtSexo->text(), "F") << "F5 turned the sex; 9 is no sex"; }},
        {"I03", 117, [&] { EXPECT_EQ(f.edtIdade->text(), "3"); }},
        {"IX", 117, [&] { EXPECT_EQ(f.edtIdade->text(), "2") << "no number leaves the age"; }},
        {"R2", 118, [&] {
             // A breed code selects the breed by its id: breed 2 is ANGUS in the demo data.
             EXPECT_EQ(f.dblkRaca->currentText(), "ANGUS");
             EXPECT_EQ(f.RegistroAbate.raca.idRaca.toDouble(), 2);
         }},
        {"T3", 112, [&] { EXPECT_EQ(f.RegistroAbate.Tipificacao.idTipificacao.toDouble(), 3); }},
        {"Q4", 122, [&] { EXPECT_EQ(f.RegistroAbate.Qualidade.descricao, Value::text("UNIFORME")); }},
        {"G1", 120, [&] { EXPECT_EQ(f.RegistroAbate.especie.idEspecieGado.toDouble(), 1); }},
        {"DMCONTUSAO", 119, [&] {
             auto* m = static_cast<QStandardItemModel*>(f.dblkDesclassificacao->model());
             // Exactly one row is expected, the motive just added, as a checked item. The motive
             // also marks the record disqualified at the gutter.
             ASSERT_EQ(m->rowCount(), 1);
             EXPECT_EQ(m->item(0)->text(), "CONTUSAO");
             EXPECT_EQ(m->item(0)->checkState(), Qt::Checked);
             EXPECT_TRUE(f.RegistroAbate.anomalias.desclassificadoCanaleta);
         }},
        {"DMNAOEXISTE", 119, [&] {
             // This list is empty even though the previous case added CONTUSAO. Between cases only
             // the ear tag is read again, so reading it emptied the list.
             EXPECT_EQ(f.dblkDesclassificacao->model()->rowCount(), 0) << "an unknown motive adds nothing";
         }},
        {"F10", 113, [&] {
             // "F10" is not a step code here, so it is read as an ear tag and its DIA lookup
             // fails.
             EXPECT_EQ(f.edtBrinco->text(), "F10") << "F10 is no step code: read as an ear tag";
             EXPECT_EQ(f.lblMensagem->text(), "D.I.A. Não Localizado!");
         }},
        {"SB", 113, [&] {
             EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text("SB")) << "SB is never a sex code";
             EXPECT_EQ(f.lblMensagem->text(), "Animal Sem Brinco!");
         }},
        {"BC123", 113, [&] {
             // The "BC" prefix is stripped, so only "123" is stored, and the ear tag counts as
             // read.
             EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text("123"));
             EXPECT_TRUE(f.operacaoTela.leuBrinco);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        earTagStep();
        // Reading the ear tag moves the form to the sex step, 116, before the case's code is sent.
        f.ComDataPacketPacket(tag);
        ASSERT_TRUE(f.operacaoTela.leuBrinco);
        ASSERT_EQ(f.atalhoAcionado(), 116) << "badge read here, by label: the step after the ear tag is the sex";
        ASSERT_EQ(f.edtIdade->text(), "2");
        // Whatever is no code is an ear tag only at the ear tag step.
        if (c.step == 113) earTagStep();
        f.ComDataPacketPacket(c.code);
        EXPECT_EQ(f.atalhoAcionado(), c.step == 113 ? 116 : c.step);
        c.check();
    }
}

TEST_F(IdentTest, AnEarTagFillsTheAnimalFromItsDia) {
    auto& f = open();
    chooseLot(1001);
    earTagStep();
    // DIA 9003 is 26 months old and lands in age class 3, whereas 9001's 20 months give class 2 in
    // TheCodeInterpreterTellsTheCodesApart.
    reader1(dia(9003).c_str());  // male, 26 months, ANGUS
    EXPECT_TRUE(f.operacaoTela.leuBrinco);
    // 0 marks an ear tag that came from the reader. A typed one gives 1, as TypedEarTagsAndBadges
    // shows.
    EXPECT_EQ(f.operacaoTela.brincoManual, 0);
    EXPECT_EQ(f.RegistroAbate.DIA.idDIA.toDouble(), 9003);
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text(dia(9003)));
    EXPECT_EQ(f.edtSexo->text(), "M");
    EXPECT_EQ(f.edtIdade->text(), "3");
    EXPECT_EQ(f.lblDescricaoIdadeMeses->text(), "26");
    EXPECT_EQ(f.dblkRaca->currentText(), "ANGUS");
    EXPECT_EQ(f.RegistroAbate.idLinhaAbate.toDouble(), 2) << "the slaughter line of the breed";
    EXPECT_EQ(message(), "Brinco OK");
    EXPECT_EQ(messageColour(), cp::cores::branco);
    EXPECT_TRUE(f.btnConfirma->isEnabled());
    EXPECT_EQ(bg(f.edtBrinco), "#F0F0F0");
}

TEST_F(IdentTest, FifteenDigitsGetTheLeadingZero) {
    auto& f = open();
    chooseLot(1001);
    earTagStep();
    // Dropping the first character of 9002's number leaves 15 digits. The reader puts the zero
    // back, so the DIA is found.
    reader1(QByteArray::fromStdString(dia(9002).substr(1)));
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text(dia(9002)));
    EXPECT_EQ(f.RegistroAbate.DIA.idDIA.toDouble(), 9002);
    earTagStep();
    reader1("10550310000000");  // 14 digits stay as they are
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text("10550310000000"));
}

TEST_F(IdentTest, PartialNumbers) {
    // A DIA of an older order with the same serial as 9001: only the latest date counts.
    plant.exec("INSERT INTO VALTO_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, DATA_ORDEM, DATA_ABATE) "
               "VALUES (4700, 1, TRUNC(SYSDATE) - 9, TRUNC(SYSDATE) - 2)");
    plant.exec("INSERT INTO VALTO_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA) "
               "VALUES (510, 4700, 1)");
    plant.exec("INSERT INTO VALTO_PEC.GTA (ID_GTA, ID_RECEBIMENTO_GADO, NUMERO_GTA) VALUES (810, 510, '999')");
    addDia(9101, 810, "0105509990010000");
    // Two 17-character numbers with the same serial today, one in each export lot.
    addDia(9102, 801, "10550000977777701");
    addDia(9103, 802, "10550001977777702");
    auto& f = open();
    chooseLot(1002);

    earTagStep();
    reader1("001000");
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text(dia(9001))) << "one match of the latest date";
    // The first reading raises no F_Aviso notice: either nothing was shown, or the last dialog was
    // something else.
    EXPECT_TRUE(dialogs.dialogsShown.empty() || dialogs.dialogsShown.back() != "F_Aviso");

    earTagStep();
    reader1("777777");
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text("10550001977777702")) << "several of the day: the lot's";
    EXPECT_EQ(f.RegistroAbate.DIA.idDIA.toDouble(), 9103);

    // A second DIA of today with 9001's serial: the operator must read the whole number.
    addDia(9104, 802, "0105508880010000");
    const Value before = f.RegistroAbate.numeroBrinco;
    const QString shown = f.edtBrinco->text();
    earTagStep();
    reader1("001000");
    ASSERT_FALSE(dialogs.dialogsShown.empty());
    EXPECT_EQ(dialogs.dialogsShown.back(), "F_Aviso");
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, before) << "nothing changes";
    EXPECT_EQ(f.edtBrinco->text(), shown);
    // The flag still holds from the previous reading. The refused partial number does not clear
    // the animal already on the screen.
    EXPECT_TRUE(f.operacaoTela.leuBrinco);
}

TEST_F(IdentTest, RefusalsOfTheEarTag) {
    // This DIA was already slaughtered today in lot 1001. The number "123456789" was already read
    // in that lot.
    addRecord(1001, ", ID_DIA, NUMERO_BRINCO", ", 9002, '" + dia(9002) + "'");
    addRecord(1001, ", NUMERO_BRINCO", ", '123456789'");
    auto& f = open();
    chooseLot(1001);
    struct Case {
        std::string code, message;
        bool red, accepted, diaItems;
    } cases[] = {
        {dia(9002), "Brinco já foi lido", true, false, false},          // DIA slaughtered today
        {"123456789", "Brinco já foi lido", true, false, true},         // number read in the lot today
        {dia(9011), "D.I.A. Não Localizado!", false, true, true},       // a DIA of another lot
        {"SB", "Animal Sem Brinco!", false, true, true},
        {"SB-EX", "Animal sem Brinco - Exportável!", false, true, true},
        {"SB 77", "Animal Sem Brinco!", false, true, true},
        {"NR001", "Animal Não Rastreado!", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        earTagStep();
        // The message is emptied before each reading, so the text checked is the one this reading
        // set.
        f.mensagem("");
        reader1(QByteArray::fromStdString(c.code));
        EXPECT_EQ(message().toStdString(), c.message);
        EXPECT_EQ(messageColour() == cp::cores::vermelho, c.red);
        EXPECT_EQ(f.operacaoTela.leuBrinco, c.accepted);
        // The DIA item flag is set for every case except the already-slaughtered DIA, including
        // the second duplicate and the codes for animals without an ear tag.
        EXPECT_EQ(f.RegistroAbate.anomalias.DIA.desclassificado, c.diaItems);
    }
    // The DIA item counts at the export destination: the ear tag field turns red.
    earTagStep();
    reader1(QByteArray::fromStdString(dia(9011)));
    EXPECT_EQ(bg(f.edtBrinco), "#FF0000");
    // The lot's heads all slaughtered.
    f.RegistroAbate.quantidadeCbAbatidaLote = f.RegistroAbate.quantidadeCbLote;
    earTagStep();
    reader1(QByteArray::fromStdString(dia(9001)));
    EXPECT_EQ(message(), "Lote Esgotado !");
    EXPECT_EQ(messageColour(), cp::cores::vermelho);
    EXPECT_FALSE(f.operacaoTela.leuBrinco);
    // Without a lot.
    form.reset();
    auto& g = open();
    g.operacaoTela.atalhoAcionado = cp::VK_F2;
    // A fresh form has no lot, so an ear tag delivered at the ear tag step is refused before any
    // lookup.
    g.ComDataPacketPacket(qdia(9001));
    EXPECT_EQ(g.lblMensagem->text(), "Selecione o Lote para informar o Brinco!");
    EXPECT_FALSE(g.operacaoTela.leuBrinco);
}

TEST_F(IdentTest, ASecondAnimalWithoutEarTagInTheLotIsNoDuplicate) {
    // Two records already exist in lot 1001: one read as "SB" and one with the number "B-77".
    addRecord(1001, ", NUMERO_BRINCO", ", 'SB'");
    addRecord(1001, ", NUMERO_BRINCO", ", 'B-77'");
    // The codes the station uses never count, also its defaults for a destination that lists
    // none; any other number already read in the lot does.
    const struct {
        const char* name;
        const char* semSiglas;  // a statement that leaves the destination without codes
        const char* numero;
        bool duplicado;
    } cases[] = {
        {"codes of the destination", nullptr, "SB", false},
        {"the station's default codes", "DELETE VALTO_PEC.SIGLA_IDENT_RASTREABILIDADE", "SB", false},
        {"a number read before", nullptr, "B-77", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The deletion in the second case persists, so the third case also runs on the station's
        // default codes.
        if (c.semSiglas) plant.exec(c.semSiglas);
        auto& f = open();
        chooseLot(1001);
        ASSERT_EQ(f.SiglaRastreabilidade.SB, "SB");
        earTagStep();
        reader1(c.numero);
        // Only a number read before counts as a duplicate. "SB" is read again in lot 1001 without
        // being refused.
        EXPECT_EQ(f.operacaoTela.leuBrinco, !c.duplicado);
        EXPECT_EQ(message(), c.duplicado ? "Brinco já foi lido" : "Animal Sem Brinco!");
        EXPECT_EQ(f.btnConfirma->isEnabled(), !c.duplicado);
        form.reset();
    }
}

TEST_F(IdentTest, PreSlaughterMotivesOfTheDia) {
    auto& f = open();
    chooseLot(1002);
    earTagStep();
    // One quarantine motive recorded against DIA 9015 makes the reading red and marks the record
    // disqualified before slaughter. The ear tag is still accepted.
    reader1(QByteArray::fromStdString(dia(9015)));  // quarantine recorded against the DIA
    EXPECT_TRUE(f.operacaoTela.leuBrinco);
    EXPECT_EQ(message(), "QUARENTENA INCOMPLETA");
    EXPECT_EQ(messageColour(), cp::cores::vermelho);
    EXPECT_TRUE(f.RegistroAbate.anomalias.desclassificadoPreAbate);
    ASSERT_EQ(f.RegistroAbate.anomalias.preAbate.size(), 1u);
    EXPECT_EQ(f.RegistroAbate.anomalias.preAbate[0].siglaMotivo, "QUARENTENA");
    EXPECT_EQ(f.RegistroAbate.anomalias.preAbate[0].resultadoClassificacao, "NE");
    // The next animal starts without them.
    earTagStep();
    // Reading another DIA empties the motives of the animal before it.
    reader1(QByteArray::fromStdString(dia(9016)));
    EXPECT_FALSE(f.RegistroAbate.anomalias.desclassificadoPreAbate);
    EXPECT_TRUE(f.RegistroAbate.anomalias.preAbate.empty());
    EXPECT_EQ(message(), "Brinco OK");

    // Several motives: every one is kept for the history, their descriptions on one line.
    plant.exec("INSERT INTO VALTO_PEC.HISTORICO_ANOMALIA_DIA (ID_HISTORICO_ANOMALIA_DIA, ID_DIA, "
               "MOTIVO_DESCLASSIFICACAO, RESULTADO_CLASSIFICACAO) VALUES (90, 9015, 'PROP#NHAB', 'NR')");
    earTagStep();
    reader1(QByteArray::fromStdString(dia(9015)));
    // The descriptions are joined with ", " in the same order as the stored motives: PROP#NHAB
    // first, then QUARENTENA.
    EXPECT_EQ(message(), QString::fromUtf8("PROPRIEDADE NÃO HABILITADA, QUARENTENA INCOMPLETA"));
    EXPECT_EQ(messageColour(), cp::cores::vermelho);
    ASSERT_EQ(f.RegistroAbate.anomalias.preAbate.size(), 2u);
    EXPECT_EQ(f.RegistroAbate.anomalias.preAbate[0].siglaMotivo, "PROP#NHAB");
    EXPECT_EQ(f.RegistroAbate.anomalias.preAbate[0].resultadoClassificacao, "NR");
    EXPECT_EQ(f.RegistroAbate.anomalias.preAbate[1].siglaMotivo, "QUARENTENA");
}

TEST_F(IdentTest, DiasOfTheLotByPensOrByTheGtasOwnLot) {
    // GTA 801 is registered to lot 1002. Lot 1001's pen holds that GTA, according to the existing
    // check message. The setting decides which of the two links makes DIA 9001 part of a lot.
    plant.exec("UPDATE VALTO_PEC.GTA SET ID_LOTE_ABATE = 1002 WHERE ID_GTA = 801");
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        plant.exec("UPDATE VALTO_PEC.PARAMETROS SET CADASTRAR_GTA_LOTE_ABATE = " + std::to_string(setting));
        auto& f = open();
        chooseLot(1001);
        earTagStep();
        reader1(QByteArray::fromStdString(dia(9001)));
        // An empty DIA id means the ear tag was read without a DIA of the chosen lot.
        EXPECT_EQ(f.RegistroAbate.DIA.idDIA.isEmpty(), setting == 1) << "lot 1001's pen holds GTA 801";
        chooseLot(1002);
        earTagStep();
        reader1(QByteArray::fromStdString(dia(9001)));
        EXPECT_EQ(f.RegistroAbate.DIA.idDIA.isEmpty(), setting == 0) << "GTA 801 registered to lot 1002";
        form.reset();
    }
}

TEST_F(IdentTest, ThePenRegistrationOverridesTheDia) {
    // The pen record for DIA 9001 is changed to sex F, age 3 and breed 2. The form must show these
    // instead of the DIA's own values.
    plant.exec("UPDATE VALTO_PEC.REGISTRO_CURRAL SET SEXO = 'F', ID_IDADE = 3, ID_RACA = 2 WHERE ID_DIA = 9001");
    auto& f = open();
    chooseLot(1001);
    earTagStep();
    reader1(QByteArray::fromStdString(dia(9001)));
    EXPECT_EQ(f.edtSexo->text(), "F");
    EXPECT_EQ(f.RegistroAbate.sexo.value, Value::text("F"));
    EXPECT_EQ(f.edtIdade->text(), "3");
    EXPECT_EQ(f.RegistroAbate.idade.idFaixa.toDouble(), 3);
    EXPECT_EQ(f.RegistroAbate.raca.idRaca.toDouble(), 2);
}

TEST_F(IdentTest, AnimalsWithoutEarTagKeepTheAttributesUnlessAskedToClear) {
    for (int limpa : {0, 1}) {
        SCOPED_TRACE(limpa);
        plant.exec("UPDATE VALTO_PEC.PARAMETROS SET LIMPA_BRINCO_PRIMEIRO_PONTO = " + std::to_string(limpa));
        auto& f = open();
        chooseLot(1001);
        earTagStep();
        reader1(QByteArray::fromStdString(dia(9003)));
        ASSERT_EQ(f.edtSexo->text(), "M");
        // Setting the previous reading to "SB" makes the next "SB" look like a second animal
        // without an ear tag in a row. This is the case the parameter controls.
        f.vDIAOld = "SB";  // as the confirmation leaves it after an animal without ear tag
        earTagStep();
        reader1("SB");
        EXPECT_TRUE(f.operacaoTela.leuBrinco);
        if (limpa == 0) {
            EXPECT_EQ(f.RegistroAbate.sexo.value, Value::text("M"));
            EXPECT_EQ(f.RegistroAbate.idade.idFaixa.toDouble(), 3);
            EXPECT_EQ(f.dblkRaca->currentText(), "ANGUS");
            EXPECT_EQ(f.edtSexo->text(), "M");
        } else {
            EXPECT_TRUE(f.RegistroAbate.sexo.value.isEmpty());
            EXPECT_TRUE(f.RegistroAbate.idade.idFaixa.isEmpty());
            // With clearing on, the breed combo is left with no selection, index -1, as well as an
            // empty record.
            EXPECT_EQ(f.dblkRaca->currentIndex(), -1);
            EXPECT_EQ(f.edtSexo->text(), "");
        }
        // After an animal with an ear tag nothing is kept, whatever the parameter.
        f.vDIAOld = dia(9003);
        earTagStep();
        reader1("SB");
        EXPECT_TRUE(f.RegistroAbate.sexo.value.isEmpty());
        form.reset();
    }
}

TEST_F(IdentTest, TheNextEarTagClearsTheGenderAndShowsWhatCarriesOver) {
    // The gender is chosen anew for every animal; the stamp (within the lot), typification
    // and quality carry over in the record, so the screen must go on showing them.
    auto& f = open();
    chooseLot(1002);
    earTagStep();
    reader1(QByteArray::fromStdString(dia(9011)));
    ASSERT_TRUE(f.operacaoTela.leuBrinco) << message().toStdString();
    f.dblkCarimbo->setCurrentIndex(f.dblkCarimbo->findText("3077"));
    f.AtualizaCarimbo();
    // Stamp 3077 belongs to receiving 503.
    ASSERT_EQ(f.RegistroAbate.id_recebimento_gado.toDouble(), 503);
    const int novilho = f.DBLkGenero->findText("NOVILHO");
    ASSERT_GE(novilho, 0);
    f.DBLkGenero->setCurrentIndex(novilho);
    f.AtualizaGenero();
    ASSERT_EQ(f.RegistroAbate.especie.idEspecieGado.toDouble(), 4);
    // F1 and F11 open the typification and quality steps. The combos are then set and their
    // Atualiza methods copy the choice into the record.
    key(Qt::Key_F1);
    f.DBLkTipificacao->setCurrentIndex(f.DBLkTipificacao->findText("MACHO CASTRADO"));
    f.AtualizaTipificacao();
    key(Qt::Key_F11);
    f.DBLkQualidade->setCurrentIndex(f.DBLkQualidade->findText("MEDIANA"));
    f.AtualizaQualidade();
    ASSERT_EQ(f.RegistroAbate.Tipificacao.idTipificacao.toDouble(), 2);
    ASSERT_EQ(f.RegistroAbate.Qualidade.idQualidade.toDouble(), 3);
    // A tagged animal, then one without ear tag after it.
    for (const char* next : {"0105503100010777", "SB"}) {
        SCOPED_TRACE(next);
        earTagStep();
        reader1(next);
        ASSERT_TRUE(f.operacaoTela.leuBrinco) << message().toStdString();
        // The gender is cleared in both the record and the combo for every new animal, while the
        // stamp, typification and quality keep their ids and their displayed texts.
        EXPECT_TRUE(f.RegistroAbate.especie.idEspecieGado.isEmpty());
        EXPECT_EQ(f.DBLkGenero->currentIndex(), -1);
        EXPECT_EQ(f.RegistroAbate.id_recebimento_gado.toDouble(), 503);
        EXPECT_EQ(f.dblkCarimbo->currentText(), "3077");
        EXPECT_EQ(f.RegistroAbate.Tipificacao.idTipificacao.toDouble(), 2);
        EXPECT_EQ(f.DBLkTipificacao->currentText(), "MACHO CASTRADO");
        EXPECT_EQ(f.RegistroAbate.Qualidade.idQualidade.toDouble(), 3);
        EXPECT_EQ(f.DBLkQualidade->currentText(), "MEDIANA");
        // The gender is chosen again for this animal.
        f.DBLkGenero->setCurrentIndex(f.DBLkGenero->findText("NOVILHO"));
        f.AtualizaGenero();
    }
}

TEST_F(IdentTest, Badges) {
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET METODO_IDENTIFICA_ANIMAL_ABATE = 'C'");
    // This badge belongs to a company 2 record of today. It is still refused for company 1,
    // because the check goes by slaughter date.
    addRecord(1004, ", CRACHA", ", 'C-500'", 2);  // another company's record of today
    auto& f = open();
    chooseLot(1001);
    // A badge before the ear tag.
    f.operacaoTela.atalhoAcionado = cp::VK_F4;
    // A badge read before the ear tag is refused, and the form returns to step 113.
    reader1("C-600");
    EXPECT_EQ(message(), "Informe o BRINCO para poder continuar!");
    EXPECT_EQ(f.atalhoAcionado(), 113);

    earTagStep();
    reader1(QByteArray::fromStdString(dia(9001)));
    // With identification by badge, reading the ear tag leads to the badge step, and confirm stays
    // disabled until the badge is in.
    EXPECT_EQ(f.atalhoAcionado(), 115) << "by badge: the badge comes next";
    EXPECT_FALSE(f.btnConfirma->isEnabled());
    reader1("C-500");
    EXPECT_EQ(message().toStdString(),
              "Crachá já lido nesta data de abate (" + f.dataAbate().toDateText() + ") !");
    EXPECT_TRUE(f.RegistroAbate.numeroCracha.isNull());
    EXPECT_FALSE(f.operacaoTela.leuCracha);
    reader1("C-600");
    EXPECT_EQ(f.RegistroAbate.numeroCracha, Value::text("C-600"));
    EXPECT_TRUE(f.operacaoTela.leuCracha);
    // Once the badge is accepted, the form moves on to the sex step and enables confirm.
    EXPECT_EQ(f.atalhoAcionado(), 116);
    EXPECT_TRUE(f.btnConfirma->isEnabled());
}

TEST_F(IdentTest, TypedEarTagsAndBadges) {
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET METODO_IDENTIFICA_ANIMAL_ABATE = 'C'");
    auto& f = open();
    chooseLot(1001);
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    key(Qt::Key_F2);
    // This is an ASSERT, because the keys typed below have to reach this field.
    ASSERT_TRUE(f.edtBrinco->hasFocus());
    EXPECT_FALSE(f.keyPreview()) << "the field takes its own keys";
    QTest::keyClicks(f.edtBrinco, "12a");
    EXPECT_EQ(f.edtBrinco->text(), "12A") << "letters become capitals";
    key(Qt::Key_Return);
    // "12A" is refused when Enter is pressed, and the ear tag is not read.
    EXPECT_EQ(message(), "NÚMERO DO BRINCO INVÁLIDO!");
    EXPECT_FALSE(f.operacaoTela.leuBrinco);

    key(Qt::Key_F2);
    f.edtBrinco->clear();
    QTest::keyClicks(f.edtBrinco, qdia(9001));
    key(Qt::Key_Return);
    EXPECT_TRUE(f.operacaoTela.leuBrinco);
    // 1 marks a typed ear tag, against 0 from the reader. Key preview comes back on once the field
    // is done, and the badge step, 115, follows.
    EXPECT_EQ(f.operacaoTela.brincoManual, 1);
    EXPECT_TRUE(f.keyPreview());
    EXPECT_EQ(f.atalhoAcionado(), 115);

    key(Qt::Key_F4);
    ASSERT_TRUE(f.edtCracha->hasFocus());
    EXPECT_EQ(f.edtCracha->text(), "");
    key(Qt::Key_Return);
    EXPECT_EQ(message(), "NÚMERO DO CRACHÁ INVÁLIDO!");
    key(Qt::Key_F4);
    ASSERT_TRUE(f.edtCracha->hasFocus());
    QTest::keyClicks(f.edtCracha, "B77");
    key(Qt::Key_Return);
    EXPECT_TRUE(f.operacaoTela.leuCracha);
    EXPECT_EQ(f.RegistroAbate.numeroCracha, Value::text("B77"));
    // An accepted badge sends the focus away from the badge field, back to the idle screen.
    EXPECT_FALSE(f.edtCracha->hasFocus()) << "back at the idle screen";
}

TEST_F(IdentTest, RfidTags) {
    // Lot 1001 already holds this tag, so the third reading is a duplicate whenever the check
    // runs.
    addRecord(1001, ", TAG_RFID", ", '982000123456789'");
    for (int ativa : {1, 0}) {
        SCOPED_TRACE(ativa);
        plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET ATIVA_LEITOR_2 = " + std::to_string(ativa));
        auto& f = open();
        chooseLot(1001);
        // Reader 2's packets are normalised as in NormalizaTagRFID: the 40-character packet keeps
        // characters 8 to 22. This happens even with reader 2 switched off.
        reader2("ABCDEFG123456789012345XYZXYZXYZXYZXYZXYZ");
        EXPECT_EQ(f.edtIdentificadorRFID->text(), "123456789012345");
        EXPECT_EQ(f.RegistroAbate.tagRFID, Value::text("123456789012345"));
        reader2("abcdefghijklmnopqrst");
        // The 20 lower-case letters are cut to the first 15 and stored in capitals:
        // "ABCDEFGHIJKLMNO".
        EXPECT_EQ(f.RegistroAbate.tagRFID, Value::text("ABCDEFGHIJKLMNO")) << "stored in capitals";
        reader2("982000123456789");
        if (ativa == 1) {
            EXPECT_EQ(message(), "O Identificador RFID já foi lido neste lote!");
            EXPECT_TRUE(f.operacaoTela.erroLeituraRFID);
            EXPECT_TRUE(f.RegistroAbate.tagRFID.isNull());
            EXPECT_EQ(bg(f.edtIdentificadorRFID), "#FF0000");
            // The duplicate starts the message timer. TheMessageTimerClearsAnRfidDuplicate shows
            // that the timer clears the error after 2000 ms.
            EXPECT_TRUE(f.TimerLimpaMensagem->isActive());
        } else {
            EXPECT_FALSE(f.operacaoTela.erroLeituraRFID) << "no duplicate check without reader 2";
            EXPECT_EQ(f.RegistroAbate.tagRFID, Value::text("982000123456789"));
        }
        form.reset();
    }
}

TEST_F(IdentTest, UsbReaderCollectsItsCodeAndDropsAStrayKeyAfterTheTimeOut) {
    auto& f = open();
    chooseLot(1001);
    // The time-out runs on the process clock, which the test moves instead of waiting.
    db::ManualClock relogio;
    db::ScopedClock instalado(relogio);
    // Key preview has to be on for the form to see the USB reader's keys before any field does.
    EXPECT_TRUE(f.keyPreview());
    auto usb = [&](const QString& s) {
        for (QChar c : s) tecla(c);
        QApplication::processEvents();
    };
    usb("x" + qdia(9001) + "\r");
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text(dia(9001)));
    EXPECT_TRUE(f.operacaoTela.leuBrinco);
    // A complete reading empties the form's USB buffer.
    EXPECT_TRUE(f.vCodigoBarraUSB.empty());

    // A stray "x" of the operator: a reading that comes later is read whole.
    earTagStep();
    usb("x");
    EXPECT_EQ(f.vCodigoBarraUSB, "x");
    // Moving the clock 100 ms past the form's idle limit drops the stray "x". The "X" that follows
    // then starts a new reading.
    relogio.advance(std::chrono::milliseconds(TF_PontoControleRastreabilidade1::kTempoOciosoUSBms + 100));
    usb("X" + qdia(9002) + "\r");
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text(dia(9002)));

    // Within the time-out the keys belong to the reading: "xX..." is no ear tag.
    earTagStep();
    usb("xX" + qdia(9003) + "\r");
    // Within the limit, the second "X" is part of the reading, so the stored number starts with
    // "X". A wrong ear tag can come from a stray key pressed just before a reading.
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text("X" + dia(9003)));
    // Codes of the interpreter come the same way.
    usb("XS2\r");
    EXPECT_EQ(f.edtSexo->text(), "F");
}

TEST_F(IdentTest, ReaderOnARealPseudoTerminal) {
    ptytest::Pty pty;
    // The reader port points at the pseudo terminal's slave side. Setting
    // TERMINAL_SEM_PORTA_SERIAL to 0 makes the station use a serial port at all.
    plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 0, TIPO_LEITOR_2 = 'N', "
               "PORTA_LEITOR = '" + pty.slavePath().toStdString() + "'");
    auto& f = open();
    ASSERT_TRUE(f.ComLed1->isLit()) << "the lamp of reader 1 follows its open port";
    EXPECT_FALSE(f.ComLedRFID->isLit());
    EXPECT_EQ(f.ComLed1->toolTip(), "Leitor Ativado");
    chooseLot(1001);
    // Both frames go out in one write. The sex can only become F if the ear tag frame was handled
    // before the "S2" frame.
    pty.write(QByteArray("\x02") + dia(9001).c_str() + "\x03\x02" "S2\x03");
    ASSERT_TRUE(ptytest::waitUntil([&] { return f.edtSexo->text() == "F"; }));
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text(dia(9001)));
    f.close();
    // Closing the form closes the port, and the lamp goes out with it.
    EXPECT_FALSE(f.ComLed1->isLit());
}

TEST_F(IdentTest, BadReaderInputNeverCorruptsTheScreen) {
    auto& f = open();
    chooseLot(1001);
    earTagStep();
    reader1(QByteArray::fromStdString(dia(9001)));
    ASSERT_TRUE(f.operacaoTela.leuBrinco);
    const QString shown = f.edtBrinco->text();
    struct Case {
        QByteArray packet;
        const char* message;
    } cases[] = {
        {"", ""},
        {QByteArray("12\x01" "34"), "BRINCO COM CARACTERE INVÁLIDO! Leia novamente."},
        {"^XA^FO10,10^FDX^FS^XZ", "BRINCO COM CARACTERE INVÁLIDO! Leia novamente."},
        {QByteArray(8000, '7'), "BRINCO COM MAIS DE 20 CARACTERES! Leia novamente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet.left(20).toStdString());
        earTagStep();
        reader1(c.packet);
        EXPECT_EQ(message(), QString::fromUtf8(c.message));
        EXPECT_EQ(f.edtBrinco->text(), shown);
        EXPECT_TRUE(f.operacaoTela.leuBrinco) << "the animal read before stays";
    }
    // Every byte value, framed or not, at every step: the form stays usable.
    QByteArray all;
    // Every byte value from 0 to 255 is sent, twice over on reader 1 and once on reader 2, at the
    // ear tag, badge and sex steps. Some frames may be complete and some not.
    for (int b = 0; b < 256; ++b) all += char(b);
    for (int step : {cp::VK_F2, cp::VK_F4, cp::VK_F5}) {
        f.operacaoTela.atalhoAcionado = step;
        QMetaObject::invokeMethod(f.findChild<QObject*>("ComPort"), "deliver", Q_ARG(QByteArray, all + all));
        reader2(all);
        QApplication::processEvents();
    }
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.edtBrinco->text(), shown);
    // A badge with a label command.
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET METODO_IDENTIFICA_ANIMAL_ABATE = 'C'");
    // The form was opened before the UPDATE, so its loaded parameters are changed by hand to
    // switch on badge identification.
    f.Parametros.metodoIdentificaAnimalAbate = Value::text("C");
    f.operacaoTela.atalhoAcionado = cp::VK_F4;
    reader1("B~1");
    EXPECT_EQ(message(), "CRACHÁ COM CARACTERE INVÁLIDO! Leia novamente.");
    EXPECT_FALSE(f.operacaoTela.leuCracha);
    reader2("12^34");
    EXPECT_EQ(message(), "IDENTIFICADOR RFID COM CARACTERE INVÁLIDO! Leia novamente.");
}

TEST_F(IdentTest, APacketArrivingDuringANoticeIsHandledAfterIt) {
    // DIA 9104 shares 9001's serial on a DIA of today, so reading "001000" raises the F_Aviso
    // notice.
    addDia(9104, 802, "0105508880010000");  // two DIAs of today end in 001000: a notice
    auto& f = open();
    chooseLot(1001);
    QStringList order;
    dialogs.dialogHandler = [&](QDialog& d) {
        order << d.objectName();
        // The reader sends the whole number while the notice is on the screen.
        QObject* port = f.findChild<QObject*>("ComPort");
        // The whole number arrives while the notice is still open. The flag recorded right after
        // shows the packet was not handled during the dialog.
        QMetaObject::invokeMethod(port, "deliver", Q_ARG(QByteArray, QByteArray("\x02") + dia(9001).c_str() + "\x03"));
        order << QString("after deliver: %1").arg(f.operacaoTela.leuBrinco ? "read" : "waiting");
        return int(QDialog::Accepted);
    };
    earTagStep();
    reader1("001000");
    // The notice comes first, and "waiting" shows the packet was held back until the dialog
    // returned. Only then is the ear tag read.
    EXPECT_EQ(order, QStringList({"F_Aviso", "after deliver: waiting"}));
    EXPECT_TRUE(f.operacaoTela.leuBrinco) << "the whole number is read after the notice";
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text(dia(9001)));
}

// ---------------------------------------------------------------- station faults

TEST_F(IdentTest, ScheduleModeTakesTheNewLotsStamps) {
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 1 WHERE CODIGO_EMPRESA = 1");
    for (int s = 1; s <= 9; ++s) addRecord(1001, "", "");
    // addRecord always writes sequence 99. Setting each sequence to its own record id makes the
    // nine sequences distinct.
    plant.exec("UPDATE VALTO_PEC.REGISTRO_ABATE SET SEQUENCIA_ABATE = ID_REGISTRO_ABATE");
    auto& f = open();
    ASSERT_EQ(f.RegistroAbate.idLoteAbate.toDouble(), 1001);
    // Lot 1001 has a single stamp, "1023", which belongs to receiving 501.
    ASSERT_EQ(f.dblkCarimbo->count(), 1);
    EXPECT_EQ(f.dblkCarimbo->itemText(0), "1023");
    f.dblkCarimbo->setCurrentIndex(0);
    f.AtualizaCarimbo();
    ASSERT_EQ(f.RegistroAbate.id_recebimento_gado.toDouble(), 501);
    // The tenth record uses up lot 1001. The next animal step has to move the schedule on to lot
    // 1002.
    addRecord(1001, "", "");  // the tenth and last animal of lot 1001
    plant.exec("UPDATE VALTO_PEC.REGISTRO_ABATE SET SEQUENCIA_ABATE = ID_REGISTRO_ABATE");
    f.operacaoTela.atalhoAcionado = cp::PassoProximoAnimal;
    f.ExecutaAtalho();
    ASSERT_EQ(f.RegistroAbate.idLoteAbate.toDouble(), 1002);
    // The stamp of lot 1001 is dropped along with the lot. The combo then lists lot 1002's two
    // stamps, "2045" and "3077".
    EXPECT_TRUE(f.RegistroAbate.id_recebimento_gado.isNull()) << "no stamp of the previous lot";
    QStringList stamps;
    for (int i = 0; i < f.dblkCarimbo->count(); ++i) stamps << f.dblkCarimbo->itemText(i);
    EXPECT_EQ(stamps, QStringList({"2045", "3077"}));
}

TEST_F(IdentTest, AFailedStartUpShowsItsErrorAndTheFormOpens) {
    // A plant table missing, dropped behind the session's back.
    plant.administer("DROP TABLE VALTO_PEC.RACA", "DROP TABLE valto_pec.raca CASCADE");
    auto& f = open();
    // The form still reports that it is ready and stays visible, so scripts waiting for it go on.
    // The last dialog shown is the error.
    EXPECT_TRUE(f.pronto()) << "scripts and hosts waiting for the form go on";
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().type, ui::MsgType::Error);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(IdentTest, TheIdleScreenKeepsTheFocusOutOfTheBadge) {
    auto& f = open();
    chooseLot(1001);
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_TRUE(f.pnlEdtCracha->isEnabled()) << "the badge is read here";
    earTagStep();
    reader1(QByteArray::fromStdString(dia(9001)));
    // After an ear tag, these keys must not land in the badge field. It still shows "?", and the
    // form keeps key preview.
    for (QChar c : QString("123\r")) tecla(c);
    QApplication::processEvents();
    EXPECT_FALSE(f.edtCracha->hasFocus());
    EXPECT_EQ(f.edtCracha->text(), "?");
    EXPECT_TRUE(f.keyPreview());
}

TEST_F(IdentTest, TextsFitTheirRoom) {
    auto& f = open();
    chooseLot(1001);
    for (QAbstractButton* b : {f.B_Porta, f.btnLeitorRFID, f.B_CarregarGRF, f.B_Impressora}) {
        // Each button is 70 pixels wide and its text must leave at least 6 pixels of room.
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 6) << b->text().toStdString();
        EXPECT_EQ(b->width(), 70);
    }
    bool found = false;
    for (QLabel* l : f.pnlIdentificadorRFIDContainer->findChildren<QLabel*>())
        if (l->text() == "Identificador RFID") {
            found = true;
            // The RFID caption must fit its container with 4 pixels to spare.
            EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), f.pnlIdentificadorRFIDContainer->width() - 4);
        }
    EXPECT_TRUE(found);
    for (const QString& line : f.mmLegendaIdade->toPlainText().split('\n'))
        EXPECT_LE(QFontMetrics(f.mmLegendaIdade->font()).horizontalAdvance(line), f.mmLegendaIdade->width())
            << line.toStdString();

    // A record carrying 9001's full number gives the grid's ear tag column, column 2, a real text
    // to measure.
    addRecord(1001, ", NUMERO_BRINCO, ID_IDADE, SEXO", ", '" + dia(9001) + "', 2, 'M'");
    f.AtualizaSequenciasGeradas();
    QTableWidget* g = f.grdSequenciaGerada;
    int total = 0;
    // All six columns must show with some width, and together they must fit the panel.
    for (int c = 0; c < 6; ++c) {
        EXPECT_FALSE(g->isColumnHidden(c));
        EXPECT_GT(g->columnWidth(c), 0);
        total += g->columnWidth(c);
    }
    EXPECT_LE(total, f.pnlSequenciaGerada->width());
    EXPECT_GE(g->columnWidth(2), QFontMetrics(g->font()).horizontalAdvance(qdia(9001))) << "the ear tag is whole";

    // The lot dialog: every column within the dialog, the producer whole.
    controlpoint::TF_PontoControlePesquisaLote dlg(plant.connection(), nullptr);
    dlg.abrir(Value::real(1), f.dataAbate());
    int soma = 0;
    for (int c = 0; c < dlg.grdLotes->columnCount(); ++c) soma += dlg.grdLotes->columnWidth(c);
    EXPECT_LE(soma, dlg.width());
    // Column 4 holds the producer. Every row's text must fit it, with 2 pixels of slack.
    for (int r = 0; r < dlg.grdLotes->rowCount(); ++r)
        EXPECT_GE(dlg.grdLotes->columnWidth(4) + 2,
                  QFontMetrics(dlg.grdLotes->font()).horizontalAdvance(dlg.grdLotes->item(r, 4)->text()))
            << dlg.grdLotes->item(r, 4)->text().toStdString();
}

TEST_F(IdentTest, StandardButtonsSpeakPortuguese) {
    open();
    // The translations are installed after the form opens. The '&' mnemonic marks are removed
    // before the button texts are compared.
    ASSERT_TRUE(ui::InstalaTraducoesQt());
    QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Sim");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Não");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Cancelar");
}

TEST_F(IdentTest, AnotherStationsGenderListLeavesThisStationsAlone) {
    // Every station keeps its gender list under the same scratch key: another station filling
    // its list between this station's reading and its gender choice must not change it.
    auto& f = open();
    chooseLot(1002);
    earTagStep();
    reader1(QByteArray::fromStdString(dia(9011)));
    ASSERT_TRUE(f.operacaoTela.leuBrinco) << message().toStdString();
    // Loading the genders after the ear tag fills the list. That list is the snapshot compared
    // below.
    f.CarregaGeneros();
    QStringList antes;
    for (int i = 0; i < f.DBLkGenero->count(); ++i) antes << f.DBLkGenero->itemText(i);
    ASSERT_FALSE(antes.isEmpty());

    session::TGlobal_Library other;
    other.connect(plant.credentials().connectionText());
    // Another session clears scratch key 10 and inserts -1 under it. A shared list would then lose
    // this station's genders.
    session::ApagaClausulaIn(other.DBXConnection(), 10);
    session::InsereClausulaIn(other.DBXConnection(), 10, db::Value::real(-1));

    f.CarregaGeneros();
    QStringList depois;
    for (int i = 0; i < f.DBLkGenero->count(); ++i) depois << f.DBLkGenero->itemText(i);
    // Reloading on this station must give exactly the list it had before the other session wrote
    // to the key.
    EXPECT_EQ(depois, antes);
}
