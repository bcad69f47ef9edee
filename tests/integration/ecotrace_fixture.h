#pragma once
// A plant with the EcoTrace integration registered against a local stand-in service, and
// the helpers the client tests share: the call log as rows, a bound client, test data.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/clock.h"
#include "db/trace.h"
#include "fake_ecotrace.h"
#include "integration/ecotrace.h"
#include "plant_fixture.h"

namespace testsupport {

struct LogRow {
    int64_t recurso = 0;
    std::string datahora;  // as stored, "dd/mm/yyyy hh:nn:ss"
    std::string identificador;
    int64_t chave = 0;
    std::string situacao;
    std::string envio;
    std::string retorno;
    std::string mensagem;
};

// The log's date and time are fixed (10/10/2024 14:05:09) so records compare exactly; the
// monotonic time stays the machine's, so time-outs and time limits run as in the plant.
class FixedWallClock : public db::Clock {
public:
    db::DateTime now() const override { return db::DateTime::fromParts(2024, 10, 10, 14, 5, 9); }
    Monotonic monotonic() const override { return db::systemClock().monotonic(); }
};

class EcoTraceTest : public ::testing::Test {
protected:
    static constexpr const char* kEmail = "integracao@frigorifico.test";
    static constexpr const char* kSenha = "S3nha-da-Integracao!";
    static constexpr const char* kCNPJ = "12345678000199";

    void SetUp() override;
    void TearDown() override;

    db::Connection& conn() { return plant->connection(); }
    // Runs a statement with bound values (test data).
    void exec(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& binds = {});
    std::vector<LogRow> logs();
    // A client bound to the plant connection, company 1 (its log times are the fixture's clock's).
    std::unique_ptr<integration::TFMXEcoTrace> client();
    std::string url(const std::string& resource) const { return service->baseUrl() + "/Ecotrace/" + resource; }
    // Lot 4512-3 (id 900) of order 4512 with 40 head and two slaughter records, sequences
    // 1 (id 5000) and 15 (id 5001), on 10 October 2024.
    void addCorrelationData();
    // Everything any test might have leaked a secret into.
    std::string everythingVisible();

    FixedWallClock fixedWall;
    db::ScopedClock clockGuard{fixedWall};
    std::unique_ptr<Plant> plant;
    std::unique_ptr<fakeecotrace::FakeEcoTrace> service;
    db::StatementTrace trace;
    std::vector<std::string> errors;  // error texts the test saw
};

}  // namespace testsupport
