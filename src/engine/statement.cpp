// The engine's prepared statement: plain SQL on SQLite, engine commands (role, accounts,
// sequences) and anonymous blocks.
#include <algorithm>
#include <cmath>

#include "engine/catalog.h"
#include "engine/session.h"
#include "db/text.h"

namespace engine::detail {

using namespace dialect::detail;

namespace {

class EngineStatement : public db::DriverStatement {
public:
    EngineStatement(std::shared_ptr<Session> s, std::unique_ptr<CacheEntry> owned)
        : EngineStatement(std::move(s), *owned) {
        owned_ = std::move(owned);
    }

    EngineStatement(std::shared_ptr<Session> s, CacheEntry& e) : s_(std::move(s)), e_(&e), tr_(e.tr) {
        if (tr_.kind == StatementKind::Sql) {
            st_ = s_->acquire(e);
            if (!e.described) s_->describe(e, st_);
        } else {
            values_.resize(tr_.binds.size());
        }
    }

    ~EngineStatement() override {
        if (st_) s_->release(*e_, st_);
    }

    // The access layer makes one statement object per statement run: recycle their memory
    // instead of going to the allocator each time (per thread; a few kept).
    static void* operator new(size_t size) {
        if (poolGone) return ::operator new(size);
        auto& pool = freeList();
        if (size == sizeof(EngineStatement) && !pool.empty()) {
            void* p = pool.back();
            pool.pop_back();
            return p;
        }
        return ::operator new(size);
    }
    static void operator delete(void* p, size_t size) {
        if (poolGone) return ::operator delete(p);
        auto& pool = freeList();
        if (size == sizeof(EngineStatement) && pool.size() < 16) pool.push_back(p);
        else ::operator delete(p);
    }

    const std::vector<std::string>& parameterNames() const override { return tr_.binds; }

    void bind(const std::string& name, const db::Value& value) override {
        const int idx = indexOf(name);
        if (st_) {
            if (active_) {
                sqlite3_reset(st_);
                active_ = false;
            }
            bindValue(st_, idx + 1, value);
            if (idx < 64) {
                bound_ |= uint64_t(1) << idx;
                if (value.isDateTime()) dateBound_ |= uint64_t(1) << idx;
                else dateBound_ &= ~(uint64_t(1) << idx);
            }
        } else {
            values_[static_cast<size_t>(idx)] = value.isText() && value.toText().empty() ? db::Value::null() : value;
        }
    }

    db::Value parameter(const std::string& name) const override {
        if (st_) return db::Value();
        return values_[static_cast<size_t>(indexOf(name))];
    }

    void execute() override {
        pending_ = done_ = false;
        changes_ = 0;
        switch (tr_.kind) {
            case StatementKind::Sql:
                if (!tr_.viewQuery.empty() || !tr_.dropView.empty()) s_->changeView(tr_, [this] { runSql(); });
                else runSql();
                break;
            case StatementKind::Block: runBlock(); break;
            case StatementKind::SetRole: s_->setRole(tr_.objectName, tr_.secret); break;
            case StatementKind::Commit: s_->finish(true); break;
            case StatementKind::Rollback: s_->finish(false); break;
            default: runAdmin(); break;
        }
        if (!st_) done_ = true;
    }

    bool next() override {
        if (pending_) {
            pending_ = false;
            return true;
        }
        if (done_ || !st_ || !active_) return false;
        step();
        if (pending_) {
            pending_ = false;
            return true;
        }
        return false;
    }

    int columnCount() const override { return static_cast<int>(e_->names.size()); }

    std::string columnName(int index) const override { return e_->names.at(static_cast<size_t>(index)); }

    std::string declaredType(int index) const override { return e_->declTypes.at(static_cast<size_t>(index)); }

    db::Value column(int i) const override {
        if (!st_ || i < 0 || static_cast<size_t>(i) >= e_->names.size())
            throw db::Error("ORA-01007: variable not in select list: " + std::to_string(i), "ORA-01007");
        switch (sqlite3_column_type(st_, i)) {
            case SQLITE_INTEGER: {
                const int64_t v = sqlite3_column_int64(st_, i);
                if (e_->dateColumn[static_cast<size_t>(i)] == 3) throw untyped(i);
                if ((e_->dateColumn[static_cast<size_t>(i)] == 1 && !minusDateBind(i)) || dateFromBind(i))
                    return db::Value::dateTime(db::DateTime(static_cast<double>(v)));
                return db::Value::int64(v);
            }
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(st_, i);
                // Oracle's numbers have no infinity: an overflow is an error there.
                if (!std::isfinite(d)) throw db::Error("ORA-01426: numeric overflow", "ORA-01426");
                const char date = e_->dateColumn[static_cast<size_t>(i)];
                // A stored column (declared type) never carries the mark of a computed date:
                // only computed columns pay for looking.
                const bool marked = (date == 0 || date == 3) && sqlite3_value_subtype(sqlite3_column_value(st_, i)) == kDateSubtype;
                if ((date == 1 && !minusDateBind(i)) || marked || dateFromBind(i))
                    return db::Value::dateTime(db::DateTime(d));
                if (date == 3) throw untyped(i);
                return db::Value::real(d);
            }
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const char* p = static_cast<const char*>(sqlite3_column_blob(st_, i));
                const int n = sqlite3_column_bytes(st_, i);
                return db::Value::text(p ? std::string(p, static_cast<size_t>(n)) : std::string());
            }
            default: return db::Value::null();
        }
    }

    int64_t rowsAffected() const override { return changes_; }

    void reset() override {
        if (st_ && active_) sqlite3_reset(st_);
        active_ = pending_ = done_ = false;
    }

private:
    // Set when the thread's pool is gone (thread exit): later statements use the heap.
    static thread_local bool poolGone;
    struct FreeList {
        std::vector<void*> blocks;
        ~FreeList() {
            for (void* p : blocks) ::operator delete(p);
            poolGone = true;
        }
    };
    static std::vector<void*>& freeList() {
        thread_local FreeList list;
        return list.blocks;
    }

    // A number read from a column whose type the engine cannot tell: a date would read as a
    // day number (a label printing "45351.54"), so it is refused rather than guessed.
    db::Error untyped(int i) const {
        return db::Error("ORA-00932: inconsistent datatypes: the engine cannot tell whether column " +
                             e_->names.at(static_cast<size_t>(i)) +
                             " is a date or a number: it comes from a view made before the engine kept the types of "
                             "view columns; make the view again",
                         "ORA-00932");
    }

    // True when the bind a date column's value is reduced by carries a date-time: a date minus
    // a date is a number of days.
    bool minusDateBind(int i) const {
        const auto& hints = e_->tr.hints;
        if (static_cast<size_t>(i) >= hints.size() || hints[static_cast<size_t>(i)].negBind.empty()) return false;
        const auto it = std::find(tr_.binds.begin(), tr_.binds.end(), hints[static_cast<size_t>(i)].negBind);
        const size_t k = static_cast<size_t>(it - tr_.binds.begin());
        return it != tr_.binds.end() && k < 64 && ((dateBound_ >> k) & 1);
    }

    // A computed column that is a bound date-time (or one plus or minus a number).
    bool dateFromBind(int i) const {
        const auto& hints = e_->tr.hints;
        if (e_->dateColumn[static_cast<size_t>(i)] != 0 || static_cast<size_t>(i) >= hints.size()) return false;
        const ColumnHint& h = hints[static_cast<size_t>(i)];
        if (h.bind.empty()) return false;
        auto isDateBind = [this](const std::string& name) {
            const auto it = std::find(tr_.binds.begin(), tr_.binds.end(), name);
            const size_t k = static_cast<size_t>(it - tr_.binds.begin());
            return it != tr_.binds.end() && k < 64 && ((dateBound_ >> k) & 1);
        };
        return isDateBind(h.bind) && (h.negBind.empty() || !isDateBind(h.negBind));
    }

    // The position of a bind name (case-insensitive, an optional leading ':').
    int indexOf(const std::string& rawName) const {
        const size_t skip = !rawName.empty() && rawName[0] == ':' ? 1 : 0;
        const size_t n = rawName.size() - skip;
        for (size_t i = 0; i < tr_.binds.size(); ++i) {
            const std::string& b = tr_.binds[i];
            if (b.size() == n && std::equal(b.begin(), b.end(), rawName.begin() + static_cast<long>(skip), [](char x, char y) {
                    return x == ((y >= 'a' && y <= 'z') ? static_cast<char>(y - 32) : y);
                }))
                return static_cast<int>(i);
        }
        throw db::Error("ORA-01036: illegal variable name/number: " + db::upperName(rawName.substr(skip)), "ORA-01036");
    }

    void step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) {
            pending_ = true;
            return;
        }
        if (rc == SQLITE_DONE) {
            done_ = true;
            changes_ = sqlite3_stmt_readonly(st_) ? 0 : sqlite3_changes64(s_->handle());
            return;
        }
        const db::Error err = s_->error(rc);
        sqlite3_reset(st_);
        active_ = false;
        throw err;
    }

    void runSql() {
        if (active_) sqlite3_reset(st_);
        // A parameter not bound since the statement was handed out is null, not what a
        // previous user of the prepared form left in it.
        const size_t n = tr_.binds.size();
        if (n > 64) {
            if (!cleared_) sqlite3_clear_bindings(st_);
        } else if (bound_ != (n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1)) {
            for (size_t i = 0; i < n; ++i)
                if (!(bound_ & (uint64_t(1) << i))) sqlite3_bind_null(st_, static_cast<int>(i) + 1);
        }
        cleared_ = true;
        active_ = true;
        step();
    }

    void requireAdmin() const {
        if (!s_->admin()) throw db::Error("ORA-01031: insufficient privileges", "ORA-01031");
    }

    void runAdmin() {
        requireAdmin();
        InternalScope in(*s_);
        sqlite3* db = s_->handle();
        switch (tr_.kind) {
            case StatementKind::CreateSequence: s_->createSequence(tr_.objectName, tr_.start, tr_.increment); break;
            case StatementKind::DropSequence: s_->dropSequence(tr_.objectName); break;
            case StatementKind::CreateUser: createUser(db, tr_.objectName, tr_.secret); break;
            case StatementKind::AlterUser: alterUserPassword(db, tr_.objectName, tr_.secret); break;
            case StatementKind::CreateRole: createRole(db, tr_.objectName, tr_.secret); break;
            case StatementKind::Grant: grantRole(db, tr_.objectName, tr_.grantee); break;
            default: break;
        }
    }

    // Runs an Oracle statement of the block with the block's bind values.
    std::unique_ptr<db::DriverStatement> runInner(const std::string& sql) {
        auto st = s_->prepare(sql);
        for (const std::string& n : st->parameterNames()) st->bind(n, values_[static_cast<size_t>(indexOf(n))]);
        st->execute();
        return st;
    }

    db::Value evaluate(const std::string& expression) {
        auto st = runInner("SELECT " + expression + " FROM DUAL");
        if (!st->next()) return db::Value::null();
        return st->column(0);
    }

    void callProcedure(const BlockStep& step) {
        const Registry::Procedure* p = plant::routines().procedure(step.procedure);
        const bool named = std::any_of(step.args.begin(), step.args.end(), [](const BlockArg& a) { return !a.name.empty(); });
        if (named && p->parameterNames.empty())
            throw db::Error("ORA-06550: PLS-00306: wrong number or types of arguments in call to '" + step.procedure + "'", "ORA-06550");
        const size_t size = named ? p->parameterNames.size() : step.args.size();
        std::vector<db::Value> args(size);
        std::vector<int> fromBind(size, -1);
        for (size_t k = 0; k < step.args.size(); ++k) {
            const BlockArg& a = step.args[k];
            size_t pos = k;
            if (!a.name.empty()) {
                auto it = std::find(p->parameterNames.begin(), p->parameterNames.end(), a.name);
                if (it == p->parameterNames.end())
                    throw db::Error("ORA-06550: PLS-00306: wrong number or types of arguments in call to '" + step.procedure + "'",
                                    "ORA-06550");
                pos = static_cast<size_t>(it - p->parameterNames.begin());
            } else if (named && k >= size) {
                throw db::Error("ORA-06550: PLS-00306: wrong number or types of arguments in call to '" + step.procedure + "'",
                                "ORA-06550");
            }
            if (!a.bind.empty()) {
                const int bi = indexOf(a.bind);
                args[pos] = values_[static_cast<size_t>(bi)];
                if (args[pos].isUnassigned()) args[pos] = db::Value::null();
                fromBind[pos] = bi;
            } else {
                args[pos] = evaluate(a.expression);
            }
        }
        SessionContext ctx(*s_);
        p->impl(ctx, args);
        // OUT arguments reach the bound parameters they were given as.
        for (size_t k = 0; k < size; ++k)
            if (fromBind[k] >= 0) values_[static_cast<size_t>(fromBind[k])] = args[k];
    }

    // A block is one unit: when a step fails, what the earlier steps did is undone. Outside
    // a transaction it is its own transaction, holding the write lock from the start so that
    // it never fails half-way on another station's write.
    void runBlock() {
        Session& s = *s_;
        const bool own = sqlite3_get_autocommit(s.handle()) != 0;
        // Calls that keep session state only (the session set-up) need no transaction and
        // must not wait for another station's write.
        if (own && std::all_of(tr_.steps.begin(), tr_.steps.end(), [](const BlockStep& st) {
                if (!st.call) return false;
                const Registry::Procedure* p = plant::routines().procedure(st.procedure);
                return p && p->sessionOnly;
            })) {
            for (const BlockStep& step : tr_.steps) callProcedure(step);
            return;
        }
        const std::string sp = "ORA_BLOCK_" + std::to_string(s.blockDepth);
        s.execInternal(own ? "BEGIN IMMEDIATE" : "SAVEPOINT " + sp);
        ++s.blockDepth;
        try {
            for (const BlockStep& step : tr_.steps) {
                if (step.call) {
                    callProcedure(step);
                } else {
                    auto st = runInner(step.statement);
                    while (st->next()) {
                    }
                    changes_ += st->rowsAffected();
                }
            }
        } catch (...) {
            --s.blockDepth;
            try {
                if (own) {
                    s.finish(false);
                } else {
                    s.execInternal("ROLLBACK TO " + sp);
                    s.execInternal("RELEASE " + sp);
                }
            } catch (...) {
            }
            throw;
        }
        --s.blockDepth;
        if (own) s.finish(true);
        else s.execInternal("RELEASE " + sp);
    }

    std::shared_ptr<Session> s_;
    std::unique_ptr<CacheEntry> owned_;  // an entry kept out of the cache
    CacheEntry* e_;
    const Translation& tr_;
    sqlite3_stmt* st_ = nullptr;
    std::vector<db::Value> values_;
    bool active_ = false;
    uint64_t bound_ = 0;    // parameters bound (first 64)
    uint64_t dateBound_ = 0;  // of those, the ones bound to a date-time
    bool cleared_ = false;  // unbound parameters of the prepared form set to null
    bool pending_ = false;
    bool done_ = false;
    int64_t changes_ = 0;
};

thread_local bool EngineStatement::poolGone = false;

}  // namespace

std::unique_ptr<db::DriverStatement> Session::prepare(const std::string& oracleSql) {
    if (!db_) throw db::Error("ORA-03114: not connected to ORACLE", "ORA-03114");
    // The access layer prepares the same text over and over: try the last one first.
    if (last_ && lastText_ == oracleSql) return std::make_unique<EngineStatement>(shared_from_this(), *last_);
    auto it = cache_.find(oracleSql);
    if (it != cache_.end()) {
        last_ = &it->second;
        lastText_ = oracleSql;
        return std::make_unique<EngineStatement>(shared_from_this(), it->second);
    }
    auto owned = std::make_unique<CacheEntry>();
    owned->tr = translateStatement(oracleSql, &schemaTypes());
    const StatementKind k = owned->tr.kind;
    // Texts that carry a password are not kept beyond their statement.
    if (k == StatementKind::SetRole || k == StatementKind::CreateUser || k == StatementKind::AlterUser ||
        k == StatementKind::CreateRole)
        return std::make_unique<EngineStatement>(shared_from_this(), std::move(owned));
    CacheEntry& e = cache_.emplace(oracleSql, std::move(*owned)).first->second;
    return std::make_unique<EngineStatement>(shared_from_this(), e);
}

}  // namespace engine::detail
