#include "db/lost_commit.h"

#include <thread>

#include "db/error.h"

namespace db {

bool isLostConnection(const std::exception& e) {
    const auto* d = dynamic_cast<const Error*>(&e);
    return d && (d->code() == "ORA-03113" || d->code() == "ORA-03114");
}

bool isUndecidedCommit(const std::exception& e) { return dynamic_cast<const UndecidedCommit*>(&e) != nullptr; }

CommitOutcome commitChecked(Connection& c, const std::function<bool(Connection&)>& stored,
                            const std::function<void()>& waiting, std::chrono::milliseconds bound) {
    try {
        c.commit();
        return CommitOutcome::Committed;
    } catch (const Error& e) {
        if (!isLostConnection(e)) throw;
        const Error lost = e;
        if (waiting) waiting();
        const auto deadline = std::chrono::steady_clock::now() + (bound.count() > 0 ? bound : c.params().commitCheck);
        std::string last = lost.what();
        for (;;) {
            bool absent = false;
            try {
                c.ensureUsable();
                // The lost session, still running, may yet commit: only its end settles it.
                if (c.previousSessionEnded()) {
                    if (stored(c)) return CommitOutcome::FoundAfterLoss;
                    absent = true;
                } else {
                    last = "a sessão anterior ainda está no servidor";
                }
            } catch (const Error& again) {
                last = again.what();
            }
            if (absent) throw lost;
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        throw UndecidedCommit("ORA-03113: end-of-file on communication channel [resposta da gravação perdida e não verificada: " +
                                  last + "; confira o registro antes de confirmar de novo]",
                              "ORA-03113");
    }
}

}  // namespace db
