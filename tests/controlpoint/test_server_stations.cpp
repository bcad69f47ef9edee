// Two stations on the plant server (separate processes, as on two computers), the same lot,
// the same DIA at the same moment: the confirmation's table lock keeps one record per DIA
// and unique sequences, where the slaughter sequence (MAX + 1) would race without it.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/query.h"
#include "pg_plant.h"
#include "plant_fixture.h"
#include "pgdriver/pg_driver.h"
#include "plantdb/demo.h"
#include "session/global_library.h"
#include "station_process.h"

TEST(DuasEstacoesNoServidor, OMesmoDiaNoMesmoMomentoDaUmRegistroESequenciasUnicas) {
    testsupport::PgPlant plant;
    {
        // The demo day, dated by the server's clock, as `valto-plantdb init --demo` adds it.
        db::Connection admin(pgdriver::makeDriver());
        admin.params().database = plant.adminUrl();
        admin.open();
        db::Query hoje(admin, "SELECT to_char(localtimestamp, 'YYYY-MM-DD\"T\"00:00:00')");
        hoje.open();
        plantdb::DemoOptions demo;
        demo.day = db::DateTime::fromIso(hoje.field(0).toText()).value();
        demo.station = "TESTSTATION";
        demo.ecotracePassword = "teste";
        plantdb::addDemoDay(admin, demo);
    }
    // The program's own session (role, company) for the set-up and the checks.
    session::TGlobal_Library library;
    library.connect(plant.connectionText());
    db::Connection& c = library.DBXConnection();
    for (const char* sql : {"UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0",
                            "UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1",
                            "DELETE VALTO_MAT.INTEGRACAO_API WHERE NOME = 'ECOTRACE'"})
        db::Query(c, sql).exec();

    const testsupport::TempDir labels;
    duasEstacoesNoMesmoMomento(plant.connectionText(), labels.path().string(), c);
}
