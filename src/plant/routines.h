#pragma once
// The plant's package functions and procedures, implemented as the engine's own routines.
// A statement names them as Oracle does ("VALTO.PKG_VALTO.Get_Empresa", with or without
// parentheses when parameterless; procedures inside BEGIN ... END; blocks); the engine
// looks them up here by their qualified name, without regard to case.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/value.h"

namespace plant {

using Params = std::vector<std::pair<std::string, db::Value>>;
using Rows = std::vector<std::vector<db::Value>>;

// What a routine may do while it runs: statements on the same session (Oracle text, run
// through the engine like any other, inside the caller's transaction), and per-session
// state such as the company of PKG_VALTO.
class RoutineContext {
public:
    virtual ~RoutineContext() = default;
    virtual Rows query(const std::string& sql, const Params& params = {}) = 0;
    virtual void exec(const std::string& sql, const Params& params = {}) = 0;
    // A write that stands on its own, like an autonomous transaction on the server: outside a
    // transaction it runs and commits at once; inside one it is kept and written, in its own
    // transaction, as soon as the caller's transaction ends, whether committed or rolled back.
    // Written late, its errors reach nobody and are dropped.
    virtual void execAutonomous(const std::string& sql, const Params& params = {}) { exec(sql, params); }
    // Per-session package state; unassigned until set.
    virtual db::Value& sessionVar(const std::string& name) = 0;
    virtual std::string user() const = 0;
    // The server clock (SYSDATE).
    virtual db::DateTime now() const = 0;
};

using FunctionImpl = std::function<db::Value(RoutineContext&, const std::vector<db::Value>&)>;
// Procedures get their arguments by position; OUT arguments are written back into `args`
// and reach the bound parameter they were given as.
using ProcedureImpl = std::function<void(RoutineContext&, std::vector<db::Value>& args)>;

class Registry {
public:
    // qualifiedName like "VALTO_PEC.PKG_LOTE_ABATE.CURRAIS"; minArgs..maxArgs arguments.
    void addFunction(const std::string& qualifiedName, int minArgs, int maxArgs, FunctionImpl impl);
    void addProcedure(const std::string& qualifiedName, int minArgs, int maxArgs, ProcedureImpl impl);
    // A procedure whose formal parameter names are known, so that calls may also pass
    // arguments by name ("inserir_log_ecotrace(id_integracao_recurso => :id, ...)").
    // Arguments not passed reach the routine unassigned; at least minArgs must be passed.
    void addProcedure(const std::string& qualifiedName, std::vector<std::string> parameterNames, int minArgs,
                      ProcedureImpl impl);

    struct Function { std::string name; int minArgs, maxArgs; FunctionImpl impl; };
    struct Procedure {
        std::string name;
        int minArgs, maxArgs;
        ProcedureImpl impl;
        std::vector<std::string> parameterNames;  // upper case; empty when registered without names
        // Keeps session state only and touches no table: a block of such calls needs no
        // transaction, so the session set-up never waits for another station's write.
        bool sessionOnly = false;
    };
    // Marks a registered procedure as keeping session state only (see Procedure::sessionOnly).
    void markSessionOnly(const std::string& qualifiedName);
    const Function* function(const std::string& qualifiedName) const;
    const Procedure* procedure(const std::string& qualifiedName) const;
    const std::vector<Function>& functions() const { return functions_; }

private:
    std::vector<Function> functions_;
    std::vector<Procedure> procedures_;
};

// The engine's own session routines (PKG_VALTO, SET_NLS_PARAMETERS).
void registerSessionRoutines(Registry& r);
// The plant's business packages (layouts, integration log, lots, cattle, producers).
void registerPlantRoutines(Registry& r);

// Adds a further registration step (extensions, tests). Only effective when called before
// routines() is first used; returns whether it was taken, so it can initialise a static.
bool addRoutineRegistrar(void (*registrar)(Registry&));

// All routines, built once. Functions are callable in any statement (also without
// parentheses when parameterless); procedures in BEGIN ... END; blocks.
const Registry& routines();

}  // namespace plant
