// valto-label run as the label designers run it, against a plant database file.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/query.h"
#include "plant_fixture.h"
#include "tcp_listener.h"

namespace {

struct Result {
    int exitCode;
    std::string out, err;
};

class ValtoLabel : public ::testing::Test {
protected:
    void SetUp() override {
        plant = std::make_unique<testsupport::Plant>();
        std::ofstream(connFile()) << plant->credentials().connectionText();
        db::Query q(plant->connection(),
                    "INSERT INTO VALTO_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, LAYOUT_ETIQUETA, NOVO_LAYOUT, ATIVO)\n"
                    "VALUES (10, 'Teste', :SQL, :T203, 1, 1)");
        q.bindText("SQL",
                   "SELECT :NOME NOME, :PESO PESO, TO_CHAR(:DIA, 'DD/MM/YYYY HH24:MI') DIA FROM DUAL\n"
                   "UNION ALL SELECT 'Vaca', 2, NULL FROM DUAL");
        q.bindText("T203", "^XA^FD<<NOME>>;<<PESO>>;<<DIA>>^FS^XZ");
        q.exec();
    }

    std::string connFile() const { return plant->dir().file("plant.connection"); }

    Result run(const QStringList& args, const QString& folder = {}) {
        QProcess p;
        if (!folder.isEmpty()) p.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ClientName", "ESTACAO7");
        env.insert("LC_ALL", "C");
        p.setProcessEnvironment(env);
        p.start(VALTO_LABEL_EXE, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }

    std::unique_ptr<testsupport::Plant> plant;
};

}  // namespace

TEST_F(ValtoLabel, PrintsTheLayoutWithTypedParametersAndSaysHowManyJobs) {
    labelstest::TcpListener printer;
    const QString port = QString::fromStdString(printer.url());
    const Result r = run({"--connection", QString::fromStdString(connFile()), "print", "--layout", "10", "--port", port,
                          "--param", "NOME=text:Boi", "--param", "peso=float:512.5", "--param",
                          "DIA=date:2026-12-15T08:30:00", "--param", "EXTRA=null"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2 trabalho(s) de impressão enviado(s) para a porta " + printer.url() + "\n");
    const auto jobs = printer.waitJobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0], "^XA^FDBoi;512.5;15/12/2026 08:30^FS^XZ\r\n");
    EXPECT_EQ(jobs[1], "^XA^FDVaca;2;^FS^XZ\r\n");
}

TEST_F(ValtoLabel, ErrorsPrintTheEngineMessageAndExitWithOne) {
    const QString conn = QString::fromStdString(connFile());
    const QString port = QString::fromStdString(plant->dir().file("p.prn"));
    const struct {
        QStringList args;
        std::string err;
    } rows[] = {
        {{"--connection", conn, "print", "--layout", "99", "--port", port},
         "valto-label: Layout Etiqueta (99) não localizado. Por favor verifique.\n"},
        {{"--connection", conn, "print", "--layout", "10", "--port", port, "--param", "NOME=text:x"},
         "valto-label: Parâmetro (PESO) informado no SQL do Layout de Etiqueta (10) não previsto na Rotina de Impressão\n"},
        {{"--connection", conn, "print", "--layout", "10", "--port", port, "--param", "NOME=blob:x"}, ""},
        {{"--connection", conn, "print", "--layout", "10", "--port", port, "--param", "PESO=float:1,5"}, ""},
        {{"--connection", conn, "print", "--layout", "10", "--port", port, "--param", "DIA=date:2026-02-30"}, ""},
        {{"--connection", conn, "print", "--layout", "10"}, ""},
        {{"--connection", plant->dir().file("nao-existe.connection").c_str(), "print", "--layout", "10", "--port", port},
         ""},
    };
    for (const auto& row : rows) {
        const Result r = run(row.args);
        EXPECT_EQ(r.exitCode, 1) << row.args.join(' ').toStdString();
        EXPECT_EQ(r.out, "");
        if (!row.err.empty()) EXPECT_EQ(r.err, row.err);
        else EXPECT_FALSE(r.err.empty());
    }
}

// Texts that some number parser would read (not-a-number, infinity, hexadecimal, exponent,
// blanks, signs) are not layout identifiers: they are refused before the plant is opened.
TEST_F(ValtoLabel, LayoutIdentifierMustBeAPlainWholeNumber) {
    const QString conn = QString::fromStdString(connFile());
    const QString port = QString::fromStdString(plant->dir().file("p.prn"));
    for (const char* id : {"nan", "NaN", "inf", "-infinity", "0x10", "0XA", "1e1", " 10", "10 ", "+10", "-10", "10.0",
                           "1,0", "1234567890123456"}) {
        const Result r = run({"--connection", conn, "print", "--layout", id, "--port", port});
        EXPECT_EQ(r.exitCode, 1) << id;
        EXPECT_EQ(r.out, "") << id;
        EXPECT_EQ(r.err.rfind(std::string("valto-label: identificador de layout inválido: ") + id + "\n", 0), 0u)
            << id << ": " << r.err;
    }
    const Result ok = run({"--connection", conn, "print", "--layout", "010", "--port", port, "--param", "NOME=text:Boi",
                           "--param", "PESO=int:1", "--param", "DIA=null"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

// A connection file names its plant relative to its own folder: the label designer runs the
// tool from anywhere with the same file.
TEST_F(ValtoLabel, RelativeServerNameIsTheConnectionFilesNeighbour) {
    if (testsupport::onPlantServer()) GTEST_SKIP() << "a plant on a server is named by its URL: only a plant file has a folder";
    const std::filesystem::path plantFile(plant->credentials().file);
    std::filesystem::create_directories(plant->dir().path() / "conf");
    const std::string relConn = plant->dir().file("conf/relative.connection");
    std::string text = plant->credentials().connectionText();
    text.replace(text.find(plantFile.string()), plantFile.string().size(), "../" + plantFile.filename().string());
    std::ofstream(relConn) << text;
    const QString port = QString::fromStdString(plant->dir().file("rel.prn"));
    for (const QString& folder : {QString("/"), QString::fromStdString(plant->dir().file("conf"))}) {
        const Result r = run({"--connection", QString::fromStdString(relConn), "print", "--layout", "10", "--port", port,
                              "--param", "NOME=text:Boi", "--param", "PESO=int:1", "--param", "DIA=null"},
                             folder);
        EXPECT_EQ(r.exitCode, 0) << folder.toStdString() << ": " << r.err;
    }
    std::ifstream in(port.toStdString(), std::ios::binary);
    std::stringstream printed;
    printed << in.rdbuf();
    // Each job rewrites the port file: the layout's last label is what stays.
    EXPECT_EQ(printed.str(), "^XA^FDVaca;2;^FS^XZ\r\n");
}
