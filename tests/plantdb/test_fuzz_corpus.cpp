// The fuzz targets' seeds and findings, replayed by the normal build: every statement text
// of the program and every input that once broke the translator either translates or is
// refused with db::Error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/error.h"
#include "db/trace.h"
#include "engine/engine.h"
#include "dialect/translator.h"

TEST(FuzzCorpus, EveryInputTranslatesOrIsRefused) {
    int inputs = 0, refused = 0;
    for (const char* folder : {"fuzz_translator", "fuzz_statement"}) {
        const std::filesystem::path dir = std::filesystem::path(FUZZ_CORPUS_DIR) / folder;
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            const std::string text = ss.str();
            ++inputs;
            try {
                engine::translate(text);
            } catch (const db::Error&) {
                ++refused;
            } catch (const std::exception& e) {
                ADD_FAILURE() << entry.path() << ": " << e.what();
            }
            try {
                dialect::detail::translateForServer(text);
            } catch (const db::Error&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << entry.path() << " (server): " << e.what();
            }
            (void)db::StatementTrace::mask(text);
        }
    }
    EXPECT_GT(inputs, 100);
    // Most seeds are the program's own statements, which the engine accepts.
    EXPECT_LT(refused * 4, inputs);
}
