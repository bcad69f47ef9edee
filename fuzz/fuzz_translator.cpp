// The statement translator on any text: layout SQL is stored in the plant database, so the
// translator reads text nobody checked. It may refuse (db::Error), never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/error.h"
#include "db/trace.h"
#include "engine/engine.h"
#include "dialect/translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)engine::translate(text);
    } catch (const db::Error&) {
    }
    // The plant server's output of the same front end.
    try {
        (void)dialect::detail::translateForServer(text);
    } catch (const db::Error&) {
    }
    // The statement trace reads the same texts.
    (void)db::StatementTrace::mask(text);
    return 0;
}
