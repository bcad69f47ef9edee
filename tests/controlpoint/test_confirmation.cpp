// The confirmation with real widgets offscreen, on a demo plant: its checks, the stored
// slaughter record and history, the EcoTrace report through a local stand-in service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "confirmation_support.h"
#include "controlpoint/confirmacao.h"
#include "controlpoint/etiquetas.h"
#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "controlpoint_ui/screen_colors.h"
#include "db/error.h"
#include "db/query.h"
#include "fake_ecotrace.h"
#include "form_fixture.h"
#include "plant_fixture.h"
#include "ui/dialog_service.h"
#include "ui/num_edit.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using confirmtest::AnimalLido;
using controlpoint::TF_PontoControleRastreabilidade1;
using db::Value;

namespace {

// Another station on the same plant, connected as stations connect, waiting `espera` for the
// plant as stations do; trava() starts its saving transaction, which holds the slaughter
// records (the plant's write lock on a plant file) until it ends.
struct OutraEstacao {
    session::TGlobal_Library biblioteca;
    OutraEstacao(const testsupport::Plant& plant, std::chrono::milliseconds espera = db::ConnectParams{}.lockWait) {
        biblioteca.connect(plant.credentials().connectionText());
        db::Connection& c = biblioteca.DBXConnection();
        c.close();
        c.params().lockWait = espera;
        c.open();
    }
    void trava() {
        db::Connection& c = biblioteca.DBXConnection();
        c.begin();
        db::Query(c, "LOCK TABLE VALTO_PEC.REGISTRO_ABATE IN EXCLUSIVE MODE").exec();
    }
    void desfaz() { biblioteca.DBXConnection().rollback(); }
};


// DIA 9001 of lot 1001: a male of 20 months, NELORE.
const Value kDia9001 = Value::real(9001);

class ConfirmationTest : public formtest::StationFormTest {
protected:
    ~ConfirmationTest() override {
        form.reset();
        if (service) service->stop();
    }

    // The form with lot `lot` chosen; labels go to files of the test's folder.
    TF_PontoControleRastreabilidade1& open(double lot = 1001) {
        StationFormTest::open();
        form->Parametros.portaImpressora = plant.dir().file("etiqueta.prn");
        form->Parametros.portaImpressoraCouro = plant.dir().file("couro.prn");
        if (lot) {
            answerLotDialog(lot);
            key(Qt::Key_F3);
        }
        return *form;
    }
    // The EcoTrace stand-in, with the demo plant's integration pointed at it.
    fakeecotrace::FakeEcoTrace& ecotrace() {
        service = std::make_unique<fakeecotrace::FakeEcoTrace>();
        service->setCredentials("12345678000195", "integracao@frigorificovalto.com.br",
                                plant.credentials().ecotracePassword);
        const std::string port = std::to_string(service->port());
        plant.exec("UPDATE VALTO_MAT.INTEGRACAO_API SET URL = 'http://127.0.0.1:" + port + "'");
        plant.exec("UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, "
                   "'127.0.0.1:18080', '127.0.0.1:" + port + "')");
        return *service;
    }
    void withoutEcoTrace() { plant.exec("DELETE VALTO_MAT.INTEGRACAO_API WHERE NOME = 'ECOTRACE'"); }

    int64_t count(const std::string& sql) {
        db::Query q(plant.connection(), sql);
        q.open();
        return q.field(0).toInt64();
    }
    int64_t records() { return count("SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE"); }
    int64_t historyRows() { return count("SELECT COUNT(*) FROM VALTO_PEC.HISTORICO_ANOMALIA"); }
    // (motive, result, point) of the record's history rows, in the order written.
    std::vector<std::tuple<std::string, std::string, std::string>> history(double id) {
        db::Query q(plant.connection(),
                    "SELECT MOTIVO_DESCLASSIFICACAO, RESULTADO_CLASSIFICACAO, PONTO_CONTROLE "
                    "FROM VALTO_PEC.HISTORICO_ANOMALIA WHERE ID_REGISTRO_ABATE = :ID ORDER BY ID_HISTORICO_ANOMALIA");
        q.bindDouble("ID", id);
        q.open();
        std::vector<std::tuple<std::string, std::string, std::string>> rows;
        for (; !q.eof(); q.next()) rows.emplace_back(q.field(0).toText(), q.field(1).toText(), q.field(2).toText());
        return rows;
    }

    AnimalLido dia9001() {
        AnimalLido a;
        a.brinco = "0105503100000000";  // replaced below by the DIA's own number
        db::Query q(plant.connection(), "SELECT NUMERO_DIA FROM VALTO_PEC.DIA WHERE ID_DIA = 9001");
        q.open();
        a.brinco = q.field(0).toText();
        a.idDIA = kDia9001;
        return a;
    }

    std::unique_ptr<fakeecotrace::FakeEcoTrace> service;
};

}  // namespace

TEST(ConfirmationRules, BadgeFromTheSequence) {
    struct Case {
        Value seq;
        const char* cracha;
    } cases[] = {{Value::real(7), "0007"}, {Value::real(42), "0042"}, {Value::int32(12345), "12345"},
                 {Value::real(1000), "1000"}, {Value::null(), "0000"}};
    for (const auto& c : cases) EXPECT_EQ(controlpoint::CrachaDaSequencia(c.seq), c.cracha) << c.cracha;
}

// Each check, with everything else complete: its message and colour, its step, nothing
// stored, and the animal left as it was.
TEST_F(ConfirmationTest, TheTenChecksInOrder) {
    withoutEcoTrace();
    struct Case {
        const char* name;
        std::function<void(TF_PontoControleRastreabilidade1&)> spoil;
        const char* message;  // nullptr: the line keeps its text
        bool red;
        int step;
    } cases[] = {
        {"no lot", [](auto& f) { f.operacaoTela.selecionouLoteAbate = false; },
         "Selecione o LOTE para poder CONFIRMAR!", false, 114},
        {"no ear tag accepted", [](auto& f) { f.operacaoTela.leuBrinco = false; },
         "Informe o BRINCO para poder CONFIRMAR!", false, 113},
        {"ear tag of one character", [](auto& f) { f.RegistroAbate.numeroBrinco = Value::text(" 7 "); },
         "Informe o BRINCO para poder CONFIRMAR!", false, 113},
        {"badge method without badge",
         [](auto& f) {
             f.Parametros.metodoIdentificaAnimalAbate = Value::text("C");
             f.operacaoTela.leuCracha = true;
             f.RegistroAbate.numeroCracha = Value::text("?");
         },
         "Informe o CRACHÁ para poder CONFIRMAR!", false, 115},
        {"no sex", [](auto& f) { f.RegistroAbate.sexo.value = Value::null(); }, "Informe o SEXO para poder CONFIRMAR!",
         false, 116},
        {"no age, field empty",
         [](auto& f) {
             f.RegistroAbate.idade.idFaixa = Value::null();
             f.edtIdade->clear();
         },
         "Informe a IDADE para poder CONFIRMAR!", false, 117},
        {"no age, unknown code",
         [](auto& f) {
             f.RegistroAbate.idade.idFaixa = Value::null();
             f.edtIdade->setText("9");
         },
         "IDADE informada não cadastrada!!", false, 117},
        {"no age, known code", [](auto& f) { f.RegistroAbate.idade.idFaixa = Value::null(); }, nullptr, false, 117},
        {"no breed", [](auto& f) { f.RegistroAbate.raca.idRaca = Value::null(); },
         "Informe a RAÇA para poder CONFIRMAR!", false, 118},
        {"no gender", [](auto& f) { f.RegistroAbate.especie.idEspecieGado = Value::null(); },
         "Informe o GÊNERO para poder CONFIRMAR!", false, 120},
        {"gender without weighing class", [](auto& f) { f.RegistroAbate.especie.idEspecieGado = Value::real(5); },
         "Não existe Classificação Pesagem para o Gênero Selecionado!", true, 120},
        {"sex differs from the gender's", [](auto& f) { f.RegistroAbate.especie.idEspecieGado = Value::real(2); },
         "Sexo informado difere do Sexo do Gênero Selecionado!", true, 116},
        {"no stamp", [](auto& f) { f.RegistroAbate.id_recebimento_gado = Value::null(); },
         "Informe o CARIMBO para poder CONFIRMAR!", true, 121},
    };
    auto& f = open();
    for (const auto& c : cases) {
        f.Parametros.metodoIdentificaAnimalAbate = Value::text("E");
        f.operacaoTela.selecionouLoteAbate = true;
        confirmtest::aceitaLeitura(f, dia9001());
        c.spoil(f);
        const Value brinco = f.RegistroAbate.numeroBrinco;
        const Value idade = f.RegistroAbate.idade.idFaixa;
        f.mensagem("antes");
        f.btnConfirmaClick();
        EXPECT_EQ(f.lblMensagem->text(), c.message ? QString::fromUtf8(c.message) : QString("antes")) << c.name;
        EXPECT_EQ(f.lblMensagem->palette().color(QPalette::WindowText),
                  c.red ? controlpoint::cores::vermelho : controlpoint::cores::branco)
            << c.name;
        EXPECT_EQ(f.atalhoAcionado(), c.step) << c.name;
        EXPECT_EQ(f.RegistroAbate.numeroBrinco, brinco) << c.name;
        EXPECT_EQ(f.RegistroAbate.idade.idFaixa, idade) << c.name;
        EXPECT_TRUE(f.RegistroAbate.idRegistroAbate.isEmpty()) << c.name;
        EXPECT_EQ(records(), 0) << c.name;
    }
    EXPECT_EQ(count("SELECT VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL FROM DUAL"), 1) << "no check draws a key";
}

// Badge read elsewhere: sex and age are not required.
TEST_F(ConfirmationTest, WithTheBadgeReadElsewhereSexAndAgeAreNotRequired) {
    withoutEcoTrace();
    auto& f = open();
    f.Parametros.pontoLeituraCracha = Value::int32(2);
    AnimalLido a = dia9001();
    confirmtest::aceitaLeitura(f, a);
    f.RegistroAbate.sexo.value = Value::null();
    f.RegistroAbate.especie.idEspecieGado = Value::real(1);
    f.Parametros.informa_genero_primeiro_ponto = Value::int32(0);
    f.edtIdade->clear();
    f.RegistroAbate.idade.idFaixa = Value::null();
    f.btnConfirmaClick();
    EXPECT_EQ(f.lblMensagem->text(), "CONFIRMADO!");
    EXPECT_EQ(records(), 1);
}

TEST_F(ConfirmationTest, TheStoredRecordHasEveryColumn) {
    withoutEcoTrace();
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET EXIBIR_QUADRO_PONTO1 = 1");
    auto& f = open();
    const db::DateTime hoje = f.dataAbate();
    struct Case {
        const char* name;
        AnimalLido animal;
        int manual;
        const char* cracha;
        int sequencia;
    };
    AnimalLido lido = dia9001();
    lido.tagRFID = Value::text("982000123456789");
    lido.tipificacao = Value::real(2);
    lido.qualidade = Value::real(3);
    AnimalLido digitado;
    digitado.brinco = "0105503101000007";  // a number without DIA, typed
    digitado.manual = 1;
    digitado.sexo = "F";
    digitado.idade = "3";
    digitado.meses = 30;
    digitado.raca = 2;
    digitado.genero = 2;
    digitado.carimbo = 501;
    const Case cases[] = {{"read, with DIA", lido, 0, "0001", 1}, {"typed, without DIA", digitado, 1, "0002", 2}};
    for (const auto& c : cases) {
        confirmtest::aceitaLeitura(f, c.animal);
        f.btnConfirmaClick();
        ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << c.name << ": " << f.lblMensagemTecnica->text().toStdString();
        db::Query q(plant.connection(),
                    "SELECT * FROM VALTO_PEC.REGISTRO_ABATE WHERE SEQUENCIA_ABATE = :SEQ");
        q.bindDouble("SEQ", c.sequencia);
        q.open();
        ASSERT_FALSE(q.eof()) << c.name;
        const AnimalLido& a = c.animal;
        EXPECT_EQ(q.field("ID_REGISTRO_ABATE").toInt64(), c.sequencia) << c.name;
        EXPECT_EQ(q.field("DATA_ABATE").toDateTime().days, hoje.days) << c.name;
        EXPECT_EQ(q.field("CODIGO_EMPRESA").toInt64(), 1) << c.name;
        EXPECT_EQ(q.field("CRACHA").toText(), c.cracha) << c.name << ": the sequence stands for the badge";
        EXPECT_EQ(q.field("NUMERO_BRINCO").toText(), a.brinco) << c.name;
        EXPECT_EQ(q.field("ID_DIA"), a.idDIA.isEmpty() ? Value::null() : Value::real(9001)) << c.name;
        EXPECT_EQ(q.field("ID_LOTE_ABATE").toInt64(), 1001) << c.name;
        EXPECT_EQ(q.field("SEXO").toText(), a.sexo) << c.name;
        EXPECT_EQ(q.field("ID_IDADE").toText(), a.idade) << c.name;
        EXPECT_EQ(q.field("IDADE_MESES").toInt64(), a.meses) << c.name;
        EXPECT_EQ(q.field("ID_RACA").toInt64(), a.raca) << c.name;
        EXPECT_EQ(q.field("RESULTADO_CLASSIFICACAO").toText(), a.idDIA.isEmpty() ? "NE" : "EX") << c.name;
        EXPECT_EQ(q.field("MANUAL").toInt64(), c.manual) << c.name;
        EXPECT_EQ(q.field("ID_LINHA_ABATE").toInt64(), a.raca == 1 ? 1 : 2) << c.name;
        EXPECT_EQ(q.field("ID_ESPECIE").toInt64(), a.genero) << c.name;
        EXPECT_EQ(q.field("ID_RECEBIMENTO_GADO").toInt64(), a.carimbo) << c.name;
        EXPECT_EQ(q.field("TAG_RFID").toText(), a.tagRFID.isEmpty() ? "" : a.tagRFID.toText()) << c.name;
        EXPECT_TRUE(q.field("TAG_RFID").isNull() == a.tagRFID.isEmpty()) << c.name;
        EXPECT_EQ(q.field("ID_TIPIFICACAO"), a.tipificacao.isEmpty() ? Value::null() : Value::real(2)) << c.name;
        EXPECT_EQ(q.field("ID_QUALIDADE"), a.qualidade.isEmpty() ? Value::null() : Value::real(3)) << c.name;
        EXPECT_TRUE(q.field("PROCEDENCIA_CALHA").isNull()) << c.name;
    }
    // Without DIA at a destination that asks for it: the DIA and sex items count. The age
    // item is judged again by the confirmation's age lookup, and without a DIA age class
    // nothing contradicts it; the destination does not disqualify by breed.
    using Linha = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(history(2), (std::vector<Linha>{{"B#D.I.A.", "NE", "CAL"}, {"S#D.I.A.", "NE", "CAL"}}));
    EXPECT_TRUE(history(1).empty()) << "an animal matching its DIA has no history";

    // The next animal is on the screen, the grid shows both records.
    EXPECT_EQ(f.atalhoAcionado(), 113);
    EXPECT_FALSE(f.operacaoTela.leuBrinco);
    EXPECT_EQ(f.edtBrinco->text(), "?");
    EXPECT_EQ(f.edtIdentificadorRFID->text(), "?");
    EXPECT_TRUE(f.RegistroAbate.tagRFID.isNull());
    EXPECT_EQ(f.lblDescricaoSeqAbate->text(), "3");
    EXPECT_EQ(f.lblDescricaoQtd->text(), "2 - 10");
    EXPECT_EQ(f.vDIAOld, digitado.brinco);
    EXPECT_EQ(f.lblMensagemTecnica->text(), "");
}

TEST_F(ConfirmationTest, TraceabilityCodesAndPreSlaughterMotives) {
    withoutEcoTrace();
    auto& f = open();
    // "SB-EX" with a sex the GTA no longer covers: exportable, and no sex row for a code.
    AnimalLido sbex;
    sbex.brinco = "SB-EX";
    confirmtest::aceitaLeitura(f, sbex);
    f.RegistroAbate.anomalias.sexo.desclassificado = true;
    f.btnConfirmaClick();
    ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE WHERE NUMERO_BRINCO = 'SB-EX' AND "
                    "RESULTADO_CLASSIFICACAO = 'EX'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO_PEC.HISTORICO_ANOMALIA WHERE MOTIVO_DESCLASSIFICACAO = 'S#D.I.A.'"), 0);

    // A DIA with a motive recorded before slaughter: "NE" and one "CUR" row per motive.
    AnimalLido pre = dia9001();
    pre.idDIA = Value::real(9002);
    pre.brinco = "0105503100001007";
    confirmtest::aceitaLeitura(f, pre);
    auto& a = f.RegistroAbate.anomalias;
    a.desclassificadoPreAbate = true;
    a.preAbate = {{"QUARENTENA", false, false, "NE"}, {"PROP#NHAB", false, false, "NE"}};
    f.btnConfirmaClick();
    ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_DIA = 9002 AND "
                    "RESULTADO_CLASSIFICACAO = 'NE'"),
              1);
    const auto rows = history(2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_tuple(std::string("QUARENTENA"), std::string("NE"), std::string("CUR")));
    EXPECT_EQ(rows[1], std::make_tuple(std::string("PROP#NHAB"), std::string("NE"), std::string("CUR")));
}

TEST_F(ConfirmationTest, ADiaAlreadyStoredThatDayIsRefusedWithItsSequence) {
    withoutEcoTrace();
    // At least three digits, never cut: a large plant's day passes 999 animals.
    const struct {
        int sequencia;
        const char* mostrada;
    } cases[] = {{7, "007"}, {1234, "1234"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mostrada);
        plant.exec("DELETE VALTO_PEC.REGISTRO_ABATE");
        plant.exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
                   "SEQUENCIA_ABATE, NUMERO_BRINCO, ID_DIA) VALUES (500, TRUNC(SYSDATE), 1, 1001, " +
                   std::to_string(c.sequencia) + ", 'X', 9001)");
        auto& f = open();
        const auto before = std::make_pair(records(), historyRows());
        confirmtest::aceitaLeitura(f, dia9001());
        f.mensagem("cor mantida", true);
        f.btnConfirmaClick();
        EXPECT_EQ(f.lblMensagem->text(),
                  QString::fromUtf8("Atenção! Brinco já registrado na sequência ") + QString::fromUtf8(c.mostrada));
        EXPECT_EQ(f.lblMensagem->palette().color(QPalette::WindowText), controlpoint::cores::vermelho)
            << "the colour does not change";
        EXPECT_EQ(f.lblMensagemTecnica->text(), QString::fromUtf8("Mensagem Técnica:  "));
        EXPECT_EQ(f.atalhoAcionado(), 113);
        EXPECT_EQ(std::make_pair(records(), historyRows()), before);
        EXPECT_FALSE(plant.connection().inTransaction());
        EXPECT_TRUE(f.operacaoTela.leuBrinco) << "the animal stays on the screen";
        EXPECT_EQ(f.vDIAOld, dia9001().brinco);
        form.reset();
    }
}

TEST_F(ConfirmationTest, TheRecordIsReportedToEcoTraceInsideTheTransaction) {
    auto& service = ecotrace();
    auto& f = open();
    // What the operator sees while the station waits, and what the service is sent.
    std::mutex m;
    QString shownDuringCall;
    std::vector<QString> painted;
    struct PaintSpy : QObject {
        std::vector<QString>* out;
        QLabel* label;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) out->push_back(label->text());
            return false;
        }
    } spy;
    spy.out = &painted;
    spy.label = f.lblMensagem;
    f.lblMensagem->installEventFilter(&spy);
    service.setDecider("/Ecotrace/EnviaCorrelacionamentoAbate", [&](const fakeecotrace::RecordedRequest&) {
        std::lock_guard<std::mutex> lock(m);
        shownDuringCall = f.lblMensagem->text();  // the station's thread is blocked in the call
        return fakeecotrace::Behaviour::answer(200, R"({"msg":"Recebido","success":true})");
    });
    confirmtest::aceitaLeitura(f, dia9001());
    f.btnConfirmaClick();
    f.lblMensagem->removeEventFilter(&spy);
    ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(records(), 1);
    const auto sent = service.requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("\"v_nr_lote_abate\":\"4512-1\""), std::string::npos) << sent[0].body;
    EXPECT_EQ(shownDuringCall, TF_PontoControleRastreabilidade1::kAguardandoEcoTrace);
    EXPECT_NE(std::find(painted.begin(), painted.end(), QString(TF_PontoControleRastreabilidade1::kAguardandoEcoTrace)),
              painted.end())
        << "the waiting notice was painted before the call";
}

TEST_F(ConfirmationTest, AnEcoTraceFailureStoresNothingAndKeepsTheCallLog) {
    auto& service = ecotrace();
    service.always("/Ecotrace/EnviaCorrelacionamentoAbate", fakeecotrace::Behaviour::answer(500, R"({"msg":"falhou"})"));
    auto& f = open();
    AnimalLido a;
    a.brinco = "0105503101000007";  // without DIA: the record would have history rows
    confirmtest::aceitaLeitura(f, a);
    f.btnConfirmaClick();
    EXPECT_EQ(f.lblMensagem->text(), QString::fromUtf8("Falha na Integração Ecotrace - Correlacionamento"));
    EXPECT_EQ(f.lblMensagem->palette().color(QPalette::WindowText), controlpoint::cores::vermelho);
    EXPECT_TRUE(f.lblMensagemTecnica->text().startsWith(QString::fromUtf8("Mensagem Técnica: ")));
    EXPECT_GT(f.lblMensagemTecnica->text().size(), QString::fromUtf8("Mensagem Técnica: ").size());
    EXPECT_EQ(f.lblMensagemTecnica->font().pointSize(), 11);
    EXPECT_EQ(f.atalhoAcionado(), 123);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(historyRows(), 0);
    EXPECT_EQ(service.requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").size(), 3u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE"), 3) << "every attempt stays logged";
    EXPECT_TRUE(f.operacaoTela.leuBrinco);

    // The service is back: the same animal is confirmed, its keys never reused.
    service.clearScripts();
    service.always("/Ecotrace/EnviaCorrelacionamentoAbate", fakeecotrace::Behaviour::answer(200, R"({"msg":"ok"})"));
    f.btnConfirmaClick();
    ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(count("SELECT MIN(ID_REGISTRO_ABATE) FROM VALTO_PEC.REGISTRO_ABATE"), 2)
        << "the key drawn by the failed confirmation is not drawn again";
}

// The report runs inside the transaction, which holds the plant's write lock. A service
// that keeps its reply coming a byte at a time is given up before another station, waiting
// for the plant as long as stations do, stops waiting and fails its own confirmation.
TEST_F(ConfirmationTest, ASlowEcoTraceIsGivenUpBeforeAnotherStationStopsWaitingForThePlant) {
    auto& service = ecotrace();
    const std::string correlacao = "/Ecotrace/EnviaCorrelacionamentoAbate";
    service.always(correlacao, fakeecotrace::Behaviour::trickle(100));
    auto& f = open();
    AnimalLido a;
    a.brinco = "0105503101000007";
    confirmtest::aceitaLeitura(f, a);

    std::atomic<int> outraEstacao{-1};
    std::thread outra([&] {
        // Starts once this station is inside its transaction, waiting on the report.
        for (int i = 0; i < 3000 && service.requestsTo(correlacao).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        try {
            OutraEstacao estacao(plant);
            estacao.trava();
            estacao.desfaz();
            outraEstacao = 0;
        } catch (const db::Error& e) {
            outraEstacao = 1;
            ADD_FAILURE() << e.what();
        }
    });
    f.btnConfirmaClick();
    outra.join();

    EXPECT_EQ(outraEstacao, 0) << "the other station got the plant within its wait";
    EXPECT_EQ(f.lblMensagem->text(), QString::fromUtf8("Falha na Integração Ecotrace - Correlacionamento"));
    EXPECT_EQ(f.lblMensagemTecnica->text(),
              QString::fromUtf8("Mensagem Técnica: Tempo total da integração EcoTrace esgotado (7000 ms)"));
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(historyRows(), 0);
    EXPECT_EQ(service.requestsTo(correlacao).size(), 1u);
    EXPECT_TRUE(f.operacaoTela.leuBrinco) << "the animal stays to be confirmed again";
}

TEST_F(ConfirmationTest, WithoutAnEcoTraceRowNoCallIsMade) {
    auto& service = ecotrace();
    withoutEcoTrace();
    auto& f = open();
    confirmtest::aceitaLeitura(f, dia9001());
    f.btnConfirmaClick();
    EXPECT_EQ(f.lblMensagem->text(), "CONFIRMADO!");
    EXPECT_EQ(records(), 1);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ConfirmationTest, TheConfirmKeyRightAfterAConfirmationAsksForTheNextEarTag) {
    withoutEcoTrace();
    auto& f = open();
    confirmtest::aceitaLeitura(f, dia9001());
    key(Qt::Key_F12);
    ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    key(Qt::Key_F12);
    EXPECT_EQ(f.lblMensagem->text(), "Informe o BRINCO para poder CONFIRMAR!");
    EXPECT_EQ(f.atalhoAcionado(), 113);
    f.btnConfirma->setEnabled(true);
    QTest::mouseClick(f.btnConfirma, Qt::LeftButton);
    EXPECT_EQ(f.lblMensagem->text(), "Informe o BRINCO para poder CONFIRMAR!");
    EXPECT_EQ(records(), 1);
}

TEST_F(ConfirmationTest, AContinuousReaderEndsEveryOutcomeAtTheEarTag) {
    withoutEcoTrace();
    auto& f = open();
    f.Parametros.tipo_leitor = Value::text("L");
    confirmtest::aceitaLeitura(f, dia9001());
    f.RegistroAbate.raca.idRaca = Value::null();
    f.btnConfirmaClick();
    EXPECT_EQ(f.atalhoAcionado(), 113) << "a failed check";
    EXPECT_TRUE(f.edtBrinco->isEnabled());
    EXPECT_EQ(records(), 0);
    confirmtest::aceitaLeitura(f, dia9001());
    f.btnConfirmaClick();
    EXPECT_EQ(f.atalhoAcionado(), 113);
    EXPECT_EQ(records(), 1);
}

TEST_F(ConfirmationTest, AMissingRecordSequenceIsShownAndNothingStored) {
    withoutEcoTrace();
    auto& f = open();
    plant.administer("DROP SEQUENCE VALTO_PEC.SQ_REGISTRO_ABATE", "DROP SEQUENCE valto_pec.sq_registro_abate");
    confirmtest::aceitaLeitura(f, dia9001());
    f.btnConfirmaClick();
    EXPECT_EQ(f.lblMensagemTecnica->text(),
              QString::fromUtf8("Mensagem Técnica: Sequence VALTO_PEC.SQ_REGISTRO_ABATE não existe!"));
    EXPECT_EQ(records(), 0);
    EXPECT_FALSE(plant.connection().inTransaction());
}

// The identification label of a new animal cannot be printed: the record and its history
// are taken back out, the hide label is not printed, and the animal can be confirmed again.
TEST_F(ConfirmationTest, ALabelPrinterThatIsOffTakesTheNewRecordBackOut) {
    withoutEcoTrace();
    auto& f = open(1002);  // a lot whose purchase order prints hide labels
    const std::string couro = plant.dir().file("couro.prn");
    f.Parametros.portaImpressora = plant.dir().file("sem-pasta/etiqueta.prn");
    AnimalLido a;
    a.brinco = "0105503101000007";  // without DIA: history rows
    a.carimbo = 502;
    a.sexo = "M";
    a.genero = 4;
    a.idade = "1";
    a.meses = 11;
    confirmtest::aceitaLeitura(f, a);
    f.btnConfirmaClick();
    EXPECT_EQ(f.lblMensagem->text(), QString::fromUtf8("Atenção! Falha na Impressão da Etiqueta! Sequência: 1"));
    EXPECT_EQ(f.lblMensagem->palette().color(QPalette::WindowText), controlpoint::cores::vermelho);
    EXPECT_TRUE(f.lblMensagemTecnica->text().startsWith(QString::fromUtf8("Mensagem Técnica: ")))
        << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(historyRows(), 0);
    EXPECT_FALSE(std::filesystem::exists(couro)) << "no hide label after a failed identification label";
    EXPECT_TRUE(f.operacaoTela.leuBrinco) << "the animal stays on the screen";

    f.Parametros.portaImpressora = plant.dir().file("etiqueta.prn");
    f.btnConfirmaClick();
    ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(records(), 1);
    EXPECT_GT(historyRows(), 0);
    EXPECT_TRUE(std::filesystem::exists(plant.dir().file("etiqueta.prn")));
    EXPECT_TRUE(std::filesystem::exists(couro));
}

// Another station holds the plant's write lock for longer than a station waits: the
// confirmation fails with the reason, nothing is stored, and the animal stays to be confirmed
// again.
TEST_F(ConfirmationTest, APlantBusyForTooLongFailsTheConfirmationAndKeepsTheAnimal) {
    withoutEcoTrace();
    // The station waits a short while here; a plant's stations wait seconds.
    plant.connection().close();
    plant.connection().params().lockWait = std::chrono::milliseconds(300);
    plant.connection().open();
    auto& f = open();
    OutraEstacao outra(plant);
    outra.trava();
    const AnimalLido a = dia9001();
    confirmtest::aceitaLeitura(f, a);
    const int passo = f.atalhoAcionado();
    f.btnConfirmaClick();
    outra.desfaz();
    // The plant-busy words; a server adds its own after them.
    EXPECT_TRUE(f.lblMensagemTecnica->text().startsWith(QString::fromUtf8("Mensagem Técnica: ") +
                                                         QString::fromUtf8(db::kPlantBusyMessage)))
        << f.lblMensagemTecnica->text().toStdString();
    EXPECT_NE(f.lblMensagem->text(), "CONFIRMADO!");
    EXPECT_EQ(records(), 0);
    EXPECT_FALSE(plant.connection().inTransaction());
    EXPECT_TRUE(f.operacaoTela.leuBrinco);
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text(a.brinco));
    EXPECT_EQ(f.atalhoAcionado(), passo) << "a busy plant does not move the step";

    f.btnConfirmaClick();
    EXPECT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(records(), 1);
}

// The age lookup of the saving step reloads the gender list: an animal without ear tag and
// without age loses the gender chosen for it there, and a required gender is never stored
// as null.
TEST_F(ConfirmationTest, AGenderTheSavingStepLosesIsAskedForAgain) {
    withoutEcoTrace();
    auto& f = open();
    f.Parametros.pontoLeituraCracha = Value::int32(2);  // sex and age not required here
    f.Parametros.informa_genero_primeiro_ponto = Value::int32(1);
    AnimalLido a;
    a.brinco = "SB";
    confirmtest::aceitaLeitura(f, a);
    f.edtIdade->clear();
    f.RegistroAbate.idade = controlpoint::TIdade{Value::null(), Value::null(), Value::null(), Value::null(), Value::null()};
    f.btnConfirmaClick();
    EXPECT_EQ(f.lblMensagem->text(), QString::fromUtf8("Informe o GÊNERO para poder CONFIRMAR!"));
    EXPECT_EQ(f.atalhoAcionado(), 120);
    EXPECT_EQ(records(), 0);
    EXPECT_FALSE(plant.connection().inTransaction());
}

// A hide label that fails after the commit leaves the stored animal on the screen: it is not
// confirmable again (an animal without ear tag would be stored twice), the red lines stay,
// and the second copy serves the missing label.
TEST_F(ConfirmationTest, AFailedHideLabelLeavesTheStoredAnimalUnconfirmable) {
    auto& service = ecotrace();
    auto& f = open(1002);  // a lot whose purchase order prints hide labels
    f.Parametros.imprimir_etiqueta_couro_p1 = Value::int32(1);
    const std::string couro = plant.dir().file("desligada/couro.prn");  // a printer that is off
    f.Parametros.portaImpressoraCouro = couro;
    AnimalLido a;
    a.brinco = "SB";
    a.carimbo = 502;
    a.genero = 4;
    a.idade = "1";
    a.meses = 11;
    confirmtest::aceitaLeitura(f, a);
    f.btnConfirmaClick();
    ASSERT_EQ(records(), 1);
    const QString falha = QString::fromUtf8("Atenção! Falha na Impressão da Etiqueta! Sequência: 1");
    EXPECT_EQ(f.lblMensagem->text(), falha);
    const QString tecnica = f.lblMensagemTecnica->text();
    EXPECT_TRUE(tecnica.contains(QString::fromStdString(couro))) << tecnica.toStdString();
    EXPECT_EQ(f.lblMensagemTecnica->palette().color(QPalette::WindowText), controlpoint::cores::vermelho);
    EXPECT_FALSE(f.operacaoTela.leuBrinco);
    EXPECT_FALSE(f.btnConfirma->isEnabled());
    const size_t correlacoes = service.requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").size();
    EXPECT_EQ(correlacoes, 1u);

    std::filesystem::remove(plant.dir().file("etiqueta.prn"));
    f.operacaoTela.atalhoAcionado = controlpoint::VK_F12;
    f.ExecutaAtalho();
    EXPECT_EQ(f.lblMensagem->text(), QString::fromUtf8("Informe o BRINCO para poder CONFIRMAR!"));
    EXPECT_EQ(f.lblMensagemTecnica->text(), tecnica) << "the label's failure stays on the technical line";
    EXPECT_EQ(records(), 1);
    EXPECT_FALSE(std::filesystem::exists(plant.dir().file("etiqueta.prn"))) << "no second identification label";
    EXPECT_EQ(service.requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").size(), correlacoes);

    // The second copy prints the hide label that is missing.
    const std::string couroBom = plant.dir().file("couro.prn");
    f.Parametros.portaImpressoraCouro = couroBom;
    f.vReimprimirEtiquetaIdentificacao = false;
    f.vReimprimirEtiquetaCouro = true;
    f.edtSequenciaAbate->setText("1");
    f.ReimprimeSequencia();
    EXPECT_TRUE(std::filesystem::exists(couroBom));
}

// Every print of an animal's identification label binds the CRACHA stored with its record:
// the new label, its second copy and the day's last label are the same label, whatever case
// the layout's SQL writes its parameter names in.
TEST_F(ConfirmationTest, ANewLabelItsSecondCopyAndTheLastLabelBindTheStoredBadge) {
    withoutEcoTrace();
    plant.exec("UPDATE VALTO_VEN.LAYOUT_EXP SET SQL = "
               "'SELECT R.SEQUENCIA_ABATE, :Cracha CRACHA_LIDO, :Empresa EMPRESA_LIDA, "
               "TO_CHAR(:data_abate, ''DD/MM/YYYY'') DATA_LIDA FROM VALTO_PEC.REGISTRO_ABATE R "
               "WHERE R.ID_REGISTRO_ABATE = :id_Registro_Abate', "
               "LAYOUT_ETIQUETA = '^XA^FDC:<<CRACHA_LIDO>>^FS^FDE:<<EMPRESA_LIDA>>^FS^FDD:<<DATA_LIDA>>^FS"
               "^FDS:<<SEQUENCIA_ABATE>>^FS^XZ', LAYOUT_ETIQUETA_300DPI = NULL WHERE ID_LAYOUT_EXP = 1");
    auto& f = open();
    f.Parametros.imprimir_etiqueta_couro_p1 = Value::int32(0);
    f.Parametros.metodoIdentificaAnimalAbate = Value::text("E");
    f.Parametros.pontoLeituraCracha = Value::int32(1);
    const std::string porta = plant.dir().file("etiqueta.prn");
    const std::string esperada = "^XA^FDC:0001^FS^FDE:1^FS^FDD:" + f.edtDataAbate->text().toStdString() +
                                 "^FS^FDS:1^FS^XZ";
    AnimalLido a = dia9001();
    confirmtest::aceitaLeitura(f, a);
    f.RegistroAbate.numeroCracha = Value::null();  // no badge is read: the label makes it
    f.btnConfirmaClick();
    ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE WHERE CRACHA = '0001'"), 1);
    const struct {
        const char* name;
        std::function<void()> imprime;
    } impressoes[] = {
        {"new label", [] {}},
        {"second copy",
         [&] {
             std::filesystem::remove(porta);
             f.B_SegundaViaClick();
             f.edtSequenciaAbate->setText("1");
             f.ReimprimeSequencia();
         }},
        {"last label",
         [&] {
             std::filesystem::remove(porta);
             f.B_UltimaEtiquetaClick();
         }},
    };
    for (const auto& i : impressoes) {
        i.imprime();
        const std::string etiqueta = testsupport::readFile(porta);
        EXPECT_NE(etiqueta.find(esperada), std::string::npos) << i.name << ": " << etiqueta;
    }
}

// The EcoTrace wait is over once the call returns: a notice of the labels that follow does not
// open over "Aguardando resposta do EcoTrace ...".
TEST_F(ConfirmationTest, TheEcoTraceWaitIsOverBeforeTheLabelsNotices) {
    ecotrace();
    auto& f = open();
    f.Parametros.metodoIdentificaAnimalAbate = Value::text("E");
    f.Parametros.idLayoutEtqIdentificaAbate = Value::null();  // the label's notice: no layout
    QStringList linhaNoAviso;
    dialogs.dialogHandler = [&](QDialog&) {
        linhaNoAviso << f.lblMensagem->text();
        return int(QDialog::Accepted);
    };
    confirmtest::aceitaLeitura(f, dia9001());
    f.btnConfirmaClick();
    ASSERT_EQ(linhaNoAviso.size(), 1);
    EXPECT_EQ(linhaNoAviso[0], "");
    EXPECT_EQ(service->requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").size(), 1u);
}

// In schedule mode the next-animal step picks the lot again after every confirmation: the
// stamp carries over while the lot stays, and goes (with the old lot's stamps) when the
// schedule moves on to the next lot.
TEST_F(ConfirmationTest, InScheduleModeTheStampStaysWithinTheLot) {
    withoutEcoTrace();
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 1 WHERE CODIGO_EMPRESA = 1");
    auto& f = open(0);
    key(Qt::Key_F3);
    ASSERT_EQ(f.RegistroAbate.idLoteAbate.toDouble(), 1001);
    confirmtest::aceitaLeitura(f, dia9001());
    f.btnConfirmaClick();
    ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(f.RegistroAbate.idLoteAbate.toDouble(), 1001);
    EXPECT_EQ(f.RegistroAbate.id_recebimento_gado.toDouble(), 501) << "the stamp of the lot carries over";
    EXPECT_EQ(f.dblkCarimbo->currentText(), "1023");

    // The next animal, its stamp untouched by the operator, is confirmed.
    AnimalLido b;
    b.brinco = "0105503101000007";
    const Value carimbo = f.RegistroAbate.id_recebimento_gado;
    confirmtest::aceitaLeitura(f, b);
    f.RegistroAbate.id_recebimento_gado = carimbo;
    f.btnConfirmaClick();
    ASSERT_EQ(f.lblMensagem->text(), "CONFIRMADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_RECEBIMENTO_GADO = 501"), 2);

    // The lot fills up: the schedule moves to lot 1002, which starts without a stamp.
    for (int s = 3; s <= 10; ++s)
        plant.exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, "
                   "ID_LOTE_ABATE, SEQUENCIA_ABATE, NUMERO_BRINCO, SEXO, ID_IDADE) VALUES "
                   "(VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL, TRUNC(SYSDATE), 1, 1001, " + std::to_string(s) +
                   ", 'B" + std::to_string(s) + "', 'M', 2)");
    f.operacaoTela.atalhoAcionado = controlpoint::PassoProximoAnimal;
    f.ExecutaAtalho();
    EXPECT_EQ(f.RegistroAbate.idLoteAbate.toDouble(), 1002);
    EXPECT_TRUE(f.RegistroAbate.id_recebimento_gado.isNull());
    EXPECT_EQ(f.dblkCarimbo->count(), 2) << "lot 1002's stamps";
    EXPECT_EQ(f.dblkCarimbo->currentIndex(), -1);
}

// The confirmation that completes the lot says both things, in the closed lot's colour.
TEST_F(ConfirmationTest, TheConfirmationThatClosesTheLotSaysSo) {
    withoutEcoTrace();
    for (int s = 1; s <= 9; ++s)
        plant.exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, "
                   "ID_LOTE_ABATE, SEQUENCIA_ABATE, NUMERO_BRINCO, SEXO, ID_IDADE) VALUES "
                   "(VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL, TRUNC(SYSDATE), 1, 1001, " + std::to_string(s) +
                   ", 'B" + std::to_string(s) + "', 'M', 2)");
    auto& f = open();
    EXPECT_EQ(f.lblDescricaoQtd->text(), "9 - 10");
    confirmtest::aceitaLeitura(f, dia9001());
    f.btnConfirmaClick();
    EXPECT_EQ(f.lblMensagem->text(), "CONFIRMADO! LOTE ENCERRADO!") << f.lblMensagemTecnica->text().toStdString();
    EXPECT_EQ(f.lblMensagem->palette().color(QPalette::WindowText), controlpoint::cores::vermelho);
    EXPECT_EQ(f.lblDescricaoQtd->text(), "10 - 10");
    EXPECT_EQ(records(), 10);
}
