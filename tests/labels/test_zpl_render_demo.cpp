// The label preview of the demo plant's labels and its command-line tool, and the PNG
// series the pictures are saved in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>

#include "labels/zpl_engine.h"
#include "zpl_render/zpl_render.h"
#include "plant_fixture.h"
#include "zpl_picture_checks.h"

using namespace zpltest;

namespace {

// The demo plant with one slaughter record to label.
class DemoLabel : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ClientName", "TESTSTATION");
        plant = std::make_unique<testsupport::Plant>(true, "TESTSTATION");
        plant->exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, CRACHA,\n"
                    "  NUMERO_BRINCO, ID_LOTE_ABATE, SEQUENCIA_ABATE, SEXO, RESULTADO_CLASSIFICACAO)\n"
                    "VALUES (77, SYSDATE, 1, '004521', '105500310000123', 1001, 37, 'M', 'A')");
        params.Add({"ID_REGISTRO_ABATE", db::Value::int64(77), labels::TTipoDados::Integer});
    }
    void TearDown() override { qunsetenv("ClientName"); }

    std::string demoLabel(int* dpi) {
        std::string zpl;
        labels::PercorreEtiquetasLayoutZPL(plant->connection(), params, 1, [&](const std::string& z, int d) {
            zpl = z;
            *dpi = d;
        });
        return zpl;
    }

    std::unique_ptr<testsupport::Plant> plant;
    labels::TParametrosEtiquetaList params;
};

}  // namespace

TEST_F(DemoLabel, IdentificationLabelShowsSequenceEarTagAndAReadableBadge) {
    for (const char* code : {"1", "2"}) {
        plant->exec(std::string("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = '") + code + "'");
        int dpi = 0;
        const std::string zpl = demoLabel(&dpi);
        SCOPED_TRACE(dpi);
        EXPECT_EQ(dpi, code[0] == '1' ? 203 : 300);
        std::vector<std::string> warnings;
        const QImage img = renderOne(zpl, dpi, &warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_EQ(zbarRead(img), std::vector<std::string>{"004521"});

        // The sequence and the ear tag: the label's dots in their lines are those of the
        // same text drawn alone.
        const int s = dpi == 203 ? 2 : 3;  // the templates' scale: 40,80 at 203 dpi is 60,120 at 300
        const struct {
            const char* field;
            QRect line;
        } texts[] = {
            {dpi == 203 ? "^FO40,80^A0N,60,60^FDSEQ 37^FS" : "^FO60,120^A0N,90,90^FDSEQ 37^FS",
             QRect(20 * s, 40 * s, 380 * s, 36 * s)},
            {dpi == 203 ? "^FO40,200^A0N,30,30^FDBRINCO 105500310000123^FS"
                        : "^FO60,300^A0N,45,45^FDBRINCO 105500310000123^FS",
             QRect(20 * s, 100 * s, 380 * s, 18 * s)},
        };
        for (const auto& t : texts) {
            SCOPED_TRACE(t.field);
            const QImage alone = renderOne("^XA^CI28^PW" + std::to_string(img.width()) + "^LL" +
                                           std::to_string(img.height()) + t.field + "^XZ", dpi);
            ASSERT_GT(darkCount(alone, t.line), 200);
            EXPECT_EQ(img.copy(t.line), alone.copy(t.line));
        }
    }
}

TEST_F(DemoLabel, PreviewCommandSavesOnePicturePerLabelRow) {
    const std::string conn = plant->dir().file("plant.connection");
    std::ofstream(conn) << plant->credentials().connectionText();
    plant->exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, CRACHA,\n"
                "  NUMERO_BRINCO, ID_LOTE_ABATE, SEQUENCIA_ABATE, SEXO, RESULTADO_CLASSIFICACAO)\n"
                "VALUES (78, SYSDATE, 1, '004522', '105500310000124', 1001, 38, 'F', 'B')");
    // A layout of two rows: the lot's records, with the demo's identification templates.
    {
        db::Query q(plant->connection(),
                    "INSERT INTO VALTO_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, LAYOUT_ETIQUETA,\n"
                    "  LAYOUT_ETIQUETA_300DPI, NOVO_LAYOUT, ATIVO)\n"
                    "SELECT 5, 'LOTE', :SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, 1, 1\n"
                    "  FROM VALTO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 1");
        q.bindText("SQL",
                   "SELECT R.SEQUENCIA_ABATE, R.NUMERO_BRINCO, R.CRACHA, TO_CHAR(R.DATA_ABATE, 'DD/MM/YYYY') DATA_ABATE,\n"
                   "       '4512-1' LOTE, R.SEXO, R.RESULTADO_CLASSIFICACAO, 'UE' DESTINO\n"
                   "  FROM VALTO_PEC.REGISTRO_ABATE R WHERE R.ID_LOTE_ABATE = :ID_LOTE_ABATE\n"
                   " ORDER BY R.SEQUENCIA_ABATE");
        q.exec();
    }
    auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ClientName", "TESTSTATION");
        p.setProcessEnvironment(env);
        p.start(VALTO_LABEL_EXE, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(p.exitCode(), p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString());
    };
    const QString out = QString::fromStdString(plant->dir().file("etiqueta.png"));
    const auto [code, text] = run({"--connection", QString::fromStdString(conn), "preview", "--layout", "5", "--param",
                                   "ID_LOTE_ABATE=int:1001", "--png", out});
    ASSERT_EQ(code, 0) << text;
    EXPECT_FALSE(QFile::exists(out));
    const std::string badges[] = {"004521", "004522"};
    for (int i = 1; i <= 2; ++i) {
        const QString file = QString::fromStdString(plant->dir().file("etiqueta-" + std::to_string(i) + ".png"));
        EXPECT_NE(text.find(file.toStdString()), std::string::npos) << text;
        const QImage img(file);
        ASSERT_FALSE(img.isNull()) << file.toStdString();
        EXPECT_EQ(zbarRead(img), std::vector<std::string>{badges[i - 1]});
    }
    // Nothing was printed, so the layout's use is not recorded.
    db::Query q(plant->connection(), "SELECT DATA_UTILIZACAO FROM VALTO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 5");
    q.open();
    EXPECT_TRUE(q.field("DATA_UTILIZACAO").isNull());
}

TEST(ValtoLabelRender, RendersAZplFileAndReportsWarningsAndBadArguments) {
    QTemporaryDir dir;
    const QString zpl = dir.filePath("captura.zpl");
    {
        QFile f(zpl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("^XA^PW600^LL300^FO50,50^BY2^BCN,100,Y^FD12345^FS^QQ^XZ");
    }
    auto run = [](const QStringList& args) {
        QProcess p;
        p.start(VALTO_LABEL_EXE, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_tuple(p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString());
    };
    const QString png = dir.filePath("captura.png");
    const auto [code, out, err] = run({"render", zpl, "--png", png, "--dpi", "300"});
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(out, png.toStdString() + "\n");
    EXPECT_NE(err.find("aviso: comando desconhecido ignorado: ^QQ"), std::string::npos) << err;
    const QImage img(png);
    ASSERT_EQ(img.size(), QSize(600, 300));
    EXPECT_EQ(zbarRead(img), std::vector<std::string>{"12345"});

    for (const QStringList& bad : {QStringList{"render", zpl, "--png", png, "--dpi", "150"},
                                   QStringList{"render", zpl}, QStringList{"render", "--png", png},
                                   QStringList{"render", dir.filePath("nao-existe.zpl"), "--png", png}}) {
        const auto [badCode, badOut, badErr] = run(bad);
        EXPECT_EQ(badCode, 1) << bad.join(' ').toStdString();
        EXPECT_FALSE(badErr.empty());
    }
}

TEST(ZplPngSeries, OneFileForOneLabelNumberedFilesForSeveral) {
    QTemporaryDir dir;
    const std::string one = dir.filePath("one.png").toStdString();
    EXPECT_EQ(labels::renderZplToPngFiles("^XA^FO1,1^GB5,5,5^FS^XZ", 203, one), std::vector<std::string>{one});
    EXPECT_TRUE(QImage(QString::fromStdString(one)).size() == QSize(812, 101));

    const std::string many = dir.filePath("many.png").toStdString();
    const std::vector<std::string> files =
        labels::renderZplToPngFiles("^XA^XZ^XA^XZ^XA^FO1,1^GB5,5,5^FS^XZ", 203, many);
    const std::vector<std::string> expected = {dir.filePath("many-1.png").toStdString(),
                                               dir.filePath("many-2.png").toStdString(),
                                               dir.filePath("many-3.png").toStdString()};
    EXPECT_EQ(files, expected);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(many)));
    for (const std::string& f : expected) EXPECT_FALSE(QImage(QString::fromStdString(f)).isNull()) << f;
    EXPECT_THROW(labels::renderZplToPngFiles("^XA^XZ", 203, dir.filePath("no/such/dir/x.png").toStdString()),
                 std::runtime_error);
}
