#include "year_plant.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "db/query.h"

namespace bench {

namespace {
// The year's keys start above the demo day's, so both fit in one plant.
constexpr long kFirstId = 1000000;
constexpr int kDays = 365;
constexpr int kLotsPerDay = 110;
constexpr int kHeadsPerLot = 25;  // 365 * 110 * 25 = 1,003,750 DIAs
constexpr int kSlaughteredPerLot = 12;  // 481,800 slaughter records
}  // namespace

std::string diaNumber(long serial) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "01055%010ld%d", 3000000000L + serial, static_cast<int>(serial % 10));
    return buf;
}

YearPlant::YearPlant(bool demo, const std::string& station) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "valto-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
        dir = tmpl;
        plant::PlantOptions o;
        o.password = "bench-password";
        o.rolePassword = "bench-role-password";
        o.demo = demo;
        o.station = station;
        try {
            credentials = engine::createPlant((dir / "year.db").string(), o);
            connectAndFill();
        } catch (...) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            throw;
        }
}

YearPlant::YearPlant(const plant::PlantCredentials& existing) : credentials(existing) { connectAndFill(); }

YearPlant::~YearPlant() {
        library.reset();
        if (dir.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
}

void YearPlant::connectAndFill() {
        library = std::make_unique<session::TGlobal_Library>();
        library->connect(credentials.connectionText());
        const auto t0 = std::chrono::steady_clock::now();
        fill();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void YearPlant::fill() {
        db::Connection& c = library->DBXConnection();
        db::Query order(c, "INSERT INTO VALTO_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, DATA_ABATE) "
                           "VALUES (:ID, 1, :DIA)");
        db::Query reception(c, "INSERT INTO VALTO_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO) "
                               "VALUES (:ID, :ID)");
        db::Query item(c, "INSERT INTO VALTO_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, "
                          "ID_ESPECIE_GADO, QUANTIDADE) VALUES (:ID, :ID, 1, :Q)");
        db::Query lot(c, "INSERT INTO VALTO_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO, NUMERO_LOTE, DATA, "
                         "SEQUENCIA, ID_DESTINO_ABATE) VALUES (:ID, :ID, :SEQ, :DIA, :SEQ, 1)");
        db::Query pen(c, "INSERT INTO VALTO_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, "
                         "ID_ITEM_RECEBIMENTO_GADO, CURRAL, QUANTIDADE) VALUES (:ID, :ID, :ID, 'C01', :Q)");
        db::Query gta(c, "INSERT INTO VALTO_PEC.GTA (ID_GTA, ID_RECEBIMENTO_GADO, FAIXA2_M) VALUES (:ID, :ID, :Q)");
        db::Query dia(c, "INSERT INTO VALTO_PEC.DIA (ID_DIA, ID_GTA, NUMERO_DIA, SEXO, IDADE_MESES, ID_RACA) "
                         "VALUES (:ID, :GTA, :NUMERO, 'M', 20, 1)");
        db::Query record(c, "INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, "
                            "NUMERO_BRINCO, ID_DIA, ID_LOTE_ABATE, SEQUENCIA_ABATE, SEXO, RESULTADO_CLASSIFICACAO, "
                            "MANUAL) VALUES (:ID, :DIA, 1, :NUMERO, :ID_DIA, :LOTE, :SEQ, 'M', 'EX', 0)");
        const db::DateTime first = db::DateTime::fromParts(2025, 1, 2);
        long diaId = kFirstId, recordId = kFirstId, lotId = kFirstId;
        std::mt19937 rng(7);
        for (int d = 0; d < kDays; ++d) {
            const db::DateTime day(first.days + d);
            // One transaction a day rather than one for the year: on a server each statement
            // of a transaction runs in a savepoint of its own (a subtransaction the commit must
            // record), and a failure late in the fill keeps the days already written.
            db::Transaction tx(c);
            int sequence = 0;
            for (int l = 0; l < kLotsPerDay; ++l) {
                ++lotId;
                const db::Value id = db::Value::real(static_cast<double>(lotId));
                order.bind("ID", id).bindDate("DIA", day);
                order.exec();
                reception.bind("ID", id);
                reception.exec();
                item.bind("ID", id).bindInt("Q", kHeadsPerLot);
                item.exec();
                lot.bind("ID", id).bindInt("SEQ", l + 1).bindDate("DIA", day);
                lot.exec();
                pen.bind("ID", id).bindInt("Q", kHeadsPerLot);
                pen.exec();
                gta.bind("ID", id).bindInt("Q", kHeadsPerLot);
                gta.exec();
                for (int h = 0; h < kHeadsPerLot; ++h) {
                    ++diaId;
                    const std::string number = diaNumber(diaId);
                    dia.bind("ID", db::Value::real(static_cast<double>(diaId))).bind("GTA", id).bindText("NUMERO", number);
                    dia.exec();
                    if (h < kSlaughteredPerLot) {
                        ++recordId;
                        record.bind("ID", db::Value::real(static_cast<double>(recordId)))
                            .bindDate("DIA", day)
                            .bindText("NUMERO", number)
                            .bind("ID_DIA", db::Value::real(static_cast<double>(diaId)))
                            .bind("LOTE", id)
                            .bindInt("SEQ", ++sequence);
                        record.exec();
                        if (rng() % 1000 == 0)
                            probes.push_back({number, static_cast<double>(lotId), static_cast<double>(diaId), day});
                    } else if (d == kDays - 1) {
                        waiting.push_back({number, static_cast<double>(lotId), static_cast<double>(diaId), day});
                    }
                }
            }
            tx.commit();
        }
        std::fprintf(stderr, "plant of one year: %ld DIAs, %ld slaughter records, %ld lots, %zu probes\n",
                     diaId - kFirstId, recordId - kFirstId, lotId - kFirstId, probes.size());
    }

}  // namespace bench
