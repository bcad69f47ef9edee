// The two lookups of every animal at control point #1, on a plant holding one year of
// slaughter: about 1,000,000 DIAs and 500,000 slaughter records. Each lookup creates its
// statement object, binds and reads, as the control point does for every ear tag.
//
// Target: median under 50 microseconds per lookup.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/query.h"
#include "plantdb/plant.h"
#include "session/global_library.h"

namespace {

constexpr int kDays = 365;
constexpr int kLotsPerDay = 110;
constexpr int kHeadsPerLot = 25;  // 365 * 110 * 25 = 1,003,750 DIAs
constexpr int kSlaughteredPerLot = 12;  // 481,800 slaughter records

// The DIA lookup of the ear tag step: the animal's document among the lot's DIAs, by its
// whole number or by characters 10 to 15 of it.
const char* const kVerificaDia =
    "SELECT D.ID_DIA, D.SEXO, NVL(D.IDADE_MESES, TRUNC(MONTHS_BETWEEN(SYSDATE, D.DATA_NASCIMENTO))) IDADE_MESES,\n"
    "       D.ID_RACA, R.DESCRICAO DESCRICAO_RACA\n"
    "  FROM VALTO_PEC.DIA D\n"
    "  JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    "  LEFT JOIN VALTO_PEC.RACA R ON R.ID_RACA = D.ID_RACA\n"
    " WHERE (D.NUMERO_DIA = :DIA OR SUBSTR(D.NUMERO_DIA, 10, 6) = :DIA)\n"
    "   AND EXISTS (SELECT 1 FROM VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.LOTE_ABATE_CURRAL C\n"
    "                WHERE I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "                  AND C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO\n"
    "                  AND C.ID_LOTE_ABATE = :LOTE)";

// The duplicate check of the confirmation: the day's slaughter record of this DIA.
const char* const kRegistroDoDia =
    "SELECT ID_REGISTRO_ABATE, LPAD(SEQUENCIA_ABATE, 3, 0) SEQUENCIA_ABATE\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE\n"
    " WHERE DATA_ABATE = :DATA_ABATE\n"
    "   AND ID_DIA = :ID_DIA";

std::string diaNumber(long serial) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "01055%010ld%d", 3000000000L + serial, static_cast<int>(serial % 10));
    return buf;
}

struct Probe {
    std::string dia;
    double lot;
    double diaId;
    db::DateTime day;
};

struct YearPlant {
    std::filesystem::path dir;
    std::unique_ptr<session::TGlobal_Library> library;
    std::vector<Probe> probes;  // animals that were slaughtered, spread over the year
    double seconds = 0;

    YearPlant() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "valto-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
        dir = tmpl;
        plantdb::PlantOptions o;
        o.password = "bench-password";
        o.rolePassword = "bench-role-password";
        const auto creds = plantdb::createPlant((dir / "year.db").string(), o);
        library = std::make_unique<session::TGlobal_Library>();
        library->connect(creds.connectionText());
        const auto t0 = std::chrono::steady_clock::now();
        fill();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    ~YearPlant() {
        library.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void fill() {
        db::Connection& c = library->DBXConnection();
        db::Transaction tx(c);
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
        long diaId = 0, recordId = 0, lotId = 0;
        std::mt19937 rng(7);
        for (int d = 0; d < kDays; ++d) {
            const db::DateTime day(first.days + d);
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
                    }
                }
            }
        }
        tx.commit();
        std::fprintf(stderr, "plant of one year: %ld DIAs, %ld slaughter records, %ld lots, %zu probes\n", diaId,
                     recordId, lotId, probes.size());
    }
};

YearPlant& plant() {
    static YearPlant p;
    return p;
}

void BM_DiaLookupByNumber(benchmark::State& state) {
    YearPlant& p = plant();
    db::Connection& c = p.library->DBXConnection();
    size_t i = 0;
    for (auto _ : state) {
        const Probe& probe = p.probes[i++ % p.probes.size()];
        db::Query q(c, kVerificaDia);
        q.bindText("DIA", probe.dia).bindDouble("LOTE", probe.lot);
        q.open();
        if (q.eof() || q.field("ID_DIA").toDouble() != probe.diaId) state.SkipWithError("DIA not found");
        benchmark::DoNotOptimize(q.field("SEXO"));
    }
    state.counters["fill_seconds"] = p.seconds;
}

void BM_DiaLookupByPartialNumber(benchmark::State& state) {
    YearPlant& p = plant();
    db::Connection& c = p.library->DBXConnection();
    size_t i = 0;
    for (auto _ : state) {
        const Probe& probe = p.probes[i++ % p.probes.size()];
        db::Query q(c, kVerificaDia);
        q.bindText("DIA", probe.dia.substr(9, 6)).bindDouble("LOTE", probe.lot);
        q.open();
        if (q.eof() || q.field("ID_DIA").toDouble() != probe.diaId) state.SkipWithError("DIA not found");
    }
}

void BM_SlaughterRecordByDateAndDia(benchmark::State& state) {
    YearPlant& p = plant();
    db::Connection& c = p.library->DBXConnection();
    size_t i = 0;
    for (auto _ : state) {
        const Probe& probe = p.probes[i++ % p.probes.size()];
        db::Query q(c, kRegistroDoDia);
        q.bindDate("DATA_ABATE", probe.day).bindDouble("ID_DIA", probe.diaId);
        q.open();
        if (q.eof()) state.SkipWithError("slaughter record not found");
        benchmark::DoNotOptimize(q.field("SEQUENCIA_ABATE"));
    }
}

BENCHMARK(BM_DiaLookupByNumber)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DiaLookupByPartialNumber)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SlaughterRecordByDateAndDia)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
