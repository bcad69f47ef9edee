// A statement's texts as the server runs them: an Oracle text translated to the server's
// dialect, or a server text with its parameters numbered.
#include "db/error.h"
#include "db/trace.h"
#include "pgdriver/binds.h"
#include "pgdriver/pg_driver_parts.h"

namespace pgdriver::detail {

// The statement's text in the server's dialect and numbering, made once per text. A text
// that carries a password must not reach the server, whose log keeps the texts of failed
// statements.
Prepared preparedFor(const std::string& sql, Texts texts, const dialect::detail::SchemaTypes& schema,
                     const std::set<std::string>& dateBinds) {
    const std::string masked = db::StatementTrace::mask(sql);
    if (masked != sql) throw db::Error("ORA-03001: unimplemented feature on the plant server: " + masked, "ORA-03001");
    Prepared p;
    if (texts == Texts::Server) {
        NumberedText n = numberParameters(sql);
        p.names = n.names;
        p.parts.push_back(ServerText{n.sql, n.names, {}});
        return p;
    }
    using dialect::detail::StatementKind;
    dialect::detail::Translation tr;
    if (dateBinds.empty()) {
        tr = dialect::detail::translateForServer(sql, &schema);
    } else {
        dialect::detail::SchemaTypes withBinds = schema;
        withBinds.dateBinds = dateBinds;
        tr = dialect::detail::translateForServer(sql, &withBinds);
        for (const std::string& b : dateBinds) p.dateBinds += (p.dateBinds.empty() ? "" : ",") + b;
    }
    p.translated = true;
    p.names = tr.binds;
    switch (tr.kind) {
        case StatementKind::Sql:
            p.parts.push_back(ServerText{tr.sql, tr.binds, {}});
            p.columns = tr.columnNames;
            p.sequences = tr.sequences;
            p.lockWaitSeconds = tr.lockWaitSeconds;
            break;
        case StatementKind::Block:
            for (const auto& step : tr.serverSteps) p.parts.push_back(ServerText{step.sql, step.binds, {}});
            break;
        case StatementKind::Commit: p.parts.push_back(ServerText{"COMMIT", {}, {}}); break;
        case StatementKind::Rollback: p.parts.push_back(ServerText{"ROLLBACK", {}, {}}); break;
        default:
            // Roles, users and sequences of the server's plant are made when the plant is set up.
            throw db::Error("ORA-03001: unimplemented feature on the plant server: " + masked, "ORA-03001");
    }
    return p;
}

}  // namespace pgdriver::detail
