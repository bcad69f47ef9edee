// Loading the station's peripheral settings from the plant database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "db/query.h"
#include "db/trace.h"
#include "peripherals/parametrizacao_periferico.h"
#include "plant_fixture.h"

using namespace peripherals;

namespace {

// A station row; columns not given stay null.
void insereEstacao(db::Connection& c, int empresa, const std::string& estacao,
                   const std::vector<std::pair<std::string, db::Value>>& colunas) {
    std::string nomes = "CODIGO_EMPRESA, ESTACAO", valores = ":CODIGO_EMPRESA, :ESTACAO";
    for (const auto& [nome, valor] : colunas) {
        nomes += ", " + nome;
        valores += ", :" + nome;
    }
    db::Query q(c, "INSERT INTO VALTO_PCP.PARAMETRO_BALANCA (" + nomes + ") VALUES (" + valores + ")");
    q.bindInt("CODIGO_EMPRESA", empresa);
    q.bindText("ESTACAO", estacao);
    for (const auto& [nome, valor] : colunas) q.bind(nome, valor);
    q.exec();
}

db::Value T(const char* s) { return db::Value::text(s); }
db::Value I(int64_t v) { return db::Value::int64(v); }
db::Value N(double v) { return db::Value::real(v); }

}  // namespace

TEST(CarregaParametrizacaoPeriferico, StationRowFillsEveryField) {
    testsupport::Plant plant;
    auto& c = plant.connection();
    insereEstacao(c, 1, "LINHA01",
                  {{"ARMAZENA_BUFFER", I(1)},
                   {"BALANCA", T("toledo 9091")},
                   {"PORTA", T("com4")},
                   {"SLEEP", I(250)},
                   {"CARACTER_ESTAB", T("EST")},
                   {"CARACTER_ZERADA", T("Z")},
                   {"MASCARA_STRING_PESO", T("###0,00")},
                   {"UTILIZA_ESTABILIZACAO_BALANCA", I(0)},
                   {"TAMANHO_STRING", I(16)},
                   {"NUMERO_DECIMAIS", I(2)},
                   {"INICIO_STRING", I(2)},
                   {"FIM_STRING", I(13)},
                   {"POSICOES_PESO", I(4)},
                   {"POSICOES_ESTAB", I(1)},
                   {"QUANTIDADE_VERIFICACAO_PESO", I(3)},
                   {"VARIACAO_VERIFICACAO_PESO", N(3.4)},
                   {"BITS_SEGUNDOS", I(4800)},
                   {"BITS_DADOS", I(7)},
                   {"BITS_PARADA", N(2)},
                   {"PARIDADE", T("par")},
                   {"CONTROLE_FLUXO", T("hardware")},
                   {"PORTA_LEITOR", T("/dev/pts/3")},
                   {"TIPO_LEITOR", T("S")},
                   {"STRING_INICIO_LEITOR", T("\x02")},
                   {"STRING_FIM_LEITOR", T("\x03")},
                   {"BITS_SEGUNDOS_LEITOR", I(19200)},
                   {"BITS_DADOS_LEITOR", I(8)},
                   {"BITS_PARADA_LEITOR", N(1.5)},
                   {"PARIDADE_LEITOR", T("ímpar")},
                   {"CONTROLE_FLUXO_LEITOR", T("SOFTWARE")},
                   {"ENVIAR_FEEDBACK_LEITOR_SERIAL", I(1)},
                   {"ATIVA_LEITOR_2", I(1)},
                   {"PORTA_LEITOR_2", T("com5")},
                   {"TIPO_LEITOR_2", T("S")},
                   {"STRING_FIM_LEITOR_2", T("\r")},
                   {"BITS_SEGUNDOS_LEITOR_2", I(9600)},
                   {"BITS_DADOS_LEITOR_2", I(8)},
                   {"BITS_PARADA_LEITOR_2", N(1)},
                   {"PARIDADE_LEITOR_2", T("MARCA")},
                   {"CONTROLE_FLUXO_LEITOR_2", T("XON")},
                   {"ENV_FEEDBACK_LEITOR_SERIAL_2", I(1)},
                   {"PORTA_LEITOR_PH", T("com6")},
                   {"TIPO_LEITOR_PH", T("S")},
                   {"BITS_SEGUNDOS_LEITOR_PH", I(2400)},
                   {"BITS_DADOS_LEITOR_PH", I(8)},
                   {"BITS_PARADA_LEITOR_PH", N(1)},
                   {"PARIDADE_LEITOR_PH", T("NENHUM")},
                   {"CONTROLE_FLUXO_LEITOR_PH", T("NENHUM")},
                   {"UTILIZA_LEITOR_PH", I(1)},
                   {"STRING_INICIO_LEITOR_PH", T("[")},
                   {"STRING_FIM_LEITOR_PH", T("]")},
                   {"TAMANHO_MEDICAO_PH", I(5)},
                   {"POSICAO_INICIO_MEDICAO_PH", I(2)},
                   {"NUMERO_DECIMAIS_MEDICAO_PH", I(2)},
                   {"USA_SPOOL_IMPRESSAO_ETIQUETA", I(1)},
                   {"TERMINAL_SEM_PORTA_SERIAL", I(0)},
                   {"TERMINAL_DIF", I(1)}});

    const auto p = CarregaParametrizacaoPeriferico(c, 1, "LINHA01");
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_TRUE(p.ArmazenaBuffer);
    EXPECT_EQ(p.Balanca, "TOLEDO 9091");
    EXPECT_EQ(p.PortaComunicacao, "COM4");
    EXPECT_EQ(p.TempoEspera, 250);
    EXPECT_EQ(p.CaracterEstab, "E");
    EXPECT_EQ(p.CaracterOsc, "Z");
    EXPECT_EQ(p.MascaraStringPeso, "###0,00");
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 0);  // null in a row reads as 0
    EXPECT_EQ(p.TamanhoString, 16);
    EXPECT_EQ(p.NumeroDecimais, 2);
    EXPECT_EQ(p.CaracterInicio, 2);
    EXPECT_EQ(p.CaracterFim, 13);
    EXPECT_EQ(p.PosicoesInicioPeso, 4);
    EXPECT_EQ(p.PosicoesInicioEstab, 1);
    EXPECT_EQ(p.QuantidadeVerificacaoPeso, 3);
    EXPECT_EQ(p.VariacaoVerificacaoPeso, 3.0);
    EXPECT_EQ(p.BitsSegundos, 4800);
    EXPECT_EQ(p.BitsDados, 7);
    EXPECT_EQ(p.BitsParada, 2.0);
    EXPECT_EQ(p.Paridade, TParidadePeriferico::ppPar);
    EXPECT_EQ(p.ControleFluxo, TControleFluxo::cfHardware);

    EXPECT_EQ(p.PortaComunicacaoLeitor, "/DEV/PTS/3");
    EXPECT_EQ(p.TipoLeitor, "S");
    EXPECT_EQ(p.StringInicioLeitor, "\x02");
    EXPECT_EQ(p.StringFimLeitor, "\x03");
    EXPECT_EQ(p.BitsSegundosLeitor, 19200);
    EXPECT_EQ(p.BitsDadosLeitor, 8);
    EXPECT_EQ(p.BitsParadaLeitor, 1.5);
    EXPECT_EQ(p.ParidadeLeitor, TParidadePeriferico::ppImpar);
    EXPECT_EQ(p.ControleFluxoLeitor, TControleFluxo::cfSoftware);
    EXPECT_EQ(p.EnviarFeedBackLeitorSerial, 1);

    EXPECT_EQ(p.AtivaLeitor2, 1);
    EXPECT_EQ(p.PortaComunicacaoLeitor2, "COM5");
    EXPECT_EQ(p.TipoLeitor2, "S");
    EXPECT_EQ(p.StringInicioLeitor2, "");
    EXPECT_EQ(p.StringFimLeitor2, "\r");
    EXPECT_EQ(p.BitsSegundosLeitor2, 9600);
    EXPECT_EQ(p.BitsDadosLeitor2, 8);
    EXPECT_EQ(p.BitsParadaLeitor2, 1.0);
    EXPECT_EQ(p.ParidadeLeitor2, TParidadePeriferico::ppMarca);
    EXPECT_EQ(p.ControleFluxoLeitor2, TControleFluxo::cfNenhum);
    EXPECT_EQ(p.EnviarFeedBackLeitorSerial2, 1);

    EXPECT_EQ(p.PortaComunicacaoLeitorPH, "COM6");
    EXPECT_EQ(p.TipoLeitorPH, "S");
    EXPECT_EQ(p.BitsSegundosLeitorPH, 2400);
    EXPECT_EQ(p.BitsDadosLeitorPH, 8);
    EXPECT_EQ(p.BitsParadaLeitorPH, 1.0);
    EXPECT_EQ(p.ParidadeLeitorPH, TParidadePeriferico::ppNenhum);
    EXPECT_EQ(p.ControleFluxoLeitorPH, TControleFluxo::cfNenhum);
    EXPECT_EQ(p.TerminalPossuiLeitorPH, 1);
    EXPECT_EQ(p.StringInicioLeitorPH, "[");
    EXPECT_EQ(p.StringFimLeitorPH, "]");
    EXPECT_EQ(p.TamanhoMedicaoPH, 5);
    EXPECT_EQ(p.PosicaoInicioMedicaoPH, 2);
    EXPECT_EQ(p.NumeroDecimaisMedicaoPH, 2);

    EXPECT_TRUE(p.UsaSpoolImpressaoEtiqueta);
    EXPECT_EQ(p.TerminalSemPortaSerial, 0);
    EXPECT_EQ(p.terminalDIF, 1);
}

TEST(CarregaParametrizacaoPeriferico, RowOfAnotherCompanyOrStationIsNotTheStations) {
    testsupport::Plant plant;
    auto& c = plant.connection();
    insereEstacao(c, 2, "LINHA01", {{"PORTA_LEITOR", T("COM3")}, {"TERMINAL_SEM_PORTA_SERIAL", I(1)}});
    insereEstacao(c, 1, "LINHA02", {{"PORTA_LEITOR", T("COM3")}});
    insereEstacao(c, 1, "O'NEIL", {{"PORTA_LEITOR", T("COM9")}});

    for (const auto& [empresa, estacao] : {std::pair{1, "LINHA01"}, {2, "LINHA02"}, {1, "linha02"}, {1, "O'NEIL' OR '1'='1"}}) {
        SCOPED_TRACE(estacao);
        const auto p = CarregaParametrizacaoPeriferico(c, empresa, estacao);
        EXPECT_FALSE(p.Parametrizado);
        EXPECT_TRUE(p.PortaComunicacaoLeitor.isEmpty());
        EXPECT_EQ(p.TerminalSemPortaSerial, 0);
        EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
        EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
        EXPECT_EQ(p.ParidadeLeitor, TParidadePeriferico::ppNenhum);
        EXPECT_EQ(p.ControleFluxoLeitor, TControleFluxo::cfNenhum);
    }
    // A station name with a quote is bound, not spliced into the statement.
    EXPECT_EQ(CarregaParametrizacaoPeriferico(c, 1, "O'NEIL").PortaComunicacaoLeitor, "COM9");
    // A row with nulls only: the parity of every device becomes space, flow control none.
    const auto p = CarregaParametrizacaoPeriferico(c, 1, "LINHA02");
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.ParidadeLeitor, TParidadePeriferico::ppEspaco);
    EXPECT_EQ(p.ControleFluxoLeitor, TControleFluxo::cfNenhum);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);
}

TEST(CarregaParametrizacaoPeriferico, OneStatementWithTheStationAndCompanyBound) {
    testsupport::Plant plant;
    db::StatementTrace trace;
    plant.connection().setTrace(&trace);
    CarregaParametrizacaoPeriferico(plant.connection(), 1, "LINHA01");
    plant.connection().setTrace(nullptr);
    ASSERT_EQ(trace.entries().size(), 1u);
    EXPECT_NE(trace.entries()[0].text.find("VALTO_PCP.PARAMETRO_BALANCA"), std::string::npos);
    std::vector<std::string> names;
    for (std::string n : trace.entries()[0].parameterNames) {
        for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CODIGOEMPRESA", "NOMEESTACAO"}));
}
