// Statements run on a real plant (schema and demo day) by an operator's session, each in a
// transaction rolled back afterwards: the translator, the engine's Oracle functions and
// formats, and the type checks on whatever a statement asks. Errors are fine; crashes,
// sanitizer findings and hangs are not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "db/driver.h"
#include "db/error.h"
#include "engine/engine.h"
#include "engine/create_plant.h"

namespace {

std::unique_ptr<db::Driver> g_session;
std::string g_dir;

// The plant goes with the run (each test run over the seeds makes one).
void tearDown() {
    g_session.reset();
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
}

void setUp() {
    std::string dir = (std::filesystem::temp_directory_path() / "valto-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    g_dir = dir;
    std::atexit(tearDown);
    plant::PlantOptions options;
    options.demo = true;
    options.station = "FUZZ";
    const plant::PlantCredentials creds = engine::createPlant(dir + "/plant.db", options);
    g_session = engine::makeDriver();
    db::ConnectParams p;
    p.database = creds.file;
    p.user = creds.user;
    p.password = creds.password;
    p.lockWait = std::chrono::milliseconds(0);
    g_session->connect(p);
    auto role = g_session->prepare("SET ROLE VALTO_USER IDENTIFIED BY \"" + creds.rolePassword + "\"");
    role->execute();
}

}  // namespace

// The plant is made once, before the first input (its passwords' hashing is slow on purpose).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        g_session->begin();
    } catch (const db::Error&) {
    }
    try {
        auto st = g_session->prepare(text);
        for (const std::string& name : st->parameterNames()) st->bind(name, db::Value::text("1"));
        st->execute();
        for (int rows = 0; rows < 50 && st->next(); ++rows)
            for (int i = 0; i < st->columnCount(); ++i) (void)st->column(i);
    } catch (const db::Error&) {
    }
    try {
        if (g_session->inTransaction()) g_session->rollback();
    } catch (const db::Error&) {
    }
    return 0;
}
