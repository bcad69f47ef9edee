#pragma once
// What a plant session on the server does beyond plain statements: the role statement the
// program runs at connect ("SET ROLE VALTO_USER IDENTIFIED BY ...") and the session's own
// set-up (its private tables).
//
// The role password never travels in a statement text (the server logs failed ones): the
// driver checks it with valto.habilitar_papel(role, password), the password a bound value,
// then takes the role and ends the check (valto.encerrar_papel()) in one transaction, so the
// membership that lets the session take the role is never committed (see pg_plant.h).
#include <optional>
#include <string>

namespace pgdriver {

struct RoleRequest {
    std::string role;      // upper case, as Oracle names it
    bool none = false;     // SET ROLE NONE
    bool identified = false;
    std::string password;  // with identified
};

// The request of a "SET ROLE ..." text; nullopt for any other statement. Throws db::Error
// ORA-00900 for a role statement the server path does not take (several roles, ALL, EXCEPT),
// without the password in its text.
std::optional<RoleRequest> parseSetRole(const std::string& sql);

// What the driver runs right after connecting, before anything else: a plant database
// (valto.abrir_sessao exists) makes the session's private tables; any other database is left
// alone.
extern const char* const kOpenSessionSql;

}  // namespace pgdriver
