// The plant's business packages: what the database's own PL/SQL does for the control point
// (layout use, integration log, lot and producer descriptions, destination downgrade).
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/datetime.h"
#include "db/error.h"
#include "plant/routines.h"

namespace plant {
namespace {

using db::Value;

// Empty values and empty texts count as absent, so '' behaves as NULL does in Oracle; a number,
// zero included, is present.
bool hasValue(const Value& v) {
    if (v.isEmpty()) return false;
    if (v.isText()) return !v.toText().empty();  // an empty text is null in the plant's SQL
    return true;
}

// Joins the first column of the rows, skipping nulls; null when nothing is left, as a
// PL/SQL function that concatenates a cursor would.
Value joinColumn(const Rows& rows, const std::string& separator) {
    std::string out;
    bool any = false;
    for (const auto& row : rows) {
        // Skipped rows add no separator, so rows A, null, B joined with ", " give "A, B".
        if (row.empty() || !hasValue(row[0])) continue;
        if (any) out += separator;
        out += row[0].toText();
        any = true;
    }
    return any ? Value::text(out) : Value::null();
}

Value firstValue(const Rows& rows) {
    // Only the first row's first column is read; further rows are ignored, and an empty text comes
    // back as null.
    if (rows.empty() || rows[0].empty() || !hasValue(rows[0][0])) return Value::null();
    return rows[0][0];
}

// "dd/mm/yyyy  hh:mm:ss" as the integration client writes it (blanks between date and time
// are not counted).
std::optional<db::DateTime> parseLogDateTime(const std::string& text) {
    std::string collapsed;
    for (char c : text) {
        // A blank is dropped at the start and after another blank, so "  A   B " becomes "A B "
        // before the trailing blank is trimmed.
        if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed += c;
    }
    while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    // An unreadable text gives an empty optional, which inserirLogEcotrace turns into ORA-01830.
    return db::DateTime::fromDateText(collapsed);
}

// Where a rural property lies, as the lot lists show it ("CIDADE - UF"; its name when the
// city is not known). Rows: CIDADE, UF, DESCRICAO.
Value propertyPlace(const Rows& rows) {
    // No row, or fewer than the three columns, gives null; only the first row is used.
    if (rows.empty() || rows[0].size() < 3) return Value::null();
    const auto& r = rows[0];
    // Without a city the description stands in, or null when it is absent too; the state is then
    // ignored.
    if (!hasValue(r[0])) return hasValue(r[2]) ? Value::text(r[2].toText()) : Value::null();
    std::string place = r[0].toText();
    // A city without a state is shown alone, with no dangling " - ".
    if (hasValue(r[1])) place += " - " + r[1].toText();
    return Value::text(place);
}

// ---- VALTO_VEN.PKG_LAYOUT_EXP

void setarDataUtilizacao(RoutineContext& ctx, std::vector<Value>& args) {
    // args[0] is bound as given; the registration requires exactly this one argument.
    ctx.exec("UPDATE VALTO_VEN.LAYOUT_EXP SET DATA_UTILIZACAO = SYSDATE WHERE ID_LAYOUT_EXP = :ID_LAYOUT_EXP",
             {{"ID_LAYOUT_EXP", args[0]}});
}

// ---- VALTO_MAT.PKG_INTEGRACAO_LOG
// Arguments: id_integracao_recurso, datahora, identificador, chave, situacao, json_envio,
// json_retorno, mensagem_retorno.

void inserirLogEcotrace(RoutineContext& ctx, std::vector<Value>& args) {
    // An absent date/time is logged as null rather than rejected.
    Value when = Value::null();
    if (hasValue(args[1])) {
        auto parsed = parseLogDateTime(args[1].toText());
        if (!parsed)
            throw db::Error("ORA-01830: data/hora do log inválida: " + args[1].toText(), "ORA-01830");
        when = Value::dateTime(*parsed);
    }
    // The log keeps every exchange, also those of a transaction that is rolled back because
    // the exchange failed.
    ctx.execAutonomous(
        "INSERT INTO VALTO_MAT.INTEGRACAO_LOG_ECOTRACE (ID_INTEGRACAO_LOG_ECOTRACE, ID_INTEGRACAO_RECURSO, "
        "DATAHORA, IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO, MENSAGEM_RETORNO, USUARIO, "
        "DATA_REGISTRO) VALUES (VALTO_MAT.SQ_INTEGRACAO_LOG_ECOTRACE.NEXTVAL, :ID_INTEGRACAO_RECURSO, "
        ":DATAHORA, :IDENTIFICADOR, :CHAVE, :SITUACAO, :JSON_ENVIO, :JSON_RETORNO, :MENSAGEM_RETORNO, USER, "
        "SYSDATE)",
        {{"ID_INTEGRACAO_RECURSO", args[0]},
         {"DATAHORA", when},
         {"IDENTIFICADOR", args[2]},
         {"CHAVE", args[3]},
         {"SITUACAO", args[4]},
         {"JSON_ENVIO", args[5]},
         {"JSON_RETORNO", args[6]},
         {"MENSAGEM_RETORNO", args[7]}});
}

// ---- VALTO_PEC.PKG_HISTORICO_ANOMALIA_DIA
// RETORNA_PROXIMA_PROCEDENCIA(id_dia, id_gta, id_lote_abate): the destination the lot falls to
// when the motives recorded against its transport documents (and, when given, against one GTA
// or one animal document) disqualify at its own destination; followed along
// DESTINO_ABATE.ID_DESTINO_REBAIXADO for as long as a motive still disqualifies. Null when the
// lot keeps its destination.

Value retornaProximaProcedencia(RoutineContext& ctx, const std::vector<Value>& args) {
    // Arguments arrive in the registered order id_dia, id_gta, id_lote_abate; the registration
    // requires all three.
    const Value& idDia = args[0];
    const Value& idGta = args[1];
    const Value& idLote = args[2];
    Value lotDestination = firstValue(ctx.query(
        "SELECT ID_DESTINO_ABATE FROM VALTO_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE",
        {{"ID_LOTE_ABATE", idLote}}));
    // A lot without a destination, or not found, has nothing to downgrade.
    if (!hasValue(lotDestination)) return Value::null();

    // A set, so a motive recorded on several documents counts once and is matched by exact text.
    std::set<std::string> motives;
    auto collect = [&](const Rows& rows) {
        for (const auto& row : rows)
            if (!row.empty() && hasValue(row[0])) motives.insert(row[0].toText());
    };
    // Motives of disqualified GTAs tied to the lot either directly or through the reception items
    // of its pens.
    collect(ctx.query(
        "SELECT H.MOTIVO_DESCLASSIFICACAO FROM VALTO_PEC.HISTORICO_ANOMALIA_GTA H, VALTO_PEC.GTA G "
        "WHERE H.ID_GTA = G.ID_GTA AND NVL(G.DESCLASSIFICADO, 0) = 1 AND (G.ID_LOTE_ABATE = :ID_LOTE_ABATE "
        "OR G.ID_RECEBIMENTO_GADO IN (SELECT I.ID_RECEBIMENTO_GADO FROM VALTO_PEC.ITEM_RECEBIMENTO_GADO I, "
        "VALTO_PEC.LOTE_ABATE_CURRAL C WHERE C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO "
        "AND C.ID_LOTE_ABATE = :ID_LOTE_ABATE))",
        {{"ID_LOTE_ABATE", idLote}}));
    // Zero, like null, means no GTA was given, so its query is skipped.
    if (hasValue(idGta) && idGta.toDouble() != 0)
        collect(ctx.query(
            "SELECT H.MOTIVO_DESCLASSIFICACAO FROM VALTO_PEC.HISTORICO_ANOMALIA_GTA H, VALTO_PEC.GTA G "
            "WHERE H.ID_GTA = G.ID_GTA AND NVL(G.DESCLASSIFICADO, 0) = 1 AND G.ID_GTA = :ID_GTA",
            {{"ID_GTA", idGta}}));
    // The same rule for the day: null or zero adds no day motives.
    if (hasValue(idDia) && idDia.toDouble() != 0)
        collect(ctx.query(
            "SELECT H.MOTIVO_DESCLASSIFICACAO FROM VALTO_PEC.HISTORICO_ANOMALIA_DIA H, VALTO_PEC.DIA D "
            "WHERE H.ID_DIA = D.ID_DIA AND NVL(D.DESCLASSIFICADO, 0) = 1 AND D.ID_DIA = :ID_DIA",
            {{"ID_DIA", idDia}}));
    // Without any motive the lot keeps its destination and the chain is not walked.
    if (motives.empty()) return Value::null();

    Value current = lotDestination;
    // Destination ids are kept as numbers so that a cycle in ID_DESTINO_REBAIXADO ends the walk
    // instead of looping forever.
    std::set<double> visited{current.toDouble()};
    for (;;) {
        const Rows disqualifying = ctx.query(
            "SELECT MOTIVO_DESCLASSIFICACAO FROM VALTO_PEC.DESTINO_ABATE_MOTIVO "
            "WHERE ID_DESTINO_ABATE = :ID_DESTINO_ABATE AND DESCLASSIFICA = 1",
            {{"ID_DESTINO_ABATE", current}});
        bool disqualified = false;
        for (const auto& row : disqualifying)
            if (!row.empty() && motives.count(row[0].toText())) disqualified = true;
        if (!disqualified) break;
        Value next = firstValue(ctx.query(
            "SELECT ID_DESTINO_REBAIXADO FROM VALTO_PEC.DESTINO_ABATE WHERE ID_DESTINO_ABATE = :ID_DESTINO_ABATE",
            {{"ID_DESTINO_ABATE", current}}));
        // The walk stops at the chain's end or at a destination already seen, leaving current at
        // the last one reached even if it still disqualifies. Example: lot at 10, motive M
        // disqualifies at 10, 10 downgrades to 20 where M does not disqualify: the result is 20.
        if (!hasValue(next) || !visited.insert(next.toDouble()).second) break;
        current = next;
    }
    // Null when the walk never moved, e.g. the first destination disqualifies but has no
    // downgrade; otherwise the id is returned as a number.
    if (current.toDouble() == lotDestination.toDouble()) return Value::null();
    return Value::real(current.toDouble());
}

// ---- VALTO_PEC.PKG_LOTE_ABATE

Value currais(RoutineContext& ctx, const std::vector<Value>& args) {
    // DISTINCT and ORDER BY give each pen once in sorted order, so pens 3, 1, 3 give "1, 3"; no
    // pens give null.
    return joinColumn(ctx.query("SELECT DISTINCT CURRAL FROM VALTO_PEC.LOTE_ABATE_CURRAL "
                                "WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE AND CURRAL IS NOT NULL ORDER BY CURRAL",
                                {{"ID_LOTE_ABATE", args[0]}}),
                      ", ");
}

Value nomePecuaristaLote(RoutineContext& ctx, const std::vector<Value>& args) {
    // The producer recorded on the lot; a missing lot or producer gives null.
    return firstValue(ctx.query("SELECT E.NOME FROM VALTO_PEC.LOTE_ABATE L, VALTO_VEN.ENTIDADE E "
                                "WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE AND E.ID_ENTIDADE = L.ID_ENTIDADE_PECUARISTA",
                                {{"ID_LOTE_ABATE", args[0]}}));
}

Value nomePecuarista(RoutineContext& ctx, const std::vector<Value>& args) {
    // The owner recorded on the purchase order; only the first row counts, and none gives null.
    return firstValue(
        ctx.query("SELECT E.NOME FROM VALTO_PEC.ORDEM_COMPRA_GADO O, VALTO_VEN.ENTIDADE E "
                  "WHERE O.ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO AND E.ID_ENTIDADE = O.ID_ENTIDADE_PROPRIETARIO",
                  {{"ID_ORDEM_COMPRA_GADO", args[0]}}));
}

Value propriedadeRuralLote(RoutineContext& ctx, const std::vector<Value>& args) {
    // The property recorded on the lot, formatted by propertyPlace.
    return propertyPlace(ctx.query("SELECT P.CIDADE, P.UF, P.DESCRICAO "
                                   "FROM VALTO_PEC.LOTE_ABATE L, VALTO_PEC.PROPRIEDADE_RURAL P "
                                   "WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE "
                                   "AND P.ID_PROPRIEDADE_RURAL = L.ID_PROPRIEDADE_RURAL",
                                   {{"ID_LOTE_ABATE", args[0]}}));
}

Value propriedadeRural(RoutineContext& ctx, const std::vector<Value>& args) {
    // The property recorded on the purchase order, formatted by propertyPlace.
    return propertyPlace(ctx.query("SELECT P.CIDADE, P.UF, P.DESCRICAO "
                                   "FROM VALTO_PEC.ORDEM_COMPRA_GADO O, VALTO_PEC.PROPRIEDADE_RURAL P "
                                   "WHERE O.ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO "
                                   "AND P.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL",
                                   {{"ID_ORDEM_COMPRA_GADO", args[0]}}));
}

// ---- VALTO_PEC.PKG_ESPECIE_GADO
// ESPECIE_GADO(id_ordem_compra_gado, id_item_ordem_compra_gado, id_lote_abate): the cattle
// categories of a lot (from the reception items in its pens) or, without a lot, of the
// purchase order (one item when given), joined by commas.

Value especieGado(RoutineContext& ctx, const std::vector<Value>& args) {
    // The function accepts one to three arguments; those not passed read as null.
    const Value order = args.size() > 0 ? args[0] : Value::null();
    const Value item = args.size() > 1 ? args[1] : Value::null();
    const Value lot = args.size() > 2 ? args[2] : Value::null();
    // A lot wins over an item, and an item over the whole order, whatever else is passed.
    if (hasValue(lot))
        return joinColumn(ctx.query("SELECT DISTINCT E.DESCRICAO FROM VALTO_PEC.LOTE_ABATE_CURRAL C, "
                                    "VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.ESPECIE_GADO E "
                                    "WHERE C.ID_LOTE_ABATE = :ID_LOTE_ABATE "
                                    "AND I.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO "
                                    "AND E.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO ORDER BY E.DESCRICAO",
                                    {{"ID_LOTE_ABATE", lot}}),
                          ", ");
    if (hasValue(item))
        return joinColumn(ctx.query("SELECT DISTINCT E.DESCRICAO FROM VALTO_PEC.ITEM_ORDEM_COMPRA_GADO I, "
                                    "VALTO_PEC.ESPECIE_GADO E WHERE I.ID_ITEM_ORDEM_COMPRA_GADO = :ID_ITEM "
                                    "AND E.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO ORDER BY E.DESCRICAO",
                                    {{"ID_ITEM", item}}),
                          ", ");
    // A null order binds null, so the equality matches no row and the result is null.
    return joinColumn(ctx.query("SELECT DISTINCT E.DESCRICAO FROM VALTO_PEC.ITEM_ORDEM_COMPRA_GADO I, "
                                "VALTO_PEC.ESPECIE_GADO E WHERE I.ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO "
                                "AND E.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO ORDER BY E.DESCRICAO",
                                {{"ID_ORDEM_COMPRA_GADO", order}}),
                      ", ");
}

// ---- VALTO_PEC.PKG_NOTA_FISCAL_PRODUTOR

Value concatenaNotaProdutor(RoutineContext& ctx, const std::vector<Value>& args) {
    // No DISTINCT here, so a number recorded twice on the order appears twice in the list.
    return joinColumn(ctx.query("SELECT NUMERO_NOTA_FISCAL_PRODUTOR FROM VALTO_PEC.NOTA_FISCAL_PRODUTOR "
                                "WHERE ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO "
                                "ORDER BY NUMERO_NOTA_FISCAL_PRODUTOR",
                                {{"ID_ORDEM_COMPRA_GADO", args[0]}}),
                      ", ");
}

}  // namespace

void registerPlantRoutines(Registry& r) {
    // The registry stores the parameter name in upper case, so calls may pass it by name; the one
    // argument is required.
    r.addProcedure("VALTO_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO", {"P_ID_LAYOUT_EXP"}, 1, setarDataUtilizacao);
    // Eight names and a minimum of eight: every argument must be passed, by position or by name.
    r.addProcedure("VALTO_MAT.PKG_INTEGRACAO_LOG.INSERIR_LOG_ECOTRACE",
                   {"ID_INTEGRACAO_RECURSO", "DATAHORA", "IDENTIFICADOR", "CHAVE", "SITUACAO", "JSON_ENVIO",
                    "JSON_RETORNO", "MENSAGEM_RETORNO"},
                   8, inserirLogEcotrace);
    // Exactly three arguments, matching the three args read by retornaProximaProcedencia.
    r.addFunction("VALTO_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA", 3, 3,
                  retornaProximaProcedencia);
    r.addFunction("VALTO_PEC.PKG_LOTE_ABATE.CURRAIS", 1, 1, currais);
    r.addFunction("VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE", 1, 1, nomePecuaristaLote);
    r.addFunction("VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA", 1, 1, nomePecuarista);
    r.addFunction("VALTO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE", 1, 1, propriedadeRuralLote);
    r.addFunction("VALTO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL", 1, 1, propriedadeRural);
    // One to three arguments; especieGado reads the missing ones as null.
    r.addFunction("VALTO_PEC.PKG_ESPECIE_GADO.ESPECIE_GADO", 1, 3, especieGado);
    r.addFunction("VALTO_PEC.PKG_NOTA_FISCAL_PRODUTOR.CONCATENA_NOTA_PRODUTOR", 1, 1, concatenaNotaProdutor);
}

}  // namespace plant
