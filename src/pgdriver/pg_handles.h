#pragma once
// Owning handles of libpq's connections and results, for the plant tool's own sessions.
#include <libpq-fe.h>

#include <memory>

namespace pgdriver {

struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace pgdriver
