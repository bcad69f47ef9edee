#include "plant/routines.h"

#include "db/text.h"

namespace plant {

namespace {
// The item with the name, compared in upper case; null when absent.
template <class T>
const T* findByName(const std::vector<T>& items, const std::string& qualifiedName) {
    const std::string key = db::upperName(qualifiedName);
    for (const T& item : items)
        if (item.name == key) return &item;
    return nullptr;
}
}  // namespace

void Registry::addFunction(const std::string& qualifiedName, int minArgs, int maxArgs, FunctionImpl impl) {
    functions_.push_back(Function{db::upperName(qualifiedName), minArgs, maxArgs, std::move(impl)});
}

void Registry::addProcedure(const std::string& qualifiedName, int minArgs, int maxArgs, ProcedureImpl impl) {
    procedures_.push_back(Procedure{db::upperName(qualifiedName), minArgs, maxArgs, std::move(impl), {}});
}

void Registry::addProcedure(const std::string& qualifiedName, std::vector<std::string> parameterNames, int minArgs,
                            ProcedureImpl impl) {
    for (auto& p : parameterNames) p = db::upperName(p);
    const int maxArgs = static_cast<int>(parameterNames.size());
    procedures_.push_back(
        Procedure{db::upperName(qualifiedName), minArgs, maxArgs, std::move(impl), std::move(parameterNames)});
}

void Registry::markSessionOnly(const std::string& qualifiedName) {
    const std::string key = db::upperName(qualifiedName);
    for (Procedure& p : procedures_)
        if (p.name == key) p.sessionOnly = true;
}

const Registry::Function* Registry::function(const std::string& qualifiedName) const {
    return findByName(functions_, qualifiedName);
}

const Registry::Procedure* Registry::procedure(const std::string& qualifiedName) const {
    return findByName(procedures_, qualifiedName);
}

void registerSessionRoutines(Registry& r) {
    // The company of the session: a package variable in the server, one per connection here.
    r.addProcedure("VALTO.PKG_VALTO.SET_EMPRESA", 1, 1, [](RoutineContext& ctx, std::vector<db::Value>& args) {
        ctx.sessionVar("VALTO.PKG_VALTO.EMPRESA") = args[0].isEmpty() ? db::Value::null() : db::Value::int64(args[0].toInt64());
    });
    r.addFunction("VALTO.PKG_VALTO.GET_EMPRESA", 0, 0, [](RoutineContext& ctx, const std::vector<db::Value>&) {
        const db::Value& v = ctx.sessionVar("VALTO.PKG_VALTO.EMPRESA");
        return v.isUnassigned() ? db::Value::null() : v;
    });
    // The engine's date and number formats are fixed; the procedure only records that the
    // session ran it, as the set-up expects it to exist.
    r.addProcedure("VALTO.SET_NLS_PARAMETERS", 0, 0, [](RoutineContext& ctx, std::vector<db::Value>&) {
        ctx.sessionVar("VALTO.SET_NLS_PARAMETERS") = db::Value::boolean(true);
    });
    r.markSessionOnly("VALTO.PKG_VALTO.SET_EMPRESA");
    r.markSessionOnly("VALTO.SET_NLS_PARAMETERS");
}

namespace {
// Registration steps added before the registry was built.
std::vector<void (*)(Registry&)>& registrars() {
    static std::vector<void (*)(Registry&)> list;
    return list;
}
bool g_built = false;
}  // namespace

bool addRoutineRegistrar(void (*registrar)(Registry&)) {
    if (g_built) return false;
    registrars().push_back(registrar);
    return true;
}

const Registry& routines() {
    static const Registry registry = [] {
        Registry r;
        registerSessionRoutines(r);
        registerPlantRoutines(r);
        for (auto* f : registrars()) f(r);
        g_built = true;
        return r;
    }();
    return registry;
}

}  // namespace plant
