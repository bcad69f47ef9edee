// The plant's packages as server functions: the same behaviour as the embedded plant's
// routines (src/plant/plant_routines.cpp and routines.cpp), written in PL/pgSQL.
#include "pgdriver/pg_plant.h"
#include "pgdriver/pg_schema.h"
#include "plant/schema.h"

namespace pgdriver {

namespace {

// SYSDATE: the statement's time, local, whole seconds (truncated, as Oracle's DATE keeps them).
#define VALTO_SYSDATE "date_trunc('second', statement_timestamp()::timestamp)"

const char* const kRoutines[] = {
    // ---------------------------------------------------------------- VALTO: session
    // The company of the session: a package variable in Oracle, a setting of the session here.
    R"(CREATE FUNCTION valto.pkg_valto__set_empresa(p_empresa numeric) RETURNS void
LANGUAGE sql AS $f$
    SELECT set_config('valto.empresa', coalesce(trunc(p_empresa)::text, ''), false)
$f$)",
    R"(CREATE FUNCTION valto.pkg_valto__get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $f$
    SELECT nullif(current_setting('valto.empresa', true), '')::numeric
$f$)",
    // The installation's formats: dates as DD/MM/YYYY HH24:MI:SS where no format is given,
    // '.' as the decimal and ',' as the group separator.
    R"(CREATE FUNCTION valto.set_nls_parameters() RETURNS void
LANGUAGE sql AS $f$
    SELECT set_config('orafce.nls_date_format', 'DD/MM/YYYY HH24:MI:SS', false);
    SELECT set_config('lc_numeric', 'C', false);
    SELECT set_config('valto.nls', 'on', false);
$f$)",

    // ---------------------------------------------------------------- VALTO_VEN.PKG_LAYOUT_EXP
    "CREATE FUNCTION valto_ven.pkg_layout_exp__setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void\n"
    "LANGUAGE sql AS $f$\n"
    "    UPDATE valto_ven.layout_exp SET data_utilizacao = " VALTO_SYSDATE " WHERE id_layout_exp = p_id_layout_exp\n"
    "$f$",

    // ---------------------------------------------------------------- VALTO_PEC.PKG_LOTE_ABATE
    R"(CREATE FUNCTION valto_pec.pkg_lote_abate__currais(p_id_lote_abate numeric) RETURNS varchar
LANGUAGE sql STABLE AS $f$
    SELECT string_agg(curral, ', ' ORDER BY curral)::varchar
      FROM (SELECT DISTINCT curral FROM valto_pec.lote_abate_curral
             WHERE id_lote_abate = p_id_lote_abate AND curral IS NOT NULL AND curral <> '') c
$f$)",
    R"(CREATE FUNCTION valto_pec.pkg_lote_abate__nome_pecuarista_lote(p_id_lote_abate numeric) RETURNS varchar
LANGUAGE sql STABLE AS $f$
    SELECT nullif(e.nome, '')::varchar FROM valto_pec.lote_abate l, valto_ven.entidade e
     WHERE l.id_lote_abate = p_id_lote_abate AND e.id_entidade = l.id_entidade_pecuarista
     LIMIT 1
$f$)",
    R"(CREATE FUNCTION valto_pec.pkg_lote_abate__nome_pecuarista(p_id_ordem_compra_gado numeric) RETURNS varchar
LANGUAGE sql STABLE AS $f$
    SELECT nullif(e.nome, '')::varchar FROM valto_pec.ordem_compra_gado o, valto_ven.entidade e
     WHERE o.id_ordem_compra_gado = p_id_ordem_compra_gado AND e.id_entidade = o.id_entidade_proprietario
     LIMIT 1
$f$)",
    // Where a rural property lies, as the lot lists show it: "CIDADE - UF", its name when the
    // city is not known.
    R"(CREATE FUNCTION valto_pec.local_propriedade(p_cidade varchar, p_uf varchar, p_descricao varchar) RETURNS varchar
LANGUAGE sql IMMUTABLE AS $f$
    SELECT CASE WHEN nullif(p_cidade, '') IS NULL THEN nullif(p_descricao, '')
                ELSE p_cidade || CASE WHEN nullif(p_uf, '') IS NULL THEN '' ELSE ' - ' || p_uf END
           END::varchar
$f$)",
    R"(CREATE FUNCTION valto_pec.pkg_lote_abate__propriedade_rural_lote(p_id_lote_abate numeric) RETURNS varchar
LANGUAGE sql STABLE AS $f$
    SELECT valto_pec.local_propriedade(p.cidade, p.uf, p.descricao)
      FROM valto_pec.lote_abate l, valto_pec.propriedade_rural p
     WHERE l.id_lote_abate = p_id_lote_abate AND p.id_propriedade_rural = l.id_propriedade_rural
     LIMIT 1
$f$)",
    R"(CREATE FUNCTION valto_pec.pkg_lote_abate__propriedade_rural(p_id_ordem_compra_gado numeric) RETURNS varchar
LANGUAGE sql STABLE AS $f$
    SELECT valto_pec.local_propriedade(p.cidade, p.uf, p.descricao)
      FROM valto_pec.ordem_compra_gado o, valto_pec.propriedade_rural p
     WHERE o.id_ordem_compra_gado = p_id_ordem_compra_gado AND p.id_propriedade_rural = o.id_propriedade_rural
     LIMIT 1
$f$)",

    // ---------------------------------------------------------------- VALTO_PEC.PKG_ESPECIE_GADO
    // The cattle categories of a lot (from the reception items in its pens) or, without a lot,
    // of the purchase order (one item when given), joined by commas.
    R"(CREATE FUNCTION valto_pec.pkg_especie_gado__especie_gado(p_id_ordem_compra_gado numeric,
        p_id_item_ordem_compra_gado numeric DEFAULT NULL, p_id_lote_abate numeric DEFAULT NULL) RETURNS varchar
LANGUAGE plpgsql STABLE AS $f$
BEGIN
    IF p_id_lote_abate IS NOT NULL THEN
        RETURN (SELECT string_agg(d, ', ' ORDER BY d) FROM (
                    SELECT DISTINCT e.descricao d
                      FROM valto_pec.lote_abate_curral c, valto_pec.item_recebimento_gado i, valto_pec.especie_gado e
                     WHERE c.id_lote_abate = p_id_lote_abate
                       AND i.id_item_recebimento_gado = c.id_item_recebimento_gado
                       AND e.id_especie_gado = i.id_especie_gado) x WHERE d <> '');
    END IF;
    IF p_id_item_ordem_compra_gado IS NOT NULL THEN
        RETURN (SELECT string_agg(d, ', ' ORDER BY d) FROM (
                    SELECT DISTINCT e.descricao d FROM valto_pec.item_ordem_compra_gado i, valto_pec.especie_gado e
                     WHERE i.id_item_ordem_compra_gado = p_id_item_ordem_compra_gado
                       AND e.id_especie_gado = i.id_especie_gado) x WHERE d <> '');
    END IF;
    RETURN (SELECT string_agg(d, ', ' ORDER BY d) FROM (
                SELECT DISTINCT e.descricao d FROM valto_pec.item_ordem_compra_gado i, valto_pec.especie_gado e
                 WHERE i.id_ordem_compra_gado = p_id_ordem_compra_gado
                   AND e.id_especie_gado = i.id_especie_gado) x WHERE d <> '');
END
$f$)",

    // ---------------------------------------------------------------- VALTO_PEC.PKG_NOTA_FISCAL_PRODUTOR
    R"(CREATE FUNCTION valto_pec.pkg_nota_fiscal_produtor__concatena_nota_produtor(p_id_ordem_compra_gado numeric)
        RETURNS varchar
LANGUAGE sql STABLE AS $f$
    SELECT string_agg(numero_nota_fiscal_produtor, ', ' ORDER BY numero_nota_fiscal_produtor)::varchar
      FROM valto_pec.nota_fiscal_produtor
     WHERE id_ordem_compra_gado = p_id_ordem_compra_gado AND numero_nota_fiscal_produtor <> ''
$f$)",

    // ---------------------------------------------------------------- VALTO_PEC.PKG_HISTORICO_ANOMALIA_DIA
    // The destination the lot falls to when the motives recorded against its transport
    // documents (and, when given, one GTA or one animal document) disqualify at its own
    // destination; followed along DESTINO_ABATE.ID_DESTINO_REBAIXADO while a motive still
    // disqualifies (a loop in the chain ends where it closes). Null when the lot keeps its
    // destination.
    R"(CREATE FUNCTION valto_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia(
        p_id_dia numeric, p_id_gta numeric, p_id_lote_abate numeric) RETURNS numeric
LANGUAGE plpgsql STABLE AS $f$
DECLARE
    v_destino_lote numeric;
    v_motivos varchar[];
    v_atual numeric;
    v_proximo numeric;
    v_visitados numeric[];
BEGIN
    SELECT l.id_destino_abate INTO v_destino_lote FROM valto_pec.lote_abate l WHERE l.id_lote_abate = p_id_lote_abate;
    IF v_destino_lote IS NULL THEN
        RETURN NULL;
    END IF;
    SELECT array_agg(DISTINCT m.motivo) INTO v_motivos FROM (
        SELECT h.motivo_desclassificacao motivo FROM valto_pec.historico_anomalia_gta h, valto_pec.gta g
         WHERE h.id_gta = g.id_gta AND coalesce(g.desclassificado, 0) = 1
           AND (g.id_lote_abate = p_id_lote_abate
                OR g.id_recebimento_gado IN (SELECT i.id_recebimento_gado
                                               FROM valto_pec.item_recebimento_gado i, valto_pec.lote_abate_curral c
                                              WHERE c.id_item_recebimento_gado = i.id_item_recebimento_gado
                                                AND c.id_lote_abate = p_id_lote_abate))
        UNION ALL
        SELECT h.motivo_desclassificacao FROM valto_pec.historico_anomalia_gta h, valto_pec.gta g
         WHERE coalesce(p_id_gta, 0) <> 0 AND h.id_gta = g.id_gta AND coalesce(g.desclassificado, 0) = 1
           AND g.id_gta = p_id_gta
        UNION ALL
        SELECT h.motivo_desclassificacao FROM valto_pec.historico_anomalia_dia h, valto_pec.dia d
         WHERE coalesce(p_id_dia, 0) <> 0 AND h.id_dia = d.id_dia AND coalesce(d.desclassificado, 0) = 1
           AND d.id_dia = p_id_dia) m
     WHERE m.motivo <> '';
    IF v_motivos IS NULL THEN
        RETURN NULL;
    END IF;
    v_atual := v_destino_lote;
    v_visitados := ARRAY[v_atual];
    LOOP
        EXIT WHEN NOT EXISTS (SELECT 1 FROM valto_pec.destino_abate_motivo dm
                               WHERE dm.id_destino_abate = v_atual AND dm.desclassifica = 1
                                 AND dm.motivo_desclassificacao = ANY (v_motivos));
        v_proximo := NULL;
        SELECT d.id_destino_rebaixado INTO v_proximo FROM valto_pec.destino_abate d WHERE d.id_destino_abate = v_atual;
        EXIT WHEN v_proximo IS NULL OR v_proximo = ANY (v_visitados);
        v_visitados := v_visitados || v_proximo;
        v_atual := v_proximo;
    END LOOP;
    IF v_atual = v_destino_lote THEN
        RETURN NULL;
    END IF;
    RETURN v_atual;
END
$f$)",

    // ---------------------------------------------------------------- VALTO_MAT.PKG_INTEGRACAO_LOG
    // One row of the EcoTrace call log, written in a transaction of its own (another
    // connection to this database), so the log keeps every exchange, also those of a
    // transaction rolled back because the exchange failed. DATAHORA is the client's
    // "dd/mm/yyyy  hh:mm:ss" (blanks between date and time are not counted).
    // It runs with its owner's rights (the other connection is the owner's): every value
    // reaches the other connection's statement as a quoted literal, and the connection is
    // reachable from nowhere else (valto_priv is closed to the plant's users).
    R"(CREATE FUNCTION valto_mat.pkg_integracao_log__inserir_log_ecotrace(
        id_integracao_recurso numeric DEFAULT NULL, datahora varchar DEFAULT NULL,
        identificador varchar DEFAULT NULL, chave numeric DEFAULT NULL, situacao varchar DEFAULT NULL,
        json_envio text DEFAULT NULL, json_retorno text DEFAULT NULL, mensagem_retorno text DEFAULT NULL)
        RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_texto varchar := btrim(regexp_replace(coalesce(datahora, ''), ' +', ' ', 'g'));
    v_partes text[];
    v_quando timestamp(0);
    v_sql text;
    v_conexoes text[];
    v_host text := btrim(split_part(current_setting('unix_socket_directories'), ',', 1));
BEGIN
    IF v_host = '' THEN
        v_host := 'localhost';
    END IF;
    IF v_texto <> '' THEN
        v_partes := regexp_match(v_texto, '^(\d{1,2})/(\d{1,2})/(\d{1,4})(?: (\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$');
        BEGIN
            v_quando := make_timestamp(v_partes[3]::int, v_partes[2]::int, v_partes[1]::int,
                                       coalesce(v_partes[4], '0')::int, coalesce(v_partes[5], '0')::int,
                                       coalesce(v_partes[6], '0')::int);
        EXCEPTION WHEN others THEN
            v_quando := NULL;
        END;
        IF v_partes IS NULL OR v_quando IS NULL THEN
            RAISE EXCEPTION 'ORA-01830: data/hora do log inválida: %', datahora USING ERRCODE = '22007';
        END IF;
    END IF;
    v_sql := format('INSERT INTO valto_mat.integracao_log_ecotrace (id_integracao_log_ecotrace, id_integracao_recurso, '
                    'datahora, identificador, chave, situacao, json_envio, json_retorno, mensagem_retorno, usuario, '
                    'data_registro) VALUES (nextval(%L), %L, %L, %L, %L, %L, %L, %L, %L, %L, %L)',
                    'valto_mat.sq_integracao_log_ecotrace', id_integracao_recurso, v_quando,
                    nullif(identificador, ''), chave, nullif(situacao, ''), nullif(json_envio, ''),
                    nullif(json_retorno, ''), nullif(mensagem_retorno, ''), session_user::varchar,
                    date_trunc('second', statement_timestamp()::timestamp));
    v_conexoes := coalesce(valto_priv.dblink_get_connections(), '{}');
    IF NOT ('valto_log' = ANY (v_conexoes)) THEN
        PERFORM valto_priv.dblink_connect('valto_log', format('dbname=%s port=%s user=%s host=%s',
            valto_priv.conninfo_valor(current_database()), current_setting('port'),
            valto_priv.conninfo_valor(current_user::text),
            valto_priv.conninfo_valor(v_host)));
    END IF;
    BEGIN
        PERFORM valto_priv.dblink_exec('valto_log', v_sql);
    EXCEPTION WHEN connection_exception OR sqlclient_unable_to_establish_sqlconnection THEN
        -- The kept connection broke (server restart, idle limit): once more on a new one.
        PERFORM valto_priv.dblink_disconnect('valto_log');
        PERFORM valto_priv.dblink_connect('valto_log', format('dbname=%s port=%s user=%s host=%s',
            valto_priv.conninfo_valor(current_database()), current_setting('port'),
            valto_priv.conninfo_valor(current_user::text),
            valto_priv.conninfo_valor(v_host)));
        PERFORM valto_priv.dblink_exec('valto_log', v_sql);
    END;
END
$f$)",
    // A value for a libpq connection string: quoted, with its quotes and backslashes escaped.
    R"(CREATE FUNCTION valto_priv.conninfo_valor(p_valor text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
    SELECT '''' || replace(replace(p_valor, '\', '\\'), '''', '\''') || ''''
$f$)",

    // ---------------------------------------------------------------- the role password
    // Checks the role's password against its stored hash and, when it is right, makes the
    // session user a member of the role for this transaction only: the driver then runs
    // SET ROLE and valto.encerrar_papel() in the same transaction, so the membership is never
    // committed and no other session ever sees it.
    R"(CREATE FUNCTION valto.habilitar_papel(p_papel varchar, p_senha varchar) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_papel varchar := upper(p_papel);
    v_hash varchar;
BEGIN
    SELECT p.senha INTO v_hash FROM valto_priv.papel p WHERE p.papel = v_papel;
    IF NOT FOUND OR NOT EXISTS (SELECT 1 FROM valto_priv.papel_usuario u
                                 WHERE u.papel = v_papel AND u.usuario = session_user::varchar) THEN
        RAISE EXCEPTION 'ORA-01924: role ''%'' not granted or does not exist', v_papel USING ERRCODE = '42704';
    END IF;
    IF v_hash IS NOT NULL AND (p_senha IS NULL OR valto_priv.crypt(p_senha, v_hash) <> v_hash) THEN
        RAISE EXCEPTION 'ORA-01979: missing or invalid password for role ''%''', v_papel USING ERRCODE = '28P01';
    END IF;
    IF NOT pg_has_role(session_user, lower(v_papel), 'MEMBER') THEN
        EXECUTE format('GRANT %I TO %I', lower(v_papel), session_user);
        PERFORM set_config('valto.papel_concedido', lower(v_papel), true);
    END IF;
END
$f$)",
    R"(CREATE FUNCTION valto.encerrar_papel() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_papel varchar := coalesce(current_setting('valto.papel_concedido', true), '');
BEGIN
    IF v_papel <> '' AND EXISTS (SELECT 1 FROM valto_priv.papel p WHERE lower(p.papel) = v_papel) THEN
        EXECUTE format('REVOKE %I FROM %I', v_papel, session_user);
    END IF;
    PERFORM set_config('valto.papel_concedido', '', true);
END
$f$)",
};

}  // namespace

std::vector<std::string> serverRoutineStatements() {
    std::vector<std::string> out(std::begin(kRoutines), std::end(kRoutines));
    // The session's private tables, made by each session at connect (the driver calls this
    // when the database is a plant). Temporary tables belong to the login; the role the
    // session takes later must reach them too.
    std::string body;
    for (const auto& sql : sessionTableStatements()) body += "        " + sql + ";\n";
    // A session-private table's name on the server: pg_temp and its own name, lower case.
    auto serverName = [](const std::string& table) {
        std::string name = table.substr(table.find('.') + 1);
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return name;
    };
    std::string grants;
    for (const auto& table : plant::sessionPrivateTables())
        grants += "        GRANT ALL ON TABLE pg_temp." + serverName(table) + " TO PUBLIC;\n";
    const std::string first = serverName(plant::sessionPrivateTables().front());
    out.push_back("CREATE FUNCTION valto.abrir_sessao() RETURNS void\nLANGUAGE plpgsql AS $f$\nBEGIN\n"
                  "    IF to_regclass('pg_temp." + first + "') IS NULL THEN\n" + body + grants +
                  "    END IF;\nEND\n$f$");
    return out;
}

}  // namespace pgdriver
