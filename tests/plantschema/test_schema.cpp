// The plant schema: every column the control point, labels, peripherals and EcoTrace code
// read or write exists and reaches the program with the kind the session's type mapping
// gives it; sequences and the traceability code view.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "db/error.h"
#include "db/query.h"
#include "plant_fixture.h"

namespace {

using db::Kind;

// "COLUMN:kind" with kind 8, 16, 32 (integers of that width), d (double), t (text),
// dt (date-time); a trailing "?" lets the column be null in every row.
struct TableColumns {
    // Schema-qualified table or view name, spliced into the FROM clause as it stands.
    const char* table;
    // Blank-separated entries in the format above. Each name is spliced into the SELECT list, so a
    // misspelt or missing column makes the open fail.
    const char* columns;
};

// One SELECT is built per entry. Every column without "?" needs a non-empty value in at least one
// row, which is why the schema test first adds rows to tables the fixture leaves empty. The view
// V_SIGLA_IDENT_RASTREABILIDADE is checked the same way as the tables.
const TableColumns kTables[] = {
    {"VALTO.CONFIG_VALTO", "BUSCAR_SEQ_RASTREABILIDADE:8 TIPO_SEQUENCIA_ABATE:t CODIGO_PAIS_EMPRESA:t"},
    {"VALTO.CLAUSULA_IN", "CHAVE:d NUMERO:d DATA:dt CARACTER:t"},
    {"VALTO_FIS.EMPRESA", "CODIGO_EMPRESA:16 CGC:t"},
    {"VALTO_FRO.EQUIPAMENTO", "CODIGO_EQUIPAMENTO:d CARIMBO_RECEPCAO:t"},
    {"VALTO_VEN.ENTIDADE", "ID_ENTIDADE:d NOME:t CPF_CNPJ:t RG_INSCRICAO:t"},
    {"VALTO_VEN.LAYOUT_EXP",
     "ID_LAYOUT_EXP:d DESCRICAO:t SQL:t LAYOUT_ETIQUETA:t LAYOUT_ETIQUETA_300dpi:t LAYOUT_ETIQUETA_600dpi:t? "
     "NOVO_LAYOUT:8 ATIVO:8 DATA_UTILIZACAO:dt?"},
    {"VALTO_VEN.LAYOUT_EXP_REGISTRO", "ID_LAYOUT_EXP_REGISTRO:d ID_LAYOUT_EXP:d ORDEM:16"},
    {"VALTO_VEN.LAYOUT_EXP_CAMPO",
     "ID_LAYOUT_EXP_CAMPO:d ID_LAYOUT_EXP_REGISTRO:d ORDEM:16 TIPO:t CONTEUDO:t TAMANHO:16 FORMATO:t NOME:t"},
    {"VALTO_VEN.LAYOUT_EXP_GRF", "ID_LAYOUT_EXP:d ID_PACOTE_GRF:d"},
    {"VALTO_PCP.PARAMETRO_BALANCA",
     "CODIGO_EMPRESA:16 ESTACAO:t RESOLUCAO_IMPRESSORA_ZEBRA:t TIPO_LEITOR:t ARMAZENA_BUFFER:8 BALANCA:t PORTA:t "
     "SLEEP:32 CARACTER_ESTAB:t CARACTER_ZERADA:t MASCARA_STRING_PESO:t UTILIZA_ESTABILIZACAO_BALANCA:8 "
     "UTILIZA_ESTABILIZACAO_BALANCAO:8 TAMANHO_STRING:16 NUMERO_DECIMAIS:8 INICIO_STRING:16 FIM_STRING:16 "
     "POSICOES_PESO:16 POSICOES_ESTAB:16 QUANTIDADE_VERIFICACAO_PESO:16 VARIACAO_VERIFICACAO_PESO:d "
     "BITS_SEGUNDOS:32 BITS_DADOS:8 BITS_PARADA:d PARIDADE:t CONTROLE_FLUXO:t PORTA_LEITOR:t "
     "STRING_INICIO_LEITOR:t STRING_FIM_LEITOR:t BITS_SEGUNDOS_LEITOR:32 BITS_DADOS_LEITOR:8 "
     "BITS_PARADA_LEITOR:d PARIDADE_LEITOR:t CONTROLE_FLUXO_LEITOR:t ENVIAR_FEEDBACK_LEITOR_SERIAL:8 "
     "ATIVA_LEITOR_2:8 PORTA_LEITOR_2:t TIPO_LEITOR_2:t STRING_INICIO_LEITOR_2:t? STRING_FIM_LEITOR_2:t "
     "BITS_SEGUNDOS_LEITOR_2:32 BITS_DADOS_LEITOR_2:8 BITS_PARADA_LEITOR_2:d PARIDADE_LEITOR_2:t "
     "CONTROLE_FLUXO_LEITOR_2:t ENV_FEEDBACK_LEITOR_SERIAL_2:8 PORTA_LEITOR_PH:t? TIPO_LEITOR_PH:t? "
     "BITS_SEGUNDOS_LEITOR_PH:32? BITS_DADOS_LEITOR_PH:8? BITS_PARADA_LEITOR_PH:d? PARIDADE_LEITOR_PH:t? "
     "CONTROLE_FLUXO_LEITOR_PH:t? UTILIZA_LEITOR_PH:8 STRING_INICIO_LEITOR_PH:t? STRING_FIM_LEITOR_PH:t? "
     "TAMANHO_MEDICAO_PH:16? POSICAO_INICIO_MEDICAO_PH:16? NUMERO_DECIMAIS_MEDICAO_PH:8? "
     "USA_SPOOL_IMPRESSAO_ETIQUETA:8 TERMINAL_SEM_PORTA_SERIAL:8 TERMINAL_DIF:8"},
    {"VALTO_PCP.PACOTE_GRF", "ID_PACOTE_GRF:d DESCRICAO:t"},
    {"VALTO_PCP.ARQUIVOS_GRF", "ID_ARQUIVOS_GRF:d ID_PACOTE_GRF:d NOME_ARQUIVO:t ARQUIVO:t"},
    {"VALTO_PCP.ARQUIVOS_GRF_IMPRESSAO",
     "ID_ARQUIVOS_GRF_IMPRESSAO:d ID_ARQUIVOS_GRF:d DESCRICAO_PACOTE:t NOME_ARQUIVO:t DATA_IMPRESSAO:dt "
     "USUARIO_IMPRESSAO:t ESTACAO_TRABALHO:t PORTA_IMPRESSAO:t"},
    {"VALTO_MAT.INTEGRACAO_API", "ID_INTEGRACAO_API:d NOME:t USUARIO:t SENHA:t URL:t"},
    {"VALTO_MAT.INTEGRACAO_RECURSO", "ID_INTEGRACAO_RECURSO:d ID_INTEGRACAO_API:d NOME_RECURSO:t STORED_PROCEDURE:t"},
    {"VALTO_PEC.PARAMETROS",
     "CODIGO_EMPRESA:16 UTILIZA_SEQ_ESCALA_ABATE:8 PERMITE_ALTERAR_SEQ_ABATE:8 PONTO_LEITURA_CRACHA_RASTREAB:8 "
     "METODO_IDENTIFICA_ANIMAL_ABATE:t ID_LAYOUT_ETQ_IDENTIFICA_ABATE:d MODO_DESCLASSIFICACAO_RASTREAB:8 "
     "MOTIVO_DESCLASSIFICA_CANALETA:t LIMPA_BRINCO_PRIMEIRO_PONTO:8 OBRIGA_RACA_PRIMEIRO_PONTO:8 "
     "INFORMA_GENERO_PRIMEIRO_PONTO:8 TOLERANCIA_MES:16 UTILIZA_TOLERANCIA_DESCL_IDADE:8 INFORMAR_VEICULO_PONTO1:8 "
     "EXIBIR_QUADRO_PONTO1:8 PONTO_DESCLASS_CRONOLOGIA:t NAO_ALTERA_CLASSIF_PONTO_ANT:8 "
     "IMPRIMIR_ETIQUETA_COURO_P1:8 ID_LAYOUT_ETIQUETA_COURO:d PORTA_IMPRESSAO_PONTO1_COURO:t "
     "CADASTRAR_GTA_LOTE_ABATE:8 ABATE_GENERO_NAO_NEGOCIADO:8"},
    {"VALTO_PEC.PROPRIEDADE_RURAL", "ID_PROPRIEDADE_RURAL:d DESCRICAO:t CNPJ_PROPRIEDADE:t INSCRICAO_PRODUTOR:t"},
    {"VALTO_PEC.ORDEM_COMPRA_GADO",
     "ID_ORDEM_COMPRA_GADO:d CODIGO_EMPRESA:16 DATA_ABATE:dt IMPRIMIR_ETIQUETA_COURO:8 ID_PROPRIEDADE_RURAL:d "
     "ID_ENTIDADE_PROPRIETARIO:d ID_ENTIDADE_AGENTE:d"},
    {"VALTO_PEC.ITEM_ORDEM_COMPRA_GADO", "ID_ITEM_ORDEM_COMPRA_GADO:d ID_ORDEM_COMPRA_GADO:d ID_ESPECIE_GADO:d"},
    {"VALTO_PEC.NOTA_FISCAL_PRODUTOR",
     "ID_ORDEM_COMPRA_GADO:d NUMERO_NOTA_FISCAL_PRODUTOR:t SERIE:t CHAVE_ACESSO:t"},
    {"VALTO_PEC.RECEBIMENTO_GADO", "ID_RECEBIMENTO_GADO:d ID_ORDEM_COMPRA_GADO:d EQUIPAMENTO_CODIGO:d"},
    {"VALTO_PEC.ITEM_RECEBIMENTO_GADO",
     "ID_ITEM_RECEBIMENTO_GADO:d ID_RECEBIMENTO_GADO:d ID_ESPECIE_GADO:d QUANTIDADE:32"},
    {"VALTO_PEC.LOTE_ABATE",
     "ID_LOTE_ABATE:d ID_ORDEM_COMPRA_GADO:d NUMERO_LOTE:32 DATA:dt SEQUENCIA:16 ID_DESTINO_ABATE:d RASTREADO:8"},
    {"VALTO_PEC.LOTE_ABATE_CURRAL", "ID_LOTE_ABATE:d ID_ITEM_RECEBIMENTO_GADO:d QUANTIDADE:32 CURRAL:t"},
    {"VALTO_PEC.GTA",
     "ID_GTA:d ID_RECEBIMENTO_GADO:d ID_LOTE_ABATE:d? FAIXA1_M:32 FAIXA1_F:32 FAIXA2_M:32 FAIXA2_F:32 FAIXA3_M:32 "
     "FAIXA3_F:32 FAIXA4_M:32 FAIXA4_F:32 FAIXA5_M:32 FAIXA5_F:32 DESCLASSIFICADO:8"},
    {"VALTO_PEC.DIA",
     "ID_DIA:d ID_GTA:d NUMERO_DIA:t SEXO:t DATA_NASCIMENTO:dt IDADE_MESES:16 ID_RACA:d DESCLASSIFICADO:8"},
    {"VALTO_PEC.REGISTRO_CURRAL", "ID_DIA:d SEXO:t ID_IDADE:d IDADE_MESES:16 ID_RACA:d"},
    {"VALTO_PEC.IDADE", "ID_IDADE:d CODIGO_IDADE:t DESCRICAO:t MESES_INICIO:16 MESES_FIM:16"},
    {"VALTO_PEC.RACA", "ID_RACA:d CODIGO_RACA:16 DESCRICAO:t ID_LINHA_ABATE:d"},
    {"VALTO_PEC.LINHA_ABATE", "ID_LINHA_ABATE:d PADRAO:8"},
    {"VALTO_PEC.ESPECIE_GADO", "ID_ESPECIE_GADO:d DESCRICAO:t SEXO:t ATIVO:8 ID_GENERO:d"},
    {"VALTO_PEC.GENERO_IDADE", "ID_GENERO:d ID_IDADE:d"},
    {"VALTO_PEC.TIPIFICACAO_CARCACA", "ID_TIPIFICACAO_CARCACA:d DESCRICAO:t ATIVO:8"},
    {"VALTO_PEC.QUALIDADE_CARCACA", "ID_QUALIDADE_CARCACA:d DESCRICAO:t"},
    {"VALTO_PEC.CLASSIFICACAO_PESAGEM", "CODIGO_EMPRESA:16 ID_ESPECIE_GADO:d"},
    {"VALTO_PEC.DESTINO_ABATE",
     "ID_DESTINO_ABATE:d SIGLA:t DESTINO_UTILIZA_CRONOLOGIA:8 FORMA_CLASSIFICACAO_CRONOLOGIA:t "
     "EXIGENCIA_CRONOLOGIA:8 MES_MININO_CRONOLOGIA:16 MES_MAXIMO_CRONOLOGIA:16 MOTIVO_DESCLASS_CRONOLOGIA:t"},
    {"VALTO_PEC.DESTINO_ABATE_MOTIVO", "ID_DESTINO_ABATE:d MOTIVO_DESCLASSIFICACAO:t DESCLASSIFICA:8"},
    {"VALTO_PEC.MOTIVO_DESCLASSIFICACAO", "SIGLA:t DESCRICAO:t ATIVO:8 VISIB_CALHA:8"},
    {"VALTO_PEC.V_SIGLA_IDENT_RASTREABILIDADE", "ID_DESTINO_PROCEDENCIA:d SIGLA:t IDENTIFICACAO_SIGLA:t"},
    {"VALTO_PEC.HISTORICO_ANOMALIA_GTA", "ID_GTA:d MOTIVO_DESCLASSIFICACAO:t RESULTADO_CLASSIFICACAO:t"},
    {"VALTO_PEC.HISTORICO_ANOMALIA_DIA", "ID_DIA:d MOTIVO_DESCLASSIFICACAO:t RESULTADO_CLASSIFICACAO:t"},
    {"VALTO_PEC.REGISTRO_ABATE",
     "ID_REGISTRO_ABATE:d DATA_ABATE:dt CODIGO_EMPRESA:16 CRACHA:t NUMERO_BRINCO:t ID_DIA:d ID_LOTE_ABATE:d "
     "SEQUENCIA_ABATE:32 SEXO:t ID_IDADE:d IDADE_MESES:16 ID_RACA:d RESULTADO_CLASSIFICACAO:t MANUAL:8 "
     "ID_LINHA_ABATE:d ID_ESPECIE:d ID_RECEBIMENTO_GADO:d TAG_RFID:t ID_TIPIFICACAO:d ID_QUALIDADE:d "
     "PROCEDENCIA_CALHA:d"},
    {"VALTO_PEC.HISTORICO_ANOMALIA",
     "ID_HISTORICO_ANOMALIA:d ID_REGISTRO_ABATE:d RESULTADO_CLASSIFICACAO:t MOTIVO_DESCLASSIFICACAO:t PONTO_CONTROLE:t"},
    {"VALTO_PEC.CARCACA_PESAGEM_ECOTRACE",
     "ID_CARCACA_PESAGEM:d CODIGO_BARRA:t DATA_ABATE:dt SEQUENCIAL:32 NUMERO_LOTE_ABATE:t TIPO_SELO:t PESO_VIVO:d "
     "PESO_CARCACA:d PESO_PAGADORIA:d NUMERO_LADO:8"},
};

// Maps a code with its "?" already stripped to the expected Kind. For example, "dt?" arrives as
// "dt" and gives Kind::DateTime. Any other code throws logic_error, so a typo in kTables fails the
// test instead of silently skipping the column.
Kind kindOf(const std::string& code) {
    if (code == "8") return Kind::Int8;
    if (code == "16") return Kind::Int16;
    if (code == "32") return Kind::Int32;
    if (code == "d") return Kind::Double;
    if (code == "t") return Kind::Text;
    if (code == "dt") return Kind::DateTime;
    throw std::logic_error("kind code " + code);
}

// Rows for the tables the demo day leaves empty, written as the program writes them.
void addRowsTheDemoLeavesEmpty(testsupport::Plant& plant) {
    // Shared connection for the parameterised inserts. The plain statements go through plant.exec.
    auto& c = plant.connection();
    {
        // The insert is wrapped in a BEGIN ... END block, and PROCEDENCIA_CALHA is a literal 1.
        // Some binds use a different kind from the column's listed kind. ID_DIA is bound with
        // bindInt but is listed as d, and CODIGO_EMPRESA is bound with bindDouble but listed as
        // 16. So the schema test checks that the kind read back follows the column's type mapping,
        // not the bind.
        db::Query q(c,
                    "BEGIN INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, CRACHA, "
                    "NUMERO_BRINCO, ID_DIA, ID_LOTE_ABATE, SEQUENCIA_ABATE, SEXO, ID_IDADE, IDADE_MESES, ID_RACA, "
                    "RESULTADO_CLASSIFICACAO, MANUAL, ID_LINHA_ABATE, ID_ESPECIE, ID_RECEBIMENTO_GADO, TAG_RFID, "
                    "ID_TIPIFICACAO, ID_QUALIDADE, PROCEDENCIA_CALHA) VALUES (:ID_REGISTRO_ABATE, :DATA_ABATE, "
                    ":CODIGO_EMPRESA, :CRACHA, :NUMERO_BRINCO, :ID_DIA, :ID_LOTE_ABATE, :SEQUENCIA_ABATE, :SEXO, "
                    ":ID_IDADE, :IDADE_MESES, :ID_RACA, :RESULTADO_CLASSIFICACAO, :MANUAL, :ID_LINHA_ABATE, "
                    ":ID_ESPECIE, :ID_RECEBIMENTO_GADO, :TAG_RFID, :ID_TIPIFICACAO, :ID_QUALIDADE, 1); END;");
        // DATA_ABATE 2026-03-02 with no time part and ID_DIA 9001 are the keys the date-and-DIA
        // lookup test searches for. ID_REGISTRO_ABATE 1 is the row the anomaly history below
        // points to.
        q.bindDouble("ID_REGISTRO_ABATE", 1)
            .bindDate("DATA_ABATE", db::DateTime::fromParts(2026, 3, 2))
            .bindDouble("CODIGO_EMPRESA", 1)
            .bindText("CRACHA", "0001")
            .bindText("NUMERO_BRINCO", "0105500310001000")
            .bindInt("ID_DIA", 9001)
            .bindDouble("ID_LOTE_ABATE", 1001)
            .bindDouble("SEQUENCIA_ABATE", 1)
            .bindText("SEXO", "M")
            .bindDouble("ID_IDADE", 2)
            .bindInt("IDADE_MESES", 20)
            .bindInt("ID_RACA", 1)
            .bindText("RESULTADO_CLASSIFICACAO", "EX")
            .bindInt("MANUAL", 0)
            .bindDouble("ID_LINHA_ABATE", 1)
            .bindDouble("ID_ESPECIE", 1)
            .bindDouble("ID_RECEBIMENTO_GADO", 501)
            .bindText("TAG_RFID", "982000123456789")
            .bindDouble("ID_TIPIFICACAO", 1)
            .bindDouble("ID_QUALIDADE", 3);
        q.exec();
    }
    // The key comes from the sequence, and the row points at slaughter record 1 inserted just
    // above.
    plant.exec(
        "INSERT INTO VALTO_PEC.HISTORICO_ANOMALIA (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, RESULTADO_CLASSIFICACAO, "
        "MOTIVO_DESCLASSIFICACAO, PONTO_CONTROLE) VALUES (VALTO_PEC.SQ_HISTORICO_ANOMALIA.NEXTVAL, 1, 'NE', "
        "'S#D.I.A.', 'CAL')");
    plant.exec(
        "INSERT INTO VALTO_PEC.HISTORICO_ANOMALIA_GTA (ID_HISTORICO_ANOMALIA_GTA, ID_GTA, MOTIVO_DESCLASSIFICACAO, "
        "RESULTADO_CLASSIFICACAO) VALUES (1, 801, 'QUARENTENA', 'NE')");
    // SYSDATE and TRIM(USER) are evaluated on the server, so the date-time and text columns get
    // real values without binds.
    plant.exec(
        "INSERT INTO VALTO_PCP.ARQUIVOS_GRF_IMPRESSAO (ID_ARQUIVOS_GRF_IMPRESSAO, ID_ARQUIVOS_GRF, DESCRICAO_PACOTE, "
        "NOME_ARQUIVO, DATA_IMPRESSAO, USUARIO_IMPRESSAO, ESTACAO_TRABALHO, PORTA_IMPRESSAO) VALUES "
        "(VALTO_PCP.SQ_ARQUIVOS_GRF_IMPRESSAO.NEXTVAL, 1, 'LOGOTIPOS', 'LOGO.GRF', SYSDATE, TRIM(USER), "
        "'TESTSTATION', 'LPT1')");
    // CLAUSULA_IN gets two rows that each leave different columns null. Row 10 fills NUMERO, while
    // row 99 fills DATA and CARACTER. Because one non-empty value per column is enough, the two
    // rows together cover all four columns.
    plant.exec("INSERT INTO VALTO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (10, 4)");
    {
        db::Query q(c, "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, DATA, CARACTER) VALUES (:CHAVE, :DATA, :CARACTER)");
        q.bindInt("CHAVE", 99).bindDate("DATA", db::DateTime::fromParts(2026, 3, 2, 8, 30)).bindText("CARACTER", "X");
        q.exec();
    }
    // The weights have fractions (512.5, 281.25, 280.1), so they read as doubles. NUMERO_LADO 1
    // and SEQUENCIAL 15 read back as integer kinds.
    plant.exec(
        "BEGIN INSERT INTO VALTO_PEC.CARCACA_PESAGEM_ECOTRACE(ID_CARCACA_PESAGEM, CODIGO_BARRA, DATA_ABATE, "
        "SEQUENCIAL, NUMERO_LOTE_ABATE, TIPO_SELO, PESO_VIVO, PESO_CARCACA, PESO_PAGADORIA, NUMERO_LADO) VALUES "
        "(77, '7891234567890', SYSDATE, 15, '4512-1', 'UE', 512.5, 281.25, 280.1, 1); END;");
}

// The fixture is built with true and then the empty tables are filled, so every non-optional
// column in kTables has a row to check.
TEST(PlantSchema, EveryColumnExistsAndReadsWithItsKind) {
    testsupport::Plant plant(true);
    addRowsTheDemoLeavesEmpty(plant);
    for (const auto& t : kTables) {
        SCOPED_TRACE(t.table);
        std::vector<std::string> names;
        std::vector<Kind> kinds;
        std::vector<bool> optional;
        std::istringstream in(t.columns);
        std::string entry;
        std::string select;
        while (in >> entry) {
            // Splits an entry such as "ORDEM:16" into the name "ORDEM" and the code "16".
            const auto colon = entry.find(':');
            std::string code = entry.substr(colon + 1);
            // A trailing "?" marks the column optional and is removed before the code is mapped to
            // a kind.
            optional.push_back(!code.empty() && code.back() == '?');
            if (optional.back()) code.pop_back();
            names.push_back(entry.substr(0, colon));
            kinds.push_back(kindOf(code));
            // Builds "SELECT A, B, C" column by column. The first name gets the SELECT keyword and
            // each later name a comma.
            select += (select.empty() ? "SELECT " : ", ") + names.back();
        }
        db::Query q(plant.connection(), select + " FROM " + t.table);
        // ASSERT inside the loop ends the whole test at the first table whose SELECT fails, so
        // later tables go unchecked until that one is right.
        ASSERT_NO_THROW(q.open());
        // Each column rescans the rows from the first. It stops at the first non-empty value, and
        // only that value decides the kind.
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            bool seen = false;
            for (q.first(); !q.eof() && !seen; q.next()) {
                const db::Value v = q.field(names[i]);
                // Values the Value reports as empty are skipped, so a null in an early row does
                // not count as a wrong kind.
                if (v.isEmpty()) continue;
                seen = true;
                // Kinds are compared through kindName strings, so a failure prints readable names
                // instead of enum numbers.
                EXPECT_EQ(kindName(v.kind()), std::string(kindName(kinds[i])));
            }
            // For a required column, reaching the end without a value is a failure. Otherwise a
            // column that is null everywhere would pass unchecked.
            if (!optional[i]) {
                EXPECT_TRUE(seen) << "no row holds a value to check";
            }
        }
    }
}

// Built without true, so every sequence below starts unused.
TEST(PlantSchema, SequencesCountFromOneEachOnItsOwn) {
    testsupport::Plant plant;
    // Opens a fresh query for each call, so each call advances the named sequence exactly once.
    auto next = [&](const std::string& seq) {
        db::Query q(plant.connection(), "SELECT " + seq + ".NEXTVAL SEQUENCIAL FROM DUAL");
        q.open();
        return q.field("SEQUENCIAL").toDouble();
    };
    // Each sequence must give 1 and then 2 regardless of how many other sequences were advanced
    // before it.
    for (const char* seq : {"VALTO_PEC.SQ_REGISTRO_ABATE", "VALTO_PEC.SQ_HISTORICO_ANOMALIA",
                            "VALTO_PCP.SQ_ARQUIVOS_GRF_IMPRESSAO", "VALTO_MAT.SQ_INTEGRACAO_LOG_ECOTRACE"}) {
        SCOPED_TRACE(seq);
        EXPECT_EQ(next(seq), 1);
        EXPECT_EQ(next(seq), 2);
    }
    // SQ_REGISTRO_ABATE was advanced twice at the start, and the six calls on the other sequences
    // since then do not affect it, so its third value is 3.
    EXPECT_EQ(next("VALTO_PEC.SQ_REGISTRO_ABATE"), 3);
}

TEST(PlantSchema, TraceabilityCodeViewListsActiveCodesOfADestination) {
    testsupport::Plant plant(true);
    // Concatenates the destination's rows in SIGLA order as "SIGLA=IDENTIFICACAO_SIGLA;". For
    // example, destination 1 gives "NR=NR;SB=SB;SB-EX=SB-EX;".
    auto codes = [&](int destination) {
        db::Query q(plant.connection(),
                    "SELECT SIGLA, IDENTIFICACAO_SIGLA FROM VALTO_PEC.V_SIGLA_IDENT_RASTREABILIDADE "
                    "WHERE ID_DESTINO_PROCEDENCIA = :ID ORDER BY SIGLA");
        q.bindDouble("ID", destination);
        q.open();
        std::string out;
        for (; !q.eof(); q.next()) out += q.field("SIGLA").toText() + "=" + q.field("IDENTIFICACAO_SIGLA").toText() + ";";
        return out;
    };
    EXPECT_EQ(codes(1), "NR=NR;SB=SB;SB-EX=SB-EX;");
    EXPECT_EQ(codes(2), "NR=NR;SB=SB;");  // its SB-EX row is inactive
    // A destination with no codes gives no rows, hence an empty string, and no error.
    EXPECT_EQ(codes(99), "");
}

TEST(PlantSchema, SlaughterRecordOfADiaIsFoundByDateAndDia) {
    testsupport::Plant plant(true);
    addRowsTheDemoLeavesEmpty(plant);
    // LPAD pads the sequence to three characters with zeros, so sequence 1 reads back as "001".
    db::Query q(plant.connection(),
                "SELECT ID_REGISTRO_ABATE, LPAD(SEQUENCIA_ABATE, 3, 0) SEQUENCIA FROM VALTO_PEC.REGISTRO_ABATE "
                "WHERE DATA_ABATE = :DATA_ABATE AND ID_DIA = :ID_DIA");
    q.bindDate("DATA_ABATE", db::DateTime::fromParts(2026, 3, 2)).bindDouble("ID_DIA", 9001);
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.field("SEQUENCIA").toText(), "001");
    // Only the date is rebound and the query is reopened. The record was stored for 2026-03-02 at
    // midnight, so the equality on DATA_ABATE finds nothing for the next day.
    q.bindDate("DATA_ABATE", db::DateTime::fromParts(2026, 3, 3));
    q.open();
    EXPECT_TRUE(q.eof());
}

TEST(PlantSchema, OneSlaughterRecordPerDiaAndDate) {
    // Built without true, so the only slaughter records are the ones this test inserts.
    testsupport::Plant plant;
    int id = 0;
    // The id is incremented on every call, including the failing one, so the primary key never
    // collides. Only the unique key on DIA and date can reject a row. bind takes a db::Value, so a
    // null DIA can be passed.
    auto insert = [&](const db::Value& dia, int day) {
        db::Query q(plant.connection(),
                    "INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_DIA) "
                    "VALUES (:ID, :DATA, 1, :DIA)");
        q.bindDouble("ID", ++id).bindDate("DATA", db::DateTime::fromParts(2026, 3, day)).bind("DIA", dia);
        q.exec();
    };
    insert(db::Value::real(9001), 2);
    EXPECT_NO_THROW(insert(db::Value::real(9001), 3));  // another slaughter date
    // A different DIA on the same date is also accepted.
    EXPECT_NO_THROW(insert(db::Value::real(9002), 2));
    // Animals without a DIA never collide.
    EXPECT_NO_THROW(insert(db::Value::null(), 2));
    // The same null DIA on the same date is accepted twice.
    EXPECT_NO_THROW(insert(db::Value::null(), 2));
    // Same DIA 9001 and same date as the first insert, so the unique key must refuse it.
    try {
        insert(db::Value::real(9001), 2);
        ADD_FAILURE() << "a second record of the DIA on the date was accepted";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), "ORA-00001");
        // Oracle's words; a server adds its own after them.
        const std::string oracle = "ORA-00001: unique constraint (VALTO_PEC.UK_REGISTRO_ABATE_DIA_DATA) violated";
        // Only the prefix is compared, so text a server appends after Oracle's message does not
        // fail the test.
        EXPECT_EQ(std::string(e.what()).substr(0, oracle.size()), oracle);
    }
    db::Query count(plant.connection(), "SELECT COUNT(*) N FROM VALTO_PEC.REGISTRO_ABATE");
    count.open();
    EXPECT_EQ(count.field("N").toInt32(), 5);
}

// Built without true. Every case reuses ID_REGISTRO_ABATE 1, which works only because each insert
// fails and leaves no row behind.
TEST(PlantSchema, ValuesTheColumnTypesCannotHoldAreRefused) {
    testsupport::Plant plant;
    const struct {
        const char* column;
        db::Value value;
        const char* code;
    } cases[] = {
        {"SEXO", db::Value::text("MALE"), "ORA-12899"},
        {"MANUAL", db::Value::int32(300), "ORA-01438"},
        {"SEQUENCIA_ABATE", db::Value::text("not-a-number"), "ORA-01722"},
        {"NUMERO_BRINCO", db::Value::text(std::string(5000, '9')), "ORA-12899"},
    };
    // ADD_FAILURE is non-fatal, so an accepted value is reported and the remaining cases still
    // run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Only the column under test and the required keys are filled, so the refusal can come
        // only from the value bound to :V.
        db::Query q(plant.connection(), std::string("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, "
                                                    "CODIGO_EMPRESA, ") + c.column + ") VALUES (1, SYSDATE, 1, :V)");
        q.bind("V", c.value);
        try {
            q.exec();
            ADD_FAILURE() << "accepted";
        } catch (const db::Error& e) {
            // The Oracle code is compared exactly. The full message is printed if it differs.
            EXPECT_EQ(e.code(), c.code) << e.what();
        }
    }
}

}  // namespace
