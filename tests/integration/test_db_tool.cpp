// The plant IT tool, run as a program against the plant and the local service.
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "db/query.h"
#include "ecotrace_fixture.h"
#include "ecotrace_tool.h"

using fakeecotrace::Behaviour;
using testsupport::EcoTraceTest;
using testsupport::tool;
using testsupport::ToolRun;

class ToolTest : public EcoTraceTest {
protected:
    void SetUp() override {
        EcoTraceTest::SetUp();
        connFile = plant->dir().file("plant.conn");
        std::ofstream(connFile, std::ios::binary) << plant->credentials().connectionText();
        addCorrelationData();
        if (conn().inTransaction()) conn().commit();
    }
    std::string connFile;
};

TEST_F(ToolTest, TokenSaysWhetherItSucceededWithoutShowingIt) {
    ToolRun ok = tool({"--connection", connFile, "token"});
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_EQ(ok.output, "Token obtido com sucesso.\n");
    ASSERT_EQ(service->issuedTokens().size(), 1u);

    service->always("/Ecotrace/Autenticacao",
                    Behaviour::answer(401, std::string("{\"error\":\"senha ") + kSenha + " recusada\"}"));
    ToolRun refused = tool({"--connection", connFile, "token"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "Falha ao obter o token: senha ******** recusada\n");

    EXPECT_EQ(tool({"--connection", connFile, "tokens"}).status, 2);
    EXPECT_EQ(tool({"token"}).status, 2);
    ToolRun missing = tool({"--connection", plant->dir().file("nada.conn"), "token"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("nada.conn"), std::string::npos);
}

TEST_F(ToolTest, JsonPrintsTheMapPayloadOfTheFirstRecordOrAll) {
    const std::string sql =
        "SELECT ID_REGISTRO_ABATE nr_sequencial_final, SEQUENCIA_ABATE nr_sequencial, DATA_ABATE data_abate "
        "FROM VALTO_PEC.REGISTRO_ABATE ORDER BY SEQUENCIA_ABATE";
    ToolRun one = tool({"--connection", connFile, "json", "--map", "MapaCorrelacionamentoAbate", "--sql", sql});
    EXPECT_EQ(one.status, 0) << one.output;
    EXPECT_EQ(one.output,
              "{\"v_dt_abate\":\"2024-10-10\",\"v_forn_cpf_cnpj\":\"\",\"v_forn_ie\":\"\",\"v_forn_nfes\":\"\","
              "\"v_nr_lote_abate\":\"\",\"v_nr_sequencial\":1,\"v_nr_sequencial_final\":5000,\"v_nr_escala_abate\":0}\n");
    ToolRun all = tool({"--connection", connFile, "json", "--map", "mapacorrelacionamentoabate", "--sql", sql, "--list"});
    EXPECT_EQ(all.status, 0) << all.output;
    EXPECT_EQ(all.output.rfind("[{\"v_dt_abate\":\"2024-10-10\"", 0), 0u) << all.output;
    EXPECT_NE(all.output.find("},{\"v_dt_abate\""), std::string::npos);
    ToolRun badMap = tool({"--connection", connFile, "json", "--map", "MapaX", "--sql", sql});
    EXPECT_EQ(badMap.status, 2);
    EXPECT_NE(badMap.output.find("MapaCodigoBarras"), std::string::npos);
}

TEST_F(ToolTest, CorrelateReportsTheOutcome) {
    ToolRun ok = tool({"--connection", connFile, "correlate", "--lote", "900", "--registro", "5001"});
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_EQ(ok.output, "Correlacionamento enviado.\n");
    ASSERT_EQ(service->requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").size(), 1u);
    EXPECT_EQ(logs().size(), 1u);

    service->stop();
    ToolRun down = tool({"--connection", connFile, "correlate", "--lote", "900", "--registro", "5001"});
    EXPECT_EQ(down.status, 1);
    EXPECT_EQ(down.output,
              "Falha na Integração Ecotrace - Correlacionamento: Autenticação falhou: Socket Error - Servidor não "
              "Localizado\n");
    EXPECT_EQ(logs().size(), 4u);
    EXPECT_EQ(tool({"--connection", connFile, "correlate", "--lote", "x", "--registro", "5001"}).status, 2);
}

// A lot or record the plant does not have is the caller's mistake: nothing reaches the
// service, nothing is logged.
TEST_F(ToolTest, CorrelateOfALotOrRecordThatDoesNotExistSendsNothing) {
    const struct {
        const char* lote;
        const char* registro;
        const char* says;
    } cases[] = {
        {"999999", "5001", "o lote de abate 999999 não existe; nada foi enviado."},
        {"900", "999999", "o registro de abate 999999 não existe no lote 900; nada foi enviado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ToolRun r = tool({"--connection", connFile, "correlate", "--lote", c.lote, "--registro", c.registro});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    EXPECT_TRUE(service->requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").empty());
    EXPECT_EQ(logs().size(), 0u);
}

// The correlations logged as executed whose record the plant no longer has, for the plant
// to correct with the service's operators; a failed call is no correlation.
TEST_F(ToolTest, ReconcileListsTheCorrelationsWithoutTheirRecord) {
    ASSERT_EQ(tool({"--connection", connFile, "correlate", "--lote", "900", "--registro", "5001"}).status, 0);
    ToolRun none = tool({"--connection", connFile, "reconcile"});
    EXPECT_EQ(none.status, 0) << none.output;
    EXPECT_EQ(none.output, "Nenhum correlacionamento enviado sem registro de abate.\n");

    service->always("/Ecotrace/EnviaCorrelacionamentoAbate", Behaviour::answer(500, "{\"error\":\"fora do ar\"}"));
    EXPECT_EQ(tool({"--connection", connFile, "correlate", "--lote", "900", "--registro", "5000"}).status, 1);
    exec("DELETE FROM VALTO_PEC.REGISTRO_ABATE");  // both records gone: only 5001 was received
    if (conn().inTransaction()) conn().commit();

    ToolRun one = tool({"--connection", connFile, "reconcile"});
    EXPECT_EQ(one.status, 1) << one.output;
    db::Query executada(conn(), "SELECT ID_INTEGRACAO_LOG_ECOTRACE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE "
                                "WHERE SITUACAO = 'Executada'");
    executada.open();
    const int64_t idLog = executada.field(0).toInt64();
    executada.close();
    EXPECT_NE(one.output.find("1 correlacionamento(s) enviado(s) ao EcoTrace sem registro de abate na planta:\nlog " +
                              std::to_string(idLog) + " | "),
              std::string::npos)
        << one.output;
    EXPECT_NE(one.output.find(" | Lote 4512-3 | Sequência 15 | Abate 10/10/2024 | "), std::string::npos) << one.output;

    const std::string hoje = db::DateTime::now().toIso().substr(0, 10);
    ToolRun json = tool({"--connection", connFile, "reconcile", "--date", hoje, "--json"});
    EXPECT_EQ(json.status, 1) << json.output;
    const auto lista = nlohmann::json::parse(json.output);
    ASSERT_EQ(lista.size(), 1u) << json.output;
    EXPECT_EQ(lista[0].at("id_log"), idLog);
    EXPECT_EQ(lista[0].at("lote"), "4512-3");
    EXPECT_EQ(lista[0].at("sequencial"), 15);
    EXPECT_EQ(lista[0].at("data_abate"), "2024-10-10");
    EXPECT_EQ(lista[0].at("identificador"), "Lote 4512-3 - Sequêncial 15");

    ToolRun otherDay = tool({"--connection", connFile, "reconcile", "--date", "2001-01-01", "--json"});
    EXPECT_EQ(otherDay.status, 0) << otherDay.output;
    EXPECT_EQ(otherDay.output, "[]\n");
    EXPECT_EQ(tool({"--connection", connFile, "reconcile", "--date", "17/12/2026"}).status, 2);
}

// The connection file names its plant relative to its own folder, whatever folder the tool
// is run from.
TEST_F(ToolTest, RelativeServerNameIsTheConnectionFilesNeighbour) {
    // A plant on a server is named by its URL: only a plant file has a folder.
    if (!testsupport::onPlantServer()) {
        const std::filesystem::path plantFile(plant->credentials().file);
        std::filesystem::create_directories(plantFile.parent_path() / "conf");
        const std::string relConn = (plantFile.parent_path() / "conf" / "relative.conn").string();
        std::string text = plant->credentials().connectionText();
        text.replace(text.find(plantFile.string()), plantFile.string().size(), "../" + plantFile.filename().string());
        std::ofstream(relConn, std::ios::binary) << text;
        for (const std::string& folder : {std::string("/"), (plantFile.parent_path() / "conf").string()}) {
            const ToolRun r = tool({"--connection", relConn, "token"}, folder);
            EXPECT_EQ(r.status, 0) << folder << ": " << r.output;
            EXPECT_EQ(r.output, "Token obtido com sucesso.\n") << folder;
        }
    }
    // An empty connection file says so, instead of looking for a plant without a name.
    const std::string empty = plant->dir().file("vazio.conn");
    std::ofstream(empty, std::ios::binary) << "";
    const ToolRun e = tool({"--connection", empty, "token"});
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.output.find("está vazio"), std::string::npos) << e.output;
}
