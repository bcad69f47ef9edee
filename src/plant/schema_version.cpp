#include "plant/schema_version.h"

#include <stdexcept>

#include "db/error.h"
#include "db/query.h"

namespace plant {

namespace {

std::vector<SchemaStep>& steps() {
    // Shipped steps go here, in order; tests add theirs for a scope.
    static std::vector<SchemaStep> list;
    return list;
}

}  // namespace

const std::vector<SchemaStep>& schemaSteps() { return steps(); }

int currentSchemaVersion() { return steps().empty() ? kFirstSchemaVersion : steps().back().to; }

ScopedSchemaStep::ScopedSchemaStep(SchemaStep step) { steps().push_back(std::move(step)); }
ScopedSchemaStep::~ScopedSchemaStep() { steps().pop_back(); }

std::vector<std::string> repairFirstVersion(SchemaChange& change) {
    std::vector<std::string> done;
    // The station's label printers were added to its settings row while plants already ran;
    // the station reads them only when present, and the printer dialog needs them to keep a
    // choice.
    for (const char* column : {"PORTA_IMPRESSORA", "PORTA_IMPRESSORA_COURO"}) {
        if (change.hasColumn("VALTO_PCP.PARAMETRO_BALANCA", column)) continue;
        const std::string c = column;
        // On the file with the length check the engine gives every VARCHAR2 column it makes.
        change.exec(change.server()
                        ? "ALTER TABLE valto_pcp.parametro_balanca ADD COLUMN " + c + " varchar(200)"
                        : "ALTER TABLE \"VALTO_PCP.PARAMETRO_BALANCA\" ADD COLUMN " + c +
                              " VARCHAR2(200) CONSTRAINT \"ORA-12899 VALTO_PCP.PARAMETRO_BALANCA." + c + " 200\" CHECK (\"" + c +
                              "\" IS NULL OR length(\"" + c + "\") <= 200)");
        done.push_back(std::string("coluna VALTO_PCP.PARAMETRO_BALANCA.") + column + " criada");
    }
    return done;
}

std::vector<std::string> upgradeSchema(SchemaChange& change, int from) {
    const int to = currentSchemaVersion();
    if (from > to) throw std::runtime_error(schemaVersionMismatch(from, to));
    std::vector<std::string> done;
    if (from <= kFirstSchemaVersion) done = repairFirstVersion(change);
    for (const auto& step : schemaSteps()) {
        if (step.to <= from) continue;
        step.apply(change);
        done.push_back("versão " + std::to_string(step.to) + ": " + step.description);
    }
    return done;
}

int readSchemaVersion(db::Connection& c) {
    try {
        db::Query q(c, "SELECT MAX(VERSAO) VERSAO FROM VALTO.VERSAO_ESQUEMA");
        q.open();
        if (q.eof() || q.field(0).isEmpty()) return kFirstSchemaVersion;
        return static_cast<int>(q.field(0).toInt64());
    } catch (const db::Error& e) {
        if (e.code() == "ORA-00942") return kFirstSchemaVersion;
        throw;
    }
}

std::string schemaVersionMismatch(int plantVersion, int programVersion) {
    if (plantVersion == programVersion) return {};
    const std::string head = "Planta na versão " + std::to_string(plantVersion) + "; esta estação requer a versão " +
                             std::to_string(programVersion) + ".";
    if (plantVersion < programVersion) return head + " Rode valto-plantdb upgrade.";
    // A plant upgraded by a newer package: this machine's programs are the old ones.
    return head + " Instale nesta máquina a versão nova dos programas.";
}

void requireCurrentSchemaVersion(db::Connection& c) {
    const std::string m = schemaVersionMismatch(readSchemaVersion(c), currentSchemaVersion());
    if (!m.empty()) throw db::Error(m, "VALTO-VERSAO");
}

}  // namespace plant
