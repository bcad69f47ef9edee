// The demo slaughter day. Company 1 slaughters three lots in schedule order (10, 20 and 15
// heads): an export lot with ear-tagged animals, a second export lot whose order asks for hide
// labels, and a domestic lot of untraced cattle. Company 2 has one small lot and no control
// point parameters. Head counts, transport document bands, reception categories, DIA ages and
// the age classes allowed per gender agree with each other, so that a station can register
// every animal of the day.
// For each disqualification rule at least one animal of the export lots triggers it: DIAs
// whose documents carry pre-slaughter motives (lot 2: the 5th and the 16th documents), an
// animal whose pen record gives another sex than its DIA (lot 1: the 3rd), animals whose age
// class starts beyond the export destination's chronology limit of 30 months (lot 1: the 9th
// and 10th, over 36 months), and any ear tag number without a DIA, such as 0105503109999990.
#include "plant/demo.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/query.h"
#include "db/value.h"

namespace plant {
namespace {

using db::DateTime;
using db::Value;

// Shorthand builders for the db::Value kinds used in the rows below: text, 64-bit integer, real,
// date-time and SQL NULL. Each one wraps the matching Value factory, so a row reads as one list
// literal in column order.
Value T(const std::string& s) { return Value::text(s); }
Value I(int64_t v) { return Value::int64(v); }
Value N(double v) { return Value::real(v); }
Value D(DateTime d) { return Value::dateTime(d); }
Value Null() { return Value::null(); }

// One prepared INSERT for a table, executed once per row.
class Inserter {
public:
    // columns_ must stay declared before q_. Members are built in declaration order, so q_ reads
    // the moved-in columns_ here; the constructor's own parameter is empty by then. The statement
    // is prepared once, and every row() call reuses it.
    Inserter(db::Connection& c, const std::string& table, std::vector<std::string> columns)
        : columns_(std::move(columns)), q_(c, sqlFor(table, columns_)) {}

    // Binds every value to the placeholder of the same position, then runs the insert. The value
    // list must match the column list one for one and in the same order.
    void row(const std::vector<Value>& values) {
        // Checked before anything is bound, so a short or long row throws std::logic_error and
        // nothing is executed for it. Inside addDemoDay this stops the run before tx.commit() is
        // reached.
        if (values.size() != columns_.size())
            throw std::logic_error("demo row with " + std::to_string(values.size()) + " values for " +
                                   std::to_string(columns_.size()) + " columns");
        // Placeholder names are 1-based and must match sqlFor: value 0 binds P1, value 1 binds P2.
        // Every parameter is rebound on each call, so no value from an earlier row carries over.
        for (size_t i = 0; i < values.size(); ++i) q_.bind("P" + std::to_string(i + 1), values[i]);
        q_.exec();
    }

private:
    // Builds the column list and the matching named parameters in one pass. For table X with
    // columns {A, B} the result is "INSERT INTO X (A, B) VALUES (:P1, :P2)". An empty column list
    // gives "INSERT INTO X () VALUES ()".
    static std::string sqlFor(const std::string& table, const std::vector<std::string>& columns) {
        std::string names, params;
        for (size_t i = 0; i < columns.size(); ++i) {
            // Separators go in front of every entry except the first, so neither list gets a
            // trailing comma.
            if (i) {
                names += ", ";
                params += ", ";
            }
            names += columns[i];
            params += ":P" + std::to_string(i + 1);
        }
        return "INSERT INTO " + table + " (" + names + ") VALUES (" + params + ")";
    }

    // Kept only for the count check in row(). The SQL text is fixed when q_ is built.
    std::vector<std::string> columns_;
    db::Query q_;
};

// A 16-character DIA number: "0" + the 15-digit animal number (country 105, state 50, a
// nine-digit serial, a check digit). Characters 10 to 15 are the serial's last six digits.
std::string diaNumber(int serial) {
    // 32 bytes is more than the 16 characters plus terminator that the format produces for the
    // serials used here.
    char buf[32];
    // For serial 1007 the nine-digit part is 310001007 and the last digit is 1007 % 10 = 7, so the
    // result is "0105503100010077". The serial is added to 310000000, so it must stay below
    // 690000000 to keep that part at nine digits.
    std::snprintf(buf, sizeof buf, "010550%09d%d", 310000000 + serial, serial % 10);
    return buf;
}

// Each column alias (SEQUENCIA_ABATE, LOTE, DESTINO, NUMERO_BRINCO, SEXO, RESULTADO_CLASSIFICACAO,
// DATA_ABATE, CRACHA) is the name of a <<...>> placeholder in the label templates below. Renaming
// one on either side leaves that placeholder unfilled. LOTE joins the order id and the lot
// sequence, for example 4512-1.
const char* const kIdentificationSql =
    "SELECT R.SEQUENCIA_ABATE, R.NUMERO_BRINCO, R.CRACHA, TO_CHAR(R.DATA_ABATE, 'DD/MM/YYYY') DATA_ABATE,\n"
    "       L.ID_ORDEM_COMPRA_GADO || '-' || L.SEQUENCIA LOTE, R.SEXO, R.RESULTADO_CLASSIFICACAO,\n"
    "       D.SIGLA DESTINO\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE R, VALTO_PEC.LOTE_ABATE L, VALTO_PEC.DESTINO_ABATE D\n"
    " WHERE L.ID_LOTE_ABATE = R.ID_LOTE_ABATE\n"
    "   AND D.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE\n"
    "   AND R.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE";

// Identification label template at 203 dpi. Each <<NAME>> is replaced by the column of the same
// name from kIdentificationSql, and the badge value CRACHA is printed as a barcode.
const char* const kIdentificationZpl203 =
    "^XA^CI28\n"
    "^FO40,30^A0N,35,35^FDFRIGORIFICO VALTO^FS\n"
    "^FO40,80^A0N,60,60^FDSEQ <<SEQUENCIA_ABATE>>^FS\n"
    "^FO40,160^A0N,30,30^FDLOTE <<LOTE>> - <<DESTINO>>^FS\n"
    "^FO40,200^A0N,30,30^FDBRINCO <<NUMERO_BRINCO>>^FS\n"
    "^FO40,240^A0N,30,30^FDSEXO <<SEXO>>  CLASSIF. <<RESULTADO_CLASSIFICACAO>>  <<DATA_ABATE>>^FS\n"
    "^FO40,290^BY2^BCN,80,Y,N,N^FD<<CRACHA>>^FS\n"
    "^XZ";

// Same fields and order as the 203 dpi template, with positions, font sizes and barcode size
// scaled up for a 300 dpi printer. It is stored in the separate 300 dpi layout column.
const char* const kIdentificationZpl300 =
    "^XA^CI28\n"
    "^FO60,45^A0N,52,52^FDFRIGORIFICO VALTO^FS\n"
    "^FO60,120^A0N,90,90^FDSEQ <<SEQUENCIA_ABATE>>^FS\n"
    "^FO60,240^A0N,45,45^FDLOTE <<LOTE>> - <<DESTINO>>^FS\n"
    "^FO60,300^A0N,45,45^FDBRINCO <<NUMERO_BRINCO>>^FS\n"
    "^FO60,360^A0N,45,45^FDSEXO <<SEXO>>  CLASSIF. <<RESULTADO_CLASSIFICACAO>>  <<DATA_ABATE>>^FS\n"
    "^FO60,435^BY3^BCN,120,Y,N,N^FD<<CRACHA>>^FS\n"
    "^XZ";

// Returns the raw DATA_ABATE rather than formatted text. For the hide label, the field rows of
// layout 2 format it as DD/MM/YYYY, and those field rows reference these four column names.
const char* const kHideSql =
    "SELECT R.SEQUENCIA_ABATE, R.DATA_ABATE, R.NUMERO_BRINCO, L.NUMERO_LOTE\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE R, VALTO_PEC.LOTE_ABATE L\n"
    " WHERE L.ID_LOTE_ABATE = R.ID_LOTE_ABATE\n"
    "   AND R.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE";

// A small printer graphic: 2 bytes per row, 8 rows.
std::string grf(const std::string& name, const std::string& rows) {
    // Wraps the data in a download-graphic command whose header declares 16 bytes in total at 2
    // bytes per row. Each rows string passed in must therefore be 32 hex characters.
    return "~DGR:" + name + ",16,2,\n" + rows + "\n";
}

}  // namespace

// Every row below uses fixed ids, and later rows reference earlier ones by those ids (orders,
// receptions, lots, transport documents, DIAs). An id must therefore change together with every
// row that refers to it.
void addDemoDay(db::Connection& c, const DemoOptions& o) {
    // All dates below are derived from this one value, so the whole demo day moves when
    // options.day changes.
    const DateTime day = o.day.date();
    const DateTime yesterday(day.days - 1);
    // Adds the time of day as a fraction of a day: 15:30 is 930 minutes, 930 / 1440 ≈ 0.646 days
    // after midnight of d.
    auto at = [](DateTime d, int hour, int minute) { return DateTime(d.days + (hour * 60 + minute) / 1440.0); };
    // Steps back whole calendar months. With day = 31 March and months = 26, m becomes 3 - 26 =
    // -23, then -11 and 1 after two wraps, so the result is 28 January two years earlier.
    auto monthsAgo = [&](int months) {
        const auto p = day.parts();
        int y = p.year, m = p.month - months;
        while (m <= 0) {
            m += 12;
            --y;
        }
        // Days after the 28th are clamped to 28, so the target month always has that day.
        return DateTime::fromParts(y, m, p.day > 28 ? 28 : p.day);
    };

    // Every insert runs inside this transaction. tx.commit() at the end is reached only if every
    // row succeeded; an exception from any Inserter skips it.
    db::Transaction tx(c);

    // ---- installation, companies, partners
    Inserter(c, "VALTO.CONFIG_VALTO",
             {"BUSCAR_SEQ_RASTREABILIDADE", "TIPO_SEQUENCIA_ABATE", "CODIGO_PAIS_EMPRESA", "NOME_INSTALACAO"})
        .row({I(0), T("E"), T("1058"), T("FRIGORÍFICO VALTO - UNIDADE CAMPO GRANDE")});
    {
        // Companies 1 and 2 are the CODIGO_EMPRESA values used later by orders, receptions,
        // weighing classes, parameters and the station rows.
        Inserter e(c, "VALTO_FIS.EMPRESA",
                   {"CODIGO_EMPRESA", "RAZAO_SOCIAL", "NOME_FANTASIA", "CGC", "INSCRICAO_ESTADUAL", "CIDADE", "UF"});
        e.row({I(1), T("FRIGORÍFICO VALTO LTDA"), T("VALTO CAMPO GRANDE"), T("12.345.678/0001-95"),
               T("28.345.678-9"), T("CAMPO GRANDE"), T("MS")});
        e.row({I(2), T("FRIGORÍFICO VALTO LTDA - FILIAL"), T("VALTO RONDONÓPOLIS"), T("12.345.678/0002-76"),
               T("13.456.789-0"), T("RONDONÓPOLIS"), T("MT")});
    }
    {
        // Entities 10 to 13 act as owners, agents and ranchers. Entity 12 appears as the agent of
        // every company 1 order and owns the small farm 22.
        Inserter e(c, "VALTO_VEN.ENTIDADE",
                   {"ID_ENTIDADE", "NOME", "CPF_CNPJ", "RG_INSCRICAO", "ENDERECO", "CIDADE", "UF", "CEP", "E_MAIL"});
        e.row({I(10), T("JOSÉ CARLOS PEREIRA"), T("123.456.789-09"), T("001234567"), T("RUA DAS PALMEIRAS, 120"),
               T("CAMPO GRANDE"), T("MS"), T("79002-000"), T("jose.pereira@example.com")});
        e.row({I(11), T("AGROPECUÁRIA BOA VISTA LTDA"), T("23.456.789/0001-10"), T("28.111.222-3"),
               T("RODOVIA MS-156, KM 12"), T("DOURADOS"), T("MS"), T("79800-000"), T("contato@example.com")});
        e.row({I(12), T("MARCOS ANTÔNIO LIMA"), T("987.654.321-00"), T("009876543"), T("AV. AFONSO PENA, 900"),
               T("CAMPO GRANDE"), T("MS"), T("79002-070"), Null()});
        e.row({I(13), T("FAZENDAS REUNIDAS SÃO JOÃO S/A"), T("34.567.890/0001-21"), T("13.222.333-4"),
               T("RODOVIA BR-163, KM 110"), T("RONDONÓPOLIS"), T("MT"), T("78700-000"), Null()});
    }
    {
        // Each rural property points to its owner entity. Farm 22 has no CNPJ, CAR, INCRA or NIRF,
        // unlike the others.
        Inserter p(c, "VALTO_PEC.PROPRIEDADE_RURAL",
                   {"ID_PROPRIEDADE_RURAL", "DESCRICAO", "ID_ENTIDADE", "CNPJ_PROPRIEDADE", "INSCRICAO_PRODUTOR",
                    "ENDERECO", "CIDADE", "UF", "CEP", "NUMERO_CAR", "INCRA", "NIRF"});
        p.row({I(20), T("FAZENDA SANTA RITA"), I(10), Null(), T("28.900.100-1"), T("ESTRADA DO TIMBÓ, KM 30"),
               T("CAMPO GRANDE"), T("MS"), T("79100-000"), T("MS-5002704-A1B2C3D4E5F6"), T("950.123.456.789-0"),
               T("1.234.567-8")});
        p.row({I(21), T("FAZENDA BOA VISTA"), I(11), T("23.456.789/0002-00"), T("28.900.200-2"),
               T("RODOVIA MS-156, KM 12"), T("DOURADOS"), T("MS"), T("79800-000"), T("MS-5003702-B2C3D4E5F6A1"),
               T("950.222.333.444-1"), T("2.345.678-9")});
        p.row({I(22), T("SÍTIO TRÊS IRMÃOS"), I(12), Null(), T("28.900.300-3"), T("ESTRADA VICINAL 4"),
               T("AQUIDAUANA"), T("MS"), T("79200-000"), Null(), Null(), Null()});
        p.row({I(23), T("FAZENDA SÃO JOÃO"), I(13), T("34.567.890/0003-93"), T("13.900.400-4"),
               T("RODOVIA BR-163, KM 110"), T("RONDONÓPOLIS"), T("MT"), T("78700-000"),
               T("MT-5107602-C3D4E5F6A1B2"), Null(), Null()});
    }
    {
        // Equipment codes 101 to 103 are the vehicles named by EQUIPAMENTO_CODIGO in the
        // receptions. Vehicle 101 carries two receptions and vehicle 103 carries two others.
        Inserter e(c, "VALTO_FRO.EQUIPAMENTO", {"CODIGO_EQUIPAMENTO", "DESCRICAO", "PLACA", "CARIMBO_RECEPCAO", "ATIVO"});
        e.row({I(101), T("CAMINHÃO BOIADEIRO TRUCK"), T("ABC1D23"), T("1023"), I(1)});
        e.row({I(102), T("CARRETA BOIADEIRA"), T("BRA2E19"), T("2045"), I(1)});
        e.row({I(103), T("CAMINHÃO BOIADEIRO TOCO"), T("QWE3R45"), T("3077"), I(1)});
    }

    // ---- lookups
    {
        // Age classes in months: 0-12, 13-24, 25-36 and 37 up to 999. An animal of 26 months falls
        // in class 3, and one of 40 months in class 4.
        Inserter i(c, "VALTO_PEC.IDADE", {"ID_IDADE", "CODIGO_IDADE", "DESCRICAO", "MESES_INICIO", "MESES_FIM"});
        i.row({I(1), T("1"), T("ATÉ 12 MESES"), I(0), I(12)});
        i.row({I(2), T("2"), T("13 A 24 MESES"), I(13), I(24)});
        i.row({I(3), T("3"), T("25 A 36 MESES"), I(25), I(36)});
        i.row({I(4), T("4"), T("ACIMA DE 36 MESES"), I(37), I(999)});
    }
    {
        // Exactly one slaughter line is marked PADRAO = 1.
        Inserter l(c, "VALTO_PEC.LINHA_ABATE", {"ID_LINHA_ABATE", "DESCRICAO", "PADRAO"});
        l.row({I(1), T("LINHA A - ZEBUÍNOS"), I(1)});
        l.row({I(2), T("LINHA B - EUROPEUS"), I(0)});
        Inserter r(c, "VALTO_PEC.RACA", {"ID_RACA", "CODIGO_RACA", "DESCRICAO", "ID_LINHA_ABATE"});
        r.row({I(1), I(1), T("NELORE"), I(1)});
        r.row({I(2), I(2), T("ANGUS"), I(2)});
        // The crossbreed row has no slaughter line, so animals of breed 3 (the 5th DIA of lot 1)
        // are not tied to either line.
        r.row({I(3), I(3), T("CRUZAMENTO INDUSTRIAL"), Null()});
        r.row({I(4), I(4), T("BRANGUS"), I(2)});
        r.row({I(5), I(5), T("GUZERÁ"), I(1)});
    }
    {
        // Genders and their groups: young animals (classes 1-2) are NOVILHO/NOVILHA, adults
        // BOI (2-4) and VACA (3-4); TOURO allows every class but has no weighing class.
        Inserter g(c, "VALTO_PEC.ESPECIE_GADO", {"ID_ESPECIE_GADO", "DESCRICAO", "SEXO", "ATIVO", "ID_GENERO"});
        g.row({I(1), T("BOI"), T("M"), I(1), I(1)});
        g.row({I(2), T("VACA"), T("F"), I(1), I(2)});
        g.row({I(3), T("NOVILHA"), T("F"), I(1), I(3)});
        g.row({I(4), T("NOVILHO"), T("M"), I(1), I(4)});
        g.row({I(5), T("TOURO"), T("M"), I(1), I(5)});
        // BEZERRO is inactive, yet it still gets age class 1 below.
        g.row({I(6), T("BEZERRO"), T("M"), I(0), I(6)});
        // Rows pair gender ids with age class ids. Gender 1 (BOI) allows classes 2-4, gender 2
        // (VACA) 3-4, genders 3 and 4 allow 1-2, and gender 6 allows only class 1.
        Inserter gi(c, "VALTO_PEC.GENERO_IDADE", {"ID_GENERO", "ID_IDADE"});
        for (int idade : {2, 3, 4}) gi.row({I(1), I(idade)});
        for (int idade : {3, 4}) gi.row({I(2), I(idade)});
        for (int idade : {1, 2}) gi.row({I(3), I(idade)});
        for (int idade : {1, 2}) gi.row({I(4), I(idade)});
        gi.row({I(6), I(1)});
        // Weighing classes are per company. Company 2 has only VACA GORDA, which matches the five
        // cows of its single order.
        Inserter cp(c, "VALTO_PEC.CLASSIFICACAO_PESAGEM",
                    {"ID_CLASSIFICACAO_PESAGEM", "CODIGO_EMPRESA", "ID_ESPECIE_GADO", "DESCRICAO"});
        cp.row({I(1), I(1), I(1), T("BOI GORDO")});
        cp.row({I(2), I(1), I(2), T("VACA GORDA")});
        cp.row({I(3), I(1), I(3), T("NOVILHA PRECOCE")});
        cp.row({I(4), I(1), I(4), T("NOVILHO PRECOCE")});
        cp.row({I(5), I(2), I(2), T("VACA GORDA")});
    }
    {
        // Carcass type J is inactive; the other three are active.
        Inserter t(c, "VALTO_PEC.TIPIFICACAO_CARCACA", {"ID_TIPIFICACAO_CARCACA", "DESCRICAO", "SIGLA", "ATIVO"});
        t.row({I(1), T("MACHO INTEIRO"), T("M"), I(1)});
        t.row({I(2), T("MACHO CASTRADO"), T("C"), I(1)});
        t.row({I(3), T("FÊMEA"), T("F"), I(1)});
        t.row({I(4), T("MACHO JOVEM"), T("J"), I(0)});
        Inserter q(c, "VALTO_PEC.QUALIDADE_CARCACA", {"ID_QUALIDADE_CARCACA", "DESCRICAO"});
        q.row({I(1), T("AUSENTE")});
        q.row({I(2), T("ESCASSA")});
        q.row({I(3), T("MEDIANA")});
        q.row({I(4), T("UNIFORME")});
        q.row({I(5), T("EXCESSIVA")});
    }

    // ---- destinations and motives
    {
        // VISIB_CALHA = 1 only on the four carcass-defect motives. All motives ending in D.I.A.
        // and the other traceability motives stay at 0.
        Inserter m(c, "VALTO_PEC.MOTIVO_DESCLASSIFICACAO", {"SIGLA", "DESCRICAO", "ATIVO", "VISIB_CALHA"});
        m.row({T("B#D.I.A."), T("D.I.A. NÃO LOCALIZADO"), I(1), I(0)});
        m.row({T("S#D.I.A."), T("SEXO DIVERGENTE DO D.I.A."), I(1), I(0)});
        m.row({T("I#D.I.A."), T("IDADE DIVERGENTE DO D.I.A."), I(1), I(0)});
        m.row({T("R#D.I.A."), T("RAÇA DIVERGENTE DO D.I.A."), I(1), I(0)});
        m.row({T("S#RECEB"), T("SEXO ACIMA DO RECEBIDO"), I(1), I(0)});
        m.row({T("C#CRONOL"), T("CRONOLOGIA ACIMA DO LIMITE"), I(1), I(0)});
        m.row({T("SB"), T("ANIMAL SEM BRINCO"), I(1), I(0)});
        m.row({T("NR"), T("ANIMAL NÃO RASTREADO"), I(1), I(0)});
        m.row({T("QUARENTENA"), T("QUARENTENA INCOMPLETA"), I(1), I(0)});
        m.row({T("PROP#NHAB"), T("PROPRIEDADE NÃO HABILITADA"), I(1), I(0)});
        m.row({T("CONTUSAO"), T("CONTUSÃO GRAVE NA CARCAÇA"), I(1), I(1)});
        // ABSCESSO is the only motive whose ATIVO is NULL rather than 0 or 1, and CAQUEXIA is the
        // only one stored as inactive.
        m.row({T("ABSCESSO"), T("ABSCESSO VACINAL"), Null(), I(1)});
        m.row({T("FRATURA"), T("FRATURA"), I(1), I(1)});
        m.row({T("CAQUEXIA"), T("CAQUEXIA"), I(0), I(1)});

        Inserter d(c, "VALTO_PEC.DESTINO_ABATE",
                   {"ID_DESTINO_ABATE", "SIGLA", "DESCRICAO", "DESTINO_UTILIZA_CRONOLOGIA",
                    "FORMA_CLASSIFICACAO_CRONOLOGIA", "EXIGENCIA_CRONOLOGIA", "MES_MININO_CRONOLOGIA",
                    "MES_MAXIMO_CRONOLOGIA", "MOTIVO_DESCLASS_CRONOLOGIA", "ID_DESTINO_REBAIXADO", "ATIVO"});
        // The export destination takes age from the DIA and allows 0 to 30 months. An animal over
        // the limit gets C#CRONOL and is sent down to destination 2, so an age class starting at
        // 37 months exceeds it.
        d.row({I(1), T("UE"), T("UNIÃO EUROPEIA"), I(1), T("DIA"), I(1), I(0), I(30), T("C#CRONOL"), I(2), I(1)});
        // The domestic destination uses no chronology, so every chronology column is NULL and it
        // has no downgrade target.
        d.row({I(2), T("MI"), T("MERCADO INTERNO"), I(0), Null(), I(0), Null(), Null(), Null(), Null(), I(1)});

        Inserter dm(c, "VALTO_PEC.DESTINO_ABATE_MOTIVO", {"ID_DESTINO_ABATE", "MOTIVO_DESCLASSIFICACAO", "DESCLASSIFICA"});
        // Nine motives disqualify for the export destination (DESCLASSIFICA = 1). NR is not among
        // them.
        for (const char* m1 : {"B#D.I.A.", "S#D.I.A.", "I#D.I.A.", "S#RECEB", "C#CRONOL", "SB", "QUARENTENA",
                               "PROP#NHAB", "CONTUSAO"})
            dm.row({I(1), T(m1), I(1)});
        // Breed divergence and vaccine abscess are linked to the export destination but with
        // DESCLASSIFICA = 0.
        dm.row({I(1), T("R#D.I.A."), I(0)});
        dm.row({I(1), T("ABSCESSO"), I(0)});
        // For the domestic destination only these two motives are linked, and neither
        // disqualifies.
        dm.row({I(2), T("B#D.I.A."), I(0)});
        dm.row({I(2), T("CONTUSAO"), I(0)});

        // Identification codes per destination. Each destination gets NR, SB and SB-EX.
        Inserter s(c, "VALTO_PEC.SIGLA_IDENT_RASTREABILIDADE",
                   {"ID_SIGLA_IDENT_RASTREABILIDADE", "ID_DESTINO_ABATE", "SIGLA", "IDENTIFICACAO_SIGLA", "ATIVO"});
        s.row({I(1), I(1), T("NR"), T("NR"), I(1)});
        s.row({I(2), I(1), T("SB"), T("SB"), I(1)});
        s.row({I(3), I(1), T("SB-EX"), T("SB-EX"), I(1)});
        s.row({I(4), I(2), T("NR"), T("NR"), I(1)});
        s.row({I(5), I(2), T("SB"), T("SB"), I(1)});
        // Row 6 is the only one whose IDENTIFICACAO_SIGLA differs from its SIGLA, and it is
        // inactive.
        s.row({I(6), I(2), T("SB-EX"), T("SBX"), I(0)});
    }

    // ---- label layouts and printer graphics
    {
        Inserter l(c, "VALTO_VEN.LAYOUT_EXP",
                   {"ID_LAYOUT_EXP", "DESCRICAO", "SQL", "LAYOUT_ETIQUETA", "LAYOUT_ETIQUETA_300DPI",
                    "LAYOUT_ETIQUETA_600DPI", "NOVO_LAYOUT", "ATIVO", "DATA_UTILIZACAO"});
        // Layout 1 carries the query plus the 203 and 300 dpi templates and no 600 dpi template.
        // The company 1 control point parameters name layout 1 as the identification label and
        // layout 2 as the hide label.
        l.row({I(1), T("ETIQUETA IDENTIFICAÇÃO ABATE - PONTO 1"), T(kIdentificationSql), T(kIdentificationZpl203),
               T(kIdentificationZpl300), Null(), I(1), I(1), Null()});
        // The hide label has no template text. Its content is built from the record and field rows
        // below, with kHideSql supplying their values.
        l.row({I(2), T("ETIQUETA RASTREABILIDADE COURO"), T(kHideSql), Null(), Null(), Null(), I(0), I(1), Null()});
        // Layout 3 repeats the identification query and 203 dpi template but is inactive (ATIVO =
        // 0).
        l.row({I(3), T("ETIQUETA IDENTIFICAÇÃO (ANTIGA)"), T(kIdentificationSql), T(kIdentificationZpl203), Null(),
               Null(), I(1), I(0), Null()});

        // The three records of layout 2 print in ORDEM 1 to 3: sequence and date, ear tag, lot.
        Inserter r(c, "VALTO_VEN.LAYOUT_EXP_REGISTRO", {"ID_LAYOUT_EXP_REGISTRO", "ID_LAYOUT_EXP", "ORDEM", "DESCRICAO"});
        r.row({I(21), I(2), I(1), T("SEQUÊNCIA E DATA")});
        r.row({I(22), I(2), I(2), T("BRINCO")});
        r.row({I(23), I(2), I(3), T("LOTE")});
        // Field ids are the record id times ten plus the field order, for example record 21 field
        // 3 is 213. Type C fields print CONTEUDO as constant text. Type V fields print the query
        // column named in CONTEUDO.
        Inserter f(c, "VALTO_VEN.LAYOUT_EXP_CAMPO",
                   {"ID_LAYOUT_EXP_CAMPO", "ID_LAYOUT_EXP_REGISTRO", "ORDEM", "TIPO", "CONTEUDO", "TAMANHO", "FORMATO",
                    "NOME"});
        // Each TAMANHO of a constant field equals its text length: "COURO SEQ: " is 11 characters,
        // " DATA: " 7, "BRINCO: " 8 and "LOTE: " 6.
        f.row({I(211), I(21), I(1), T("C"), T("COURO SEQ: "), I(11), Null(), T("ROTULO SEQUENCIA")});
        f.row({I(212), I(21), I(2), T("V"), T("SEQUENCIA_ABATE"), I(6), T("99990"), T("SEQUENCIA")});
        f.row({I(213), I(21), I(3), T("C"), T(" DATA: "), I(7), Null(), T("ROTULO DATA")});
        f.row({I(214), I(21), I(4), T("V"), T("DATA_ABATE"), I(10), T("DD/MM/YYYY"), T("DATA ABATE")});
        f.row({I(221), I(22), I(1), T("C"), T("BRINCO: "), I(8), Null(), T("ROTULO BRINCO")});
        // Width 16 fits the 16-character DIA numbers that diaNumber produces.
        f.row({I(222), I(22), I(2), T("V"), T("NUMERO_BRINCO"), I(16), Null(), T("BRINCO")});
        f.row({I(231), I(23), I(1), T("C"), T("LOTE: "), I(6), Null(), T("ROTULO LOTE")});
        f.row({I(232), I(23), I(2), T("V"), T("NUMERO_LOTE"), I(5), T("9990"), T("LOTE")});

        Inserter p(c, "VALTO_PCP.PACOTE_GRF", {"ID_PACOTE_GRF", "DESCRICAO"});
        p.row({I(1), T("LOGOTIPOS FRIGORÍFICO")});
        p.row({I(2), T("SELOS DE INSPEÇÃO")});
        p.row({I(3), T("SELOS EXPORTAÇÃO")});
        // Each graphic file belongs to one package. Package 2 holds two files, and package 3 holds
        // only UE.GRF.
        Inserter a(c, "VALTO_PCP.ARQUIVOS_GRF", {"ID_ARQUIVOS_GRF", "ID_PACOTE_GRF", "NOME_ARQUIVO", "ARQUIVO"});
        a.row({I(1), I(1), T("LOGO.GRF"), T(grf("LOGO.GRF", "FFFF8001BFFDA005A005BFFD8001FFFF"))});
        a.row({I(2), I(2), T("SIF.GRF"), T(grf("SIF.GRF", "07E018182004400240022004181807E0"))});
        a.row({I(3), I(2), T("SIF_TEXTO.GRF"), T(grf("SIF_TEXTO.GRF", "00007E7E4242424242427E7E00000000"))});
        a.row({I(4), I(3), T("UE.GRF"), T(grf("UE.GRF", "0180024004200810100820041FF80000"))});
        // Layout 1 is linked to packages 1 and 2. Package 3 is linked to no layout.
        Inserter lg(c, "VALTO_VEN.LAYOUT_EXP_GRF", {"ID_LAYOUT_EXP", "ID_PACOTE_GRF"});
        lg.row({I(1), I(1)});
        lg.row({I(1), I(2)});
    }

    // ---- control point parameters (company 2 has none) and the station
    Inserter(c, "VALTO_PEC.PARAMETROS",
             {"CODIGO_EMPRESA", "UTILIZA_SEQ_ESCALA_ABATE", "PERMITE_ALTERAR_SEQ_ABATE", "PONTO_LEITURA_CRACHA_RASTREAB",
              "METODO_IDENTIFICA_ANIMAL_ABATE", "ID_LAYOUT_ETQ_IDENTIFICA_ABATE", "MODO_DESCLASSIFICACAO_RASTREAB",
              "MOTIVO_DESCLASSIFICA_CANALETA", "LIMPA_BRINCO_PRIMEIRO_PONTO", "OBRIGA_RACA_PRIMEIRO_PONTO",
              "INFORMA_GENERO_PRIMEIRO_PONTO", "TOLERANCIA_MES", "UTILIZA_TOLERANCIA_DESCL_IDADE",
              "INFORMAR_VEICULO_PONTO1", "EXIBIR_QUADRO_PONTO1", "PONTO_DESCLASS_CRONOLOGIA",
              "NAO_ALTERA_CLASSIF_PONTO_ANT", "IMPRIMIR_ETIQUETA_COURO_P1", "ID_LAYOUT_ETIQUETA_COURO",
              "PORTA_IMPRESSAO_PONTO1_COURO", "CADASTRAR_GTA_LOTE_ABATE", "ABATE_GENERO_NAO_NEGOCIADO"})
        .row({I(1), I(0), I(0), I(1), T("E"), I(1), I(2), T("DESCLASSIFICADO NA CALHA"), I(0), I(1), I(1), I(2), I(1),
              I(1), I(1), T("CAL"), I(1), I(1), I(2), T("TSPRN"), I(0), I(1)});
    {
        // One station row per company, both keyed by options.station and carrying the same
        // settings. The value list must follow this long column list position by position;
        // Inserter::row throws on a count mismatch, so a new column needs a value at the same
        // index.
        Inserter b(c, "VALTO_PCP.PARAMETRO_BALANCA",
                   {"CODIGO_EMPRESA", "ESTACAO", "ARMAZENA_BUFFER", "BALANCA", "PORTA", "SLEEP", "CARACTER_ESTAB",
                    "CARACTER_ZERADA", "MASCARA_STRING_PESO", "UTILIZA_ESTABILIZACAO_BALANCA",
                    "UTILIZA_ESTABILIZACAO_BALANCAO", "TAMANHO_STRING", "NUMERO_DECIMAIS", "INICIO_STRING", "FIM_STRING",
                    "POSICOES_PESO", "POSICOES_ESTAB", "QUANTIDADE_VERIFICACAO_PESO", "VARIACAO_VERIFICACAO_PESO",
                    "BITS_SEGUNDOS", "BITS_DADOS", "BITS_PARADA", "PARIDADE", "CONTROLE_FLUXO", "PORTA_LEITOR",
                    "TIPO_LEITOR", "STRING_INICIO_LEITOR", "STRING_FIM_LEITOR", "BITS_SEGUNDOS_LEITOR",
                    "BITS_DADOS_LEITOR", "BITS_PARADA_LEITOR", "PARIDADE_LEITOR", "CONTROLE_FLUXO_LEITOR",
                    "ENVIAR_FEEDBACK_LEITOR_SERIAL", "ATIVA_LEITOR_2", "PORTA_LEITOR_2", "TIPO_LEITOR_2",
                    "STRING_INICIO_LEITOR_2", "STRING_FIM_LEITOR_2", "BITS_SEGUNDOS_LEITOR_2", "BITS_DADOS_LEITOR_2",
                    "BITS_PARADA_LEITOR_2", "PARIDADE_LEITOR_2", "CONTROLE_FLUXO_LEITOR_2",
                    "ENV_FEEDBACK_LEITOR_SERIAL_2", "PORTA_LEITOR_PH", "TIPO_LEITOR_PH", "BITS_SEGUNDOS_LEITOR_PH",
                    "BITS_DADOS_LEITOR_PH", "BITS_PARADA_LEITOR_PH", "PARIDADE_LEITOR_PH", "CONTROLE_FLUXO_LEITOR_PH",
                    "UTILIZA_LEITOR_PH", "STRING_INICIO_LEITOR_PH", "STRING_FIM_LEITOR_PH", "TAMANHO_MEDICAO_PH",
                    "POSICAO_INICIO_MEDICAO_PH", "NUMERO_DECIMAIS_MEDICAO_PH", "USA_SPOOL_IMPRESSAO_ETIQUETA",
                    "TERMINAL_SEM_PORTA_SERIAL", "TERMINAL_DIF", "RESOLUCAO_IMPRESSORA_ZEBRA"});
        // Reader 1 (ear tags) frames its packets with STX ... ETX; reader 2 (RFID) ends each
        // tag with CR. The station has no serial ports of its own until one is configured.
        for (int company : {1, 2})
            b.row({I(company), T(o.station), I(0), T("TOLEDO 9091"), T("COM4"), I(200), T("E"), T("Z"),
                   T("######0"), I(1), I(1), I(16), I(0), I(2), I(13), I(4), I(1), I(3), N(0.5), I(9600), I(8),
                   N(1), T("NENHUM"), T("NENHUM"), T("COM1"), T("S"), T("\x02"), T("\x03"), I(9600), I(8), N(1),
                   T("NENHUM"), T("NENHUM"), I(0), I(1), T("COM2"), T("S"), Null(), T("\r"), I(9600), I(8), N(1),
                   T("NENHUM"), T("NENHUM"), I(0), Null(), Null(), Null(), Null(), Null(), Null(), Null(), I(0),
                   Null(), Null(), Null(), Null(), Null(), I(0), I(1), I(0), T("1")});
    }

    // ---- EcoTrace integration (the service address is the local stand-in)
    {
        // The base address is built from options.ecotracePort on the local host, so the port in
        // the options must match the service the station is meant to reach.
        const std::string base = "http://127.0.0.1:" + std::to_string(o.ecotracePort);
        Inserter a(c, "VALTO_MAT.INTEGRACAO_API", {"ID_INTEGRACAO_API", "NOME", "USUARIO", "SENHA", "URL"});
        a.row({I(1), T("ECOTRACE"), T(o.ecotraceUser), T(o.ecotracePassword), T(base)});
        Inserter r(c, "VALTO_MAT.INTEGRACAO_RECURSO",
                   {"ID_INTEGRACAO_RECURSO", "ID_INTEGRACAO_API", "NOME_RECURSO", "STORED_PROCEDURE"});
        // Resource ids run 1 to 8 for the named services in list order, and the query endpoint
        // after the loop takes id 9.
        int id = 1;
        // Each of these resources gets the full URL: the base address, a fixed service path and
        // the resource name.
        for (const char* name : {"EnviaCorrelacionamentoAbate", "EnviaClassificacaoAbate", "SolicitaCodigoBarras",
                                 "EscalaAbate", "CancelaPeso", "CancelaPesoMorto", "AtualizaPesoResgate",
                                 "AtualizaPeso"})
            r.row({I(id++), I(1), T(name), T(base + "/Ecotrace/" + name)});
        // Unlike the loop above, this resource stores only a relative path with no base address.
        r.row({I(id++), I(1), T("ConsultaSequencial"), T("/ia/consulta-sequencial")});
    }

    // ---- purchase orders, receptions, pens, lots
    {
        // Orders 4512-4514 belong to company 1 and share one slaughter date. Their
        // QUANTIDADE_CABECAS of 10, 20 and 15 equal the sum of their items, the received heads and
        // the pen counts of their lots.
        Inserter o1(c, "VALTO_PEC.ORDEM_COMPRA_GADO",
                    {"ID_ORDEM_COMPRA_GADO", "CODIGO_EMPRESA", "DATA_ORDEM", "DATA_ABATE", "ID_ENTIDADE_PROPRIETARIO",
                     "ID_ENTIDADE_AGENTE", "ID_PROPRIEDADE_RURAL", "IMPRIMIR_ETIQUETA_COURO", "QUANTIDADE_CABECAS"});
        const DateTime ordered(day.days - 5);
        o1.row({I(4512), I(1), D(ordered), D(day), I(10), I(12), I(20), I(0), I(10)});
        // Only order 4513 asks for hide labels (IMPRIMIR_ETIQUETA_COURO = 1). Order 4514 leaves
        // both the owner and this flag NULL.
        o1.row({I(4513), I(1), D(ordered), D(day), I(11), I(12), I(21), I(1), I(20)});
        o1.row({I(4514), I(1), D(ordered), D(day), Null(), I(12), I(22), Null(), I(15)});
        o1.row({I(4600), I(2), D(ordered), D(day), I(13), Null(), I(23), I(0), I(5)});

        // Items split each order by kind: 4512 is 6 BOI plus 4 VACA, 4513 is 12 NOVILHO plus 8
        // NOVILHA, 4514 is 15 BOI, and 4600 is 5 VACA.
        Inserter io(c, "VALTO_PEC.ITEM_ORDEM_COMPRA_GADO",
                    {"ID_ITEM_ORDEM_COMPRA_GADO", "ID_ORDEM_COMPRA_GADO", "ID_ESPECIE_GADO", "QUANTIDADE"});
        io.row({I(1), I(4512), I(1), I(6)});
        io.row({I(2), I(4512), I(2), I(4)});
        io.row({I(3), I(4513), I(4), I(12)});
        io.row({I(4), I(4513), I(3), I(8)});
        io.row({I(5), I(4514), I(1), I(15)});
        io.row({I(6), I(4600), I(2), I(5)});

        // Order 4513 has two producer invoices, one per truck load. Invoice 4 has no access key.
        Inserter nf(c, "VALTO_PEC.NOTA_FISCAL_PRODUTOR",
                    {"ID_NOTA_FISCAL_PRODUTOR", "ID_ORDEM_COMPRA_GADO", "NUMERO_NOTA_FISCAL_PRODUTOR", "SERIE",
                     "CHAVE_ACESSO", "DATA_EMISSAO"});
        nf.row({I(1), I(4512), T("000123"), T("1"), T("50240512345678000195550010000001231000001230"), D(ordered)});
        nf.row({I(2), I(4513), T("004501"), T("2"), T("50240523456789000110550020000045011000045011"), D(ordered)});
        nf.row({I(3), I(4513), T("004502"), T("2"), T("50240523456789000110550020000045021000045026"), D(ordered)});
        nf.row({I(4), I(4514), T("000777"), T("1"), Null(), D(ordered)});
        nf.row({I(5), I(4600), T("010203"), T("1"), T("51240534567890000121550010000102031000102035"), D(ordered)});

        // Order 4513 arrives on two receptions, 502 for the males and 503 for the females. Every
        // other order has exactly one reception.
        Inserter r(c, "VALTO_PEC.RECEBIMENTO_GADO",
                   {"ID_RECEBIMENTO_GADO", "ID_ORDEM_COMPRA_GADO", "CODIGO_EMPRESA", "DATA_RECEBIMENTO",
                    "EQUIPAMENTO_CODIGO"});
        r.row({I(501), I(4512), I(1), D(at(yesterday, 15, 30)), I(101)});
        r.row({I(502), I(4513), I(1), D(at(yesterday, 16, 10)), I(102)});
        r.row({I(503), I(4513), I(1), D(at(yesterday, 17, 45)), I(103)});
        r.row({I(504), I(4514), I(1), D(at(yesterday, 19, 5)), I(101)});
        r.row({I(505), I(4600), I(2), D(at(yesterday, 14, 0)), I(103)});

        // Each reception item repeats the kind and head count of the order item it fulfils and
        // names the pen it went to.
        Inserter ir(c, "VALTO_PEC.ITEM_RECEBIMENTO_GADO",
                    {"ID_ITEM_RECEBIMENTO_GADO", "ID_RECEBIMENTO_GADO", "ID_ESPECIE_GADO", "QUANTIDADE", "CURRAL"});
        ir.row({I(601), I(501), I(1), I(6), T("C01")});
        ir.row({I(602), I(501), I(2), I(4), T("C02")});
        ir.row({I(603), I(502), I(4), I(12), T("C03")});
        ir.row({I(604), I(503), I(3), I(8), T("C04")});
        ir.row({I(605), I(504), I(1), I(15), T("C05")});
        ir.row({I(606), I(505), I(2), I(5), T("C10")});

        // Lot numbers restart per company, so lot 1004 of company 2 is again number 1 with
        // sequence 1. It is the only lot with rancher and property filled in.
        Inserter l(c, "VALTO_PEC.LOTE_ABATE",
                   {"ID_LOTE_ABATE", "ID_ORDEM_COMPRA_GADO", "NUMERO_LOTE", "DATA", "SEQUENCIA", "ID_DESTINO_ABATE",
                    "RASTREADO", "ID_ENTIDADE_PECUARISTA", "ID_PROPRIEDADE_RURAL"});
        l.row({I(1001), I(4512), I(1), D(day), I(1), I(1), I(1), Null(), Null()});
        l.row({I(1002), I(4513), I(2), D(day), I(2), I(1), I(1), Null(), Null()});
        // The domestic lot is the only one marked not traced (RASTREADO = 0). The transport
        // document 804 of its reception has no DIAs.
        l.row({I(1003), I(4514), I(3), D(day), I(3), I(2), I(0), Null(), Null()});
        l.row({I(1004), I(4600), I(1), D(day), I(1), I(2), I(1), I(13), I(23)});

        Inserter lc(c, "VALTO_PEC.LOTE_ABATE_CURRAL",
                    {"ID_LOTE_ABATE_CURRAL", "ID_LOTE_ABATE", "ID_ITEM_RECEBIMENTO_GADO", "CURRAL", "QUANTIDADE"});
        lc.row({I(701), I(1001), I(601), T("C01"), I(6)});
        lc.row({I(702), I(1001), I(602), T("C02"), I(4)});
        lc.row({I(703), I(1002), I(603), T("C03"), I(12)});
        lc.row({I(704), I(1002), I(604), T("C04"), I(8)});
        // Lot 1003 takes its 15 heads from one reception item split over two pens, 8 in C05 and 7
        // in C06.
        lc.row({I(705), I(1003), I(605), T("C05"), I(8)});
        lc.row({I(706), I(1003), I(605), T("C06"), I(7)});
        lc.row({I(707), I(1004), I(606), T("C10"), I(5)});
    }

    // ---- transport documents (bands 1..5: up to 12, 13-24, 25-36, over 36 months, unused)
    {
        // Band columns come in male/female pairs per age band, and each document's band totals
        // equal its reception's head count. None is tied to a lot yet (ID_LOTE_ABATE is NULL).
        Inserter g(c, "VALTO_PEC.GTA",
                   {"ID_GTA", "ID_RECEBIMENTO_GADO", "ID_LOTE_ABATE", "NUMERO_GTA", "SERIE", "UF", "DATA_EMISSAO",
                    "FAIXA1_M", "FAIXA1_F", "FAIXA2_M", "FAIXA2_F", "FAIXA3_M", "FAIXA3_F", "FAIXA4_M", "FAIXA4_F",
                    "FAIXA5_M", "FAIXA5_F", "DESCLASSIFICADO"});
        const DateTime issued(day.days - 2);
        // GTA 801 bands: 2 males of 13-24, 4 males and 2 females of 25-36, and 2 females over 36,
        // giving 6 males and 4 females. These match the ten DIAs of lot 1, where months 0 is dated
        // as 26.
        g.row({I(801), I(501), Null(), T("123456"), T("A"), T("MS"), D(issued), I(0), I(0), I(2), I(0), I(4), I(2),
               I(0), I(2), I(0), I(0), I(0)});
        // 4 males up to 12 and 8 of 13-24, giving the twelve DIAs of GTA 802 aged 10-12 and 14-24.
        g.row({I(802), I(502), Null(), T("123501"), T("A"), T("MS"), D(issued), I(4), I(0), I(8), I(0), I(0), I(0),
               I(0), I(0), I(0), I(0), I(0)});
        g.row({I(803), I(503), Null(), T("123502"), T("A"), T("MS"), D(issued), I(0), I(3), I(0), I(5), I(0), I(0),
               I(0), I(0), I(0), I(0), I(0)});
        // 10 males of 25-36 and 5 over 36 for the untraced lot; no DIA below refers to GTA 804.
        g.row({I(804), I(504), Null(), T("123777"), T("A"), T("MS"), D(issued), I(0), I(0), I(0), I(0), I(10), I(0),
               I(5), I(0), I(0), I(0), I(0)});
        // Five females over 36 months, matching the five company 2 DIAs aged 38 to 61.
        g.row({I(805), I(505), Null(), T("654321"), T("B"), T("MT"), D(issued), I(0), I(0), I(0), I(0), I(0), I(0),
               I(0), I(5), I(0), I(0), I(0)});
    }

    // ---- DIAs: (gta, sex, months, breed); months 0 = only the birth date is known
    {
        // sex nullptr stores a NULL SEXO; months 0 stores a NULL IDADE_MESES.
        struct Animal { int gta; const char* sex; int months; int breed; };
        const Animal animals[] = {
            // lot 1 (GTA 801): 6 males, 4 females
            {801, "M", 20, 1}, {801, "M", 22, 1}, {801, "M", 26, 2}, {801, "M", 28, 1}, {801, "M", 30, 3},
            {801, "M", 0, 1}, {801, "F", 27, 1}, {801, "F", 33, 1}, {801, "F", 40, 1}, {801, "F", 48, 4},
            // lot 2 (GTA 802): 12 males; one document without sex
            {802, "M", 10, 2}, {802, "M", 11, 2}, {802, "M", 12, 4}, {802, "M", 12, 2}, {802, "M", 14, 2},
            {802, "M", 15, 2}, {802, "M", 17, 4}, {802, "M", 18, 2}, {802, "M", 20, 2}, {802, "M", 21, 2},
            {802, "M", 23, 4}, {802, nullptr, 24, 2},
            // lot 2 (GTA 803): 8 females
            {803, "F", 9, 2}, {803, "F", 11, 2}, {803, "F", 12, 2}, {803, "F", 15, 4}, {803, "F", 16, 2},
            {803, "F", 18, 2}, {803, "F", 20, 2}, {803, "F", 22, 4},
            // company 2 (GTA 805)
            {805, "F", 44, 1}, {805, "F", 50, 1}, {805, "F", 38, 5}, {805, "F", 61, 1}, {805, "F", 47, 1},
        };
        // Documents with motives recorded before slaughter: (index into animals, motive).
        const std::pair<int, const char*> preSlaughter[] = {{14, "QUARENTENA"}, {25, "PROP#NHAB"}};

        Inserter d(c, "VALTO_PEC.DIA",
                   {"ID_DIA", "ID_GTA", "NUMERO_DIA", "SEXO", "DATA_NASCIMENTO", "IDADE_MESES", "ID_RACA",
                    "DESCLASSIFICADO"});
        // index is the position in animals and drives three values: ID_DIA = 9001 + index, the DIA
        // serial 1000 + 7 * index, and the match against preSlaughter.
        int index = 0;
        for (const auto& a : animals) {
            bool flagged = false;
            // Marks the DIA as disqualified when its index appears in preSlaughter. Indexes 14 and
            // 25 give ID_DIA 9015 and 9026.
            for (const auto& p : preSlaughter) flagged = flagged || p.first == index;
            // An animal with months 0 still needs a birth date, so it is dated 26 months back,
            // which falls in age class 3.
            const int months = a.months ? a.months : 26;
            // Index 1 gives ID_DIA 9002 and DIA number "0105503100010077". A months value of 20
            // gives a birth date 20 calendar months before the slaughter day.
            d.row({I(9001 + index), I(a.gta), T(diaNumber(1000 + index * 7)), a.sex ? T(a.sex) : Null(),
                   D(monthsAgo(months)), a.months ? I(a.months) : Null(), I(a.breed), I(flagged ? 1 : 0)});
            ++index;
        }
        Inserter h(c, "VALTO_PEC.HISTORICO_ANOMALIA_DIA",
                   {"ID_HISTORICO_ANOMALIA_DIA", "ID_DIA", "MOTIVO_DESCLASSIFICACAO", "RESULTADO_CLASSIFICACAO",
                    "DATA_REGISTRO"});
        int hid = 1;
        // Each pre-slaughter motive gets one history row, recorded at 18:00 on the day before, for
        // the DIA of the same index as above.
        for (const auto& p : preSlaughter)
            h.row({I(hid++), I(9001 + p.first), T(p.second), T("NE"), D(at(yesterday, 18, 0))});

        // Two animals of lot 1 were registered in the pens on arrival.
        Inserter rc(c, "VALTO_PEC.REGISTRO_CURRAL",
                    {"ID_REGISTRO_CURRAL", "ID_DIA", "ID_LOTE_ABATE", "SEXO", "ID_IDADE", "IDADE_MESES", "ID_RACA",
                     "DATA_REGISTRO"});
        // The pen records agree with their DIAs: 9001 is a 20-month male of class 2 and 9007 a
        // 27-month female of class 3.
        rc.row({I(1), I(9001), I(1001), T("M"), I(2), I(20), I(1), D(at(yesterday, 16, 0))});
        rc.row({I(2), I(9007), I(1001), T("F"), I(3), I(27), I(1), D(at(yesterday, 16, 5))});
        // In the pens the fourth animal of lot 1 was seen to be a female, against its DIA.
        rc.row({I(3), I(9004), I(1001), T("F"), I(3), I(28), I(1), D(at(yesterday, 16, 10))});
    }

    // Commits every row added above at once. Nothing reaches the schema as committed if addDemoDay
    // throws before this line.
    tx.commit();
}

}  // namespace plant
