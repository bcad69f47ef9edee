#pragma once
// A commit whose answer was lost with the connection: the server may have committed or not.
// The program never guesses (never tells the operator that nothing was stored when it was,
// never invites a second confirmation of a stored record): it looks the work up by a key
// drawn before the commit, on a new connection.
#include <chrono>
#include <exception>
#include <functional>

#include "db/connection.h"
#include "db/error.h"

namespace db {

// True for the error of a connection that broke or is gone (ORA-03113, ORA-03114).
bool isLostConnection(const std::exception& e);

// A commit whose outcome could not be found out: its work may be stored or not. Still a lost
// connection (ORA-03113), but never one that stored nothing: the caller must not offer the
// same work again as if it had failed.
class UndecidedCommit : public Error {
public:
    using Error::Error;
};

// True for UndecidedCommit.
bool isUndecidedCommit(const std::exception& e);

enum class CommitOutcome {
    Committed,          // the server answered: committed
    FoundAfterLoss,     // the answer was lost; the work was found stored
};

// Commits the open transaction of `c`. When the answer is lost with the connection, connects
// again (trying for at most `bound` while the server is away) and asks `stored` whether the
// transaction's work is there: stored gives FoundAfterLoss; absent throws the lost-connection
// error (nothing was stored). When it cannot be found out within `bound` (the server does not
// come back, or the lost session does not end), throws UndecidedCommit (ORA-03113) saying
// that the record's fate is unknown. Any other failure of the commit passes on as it is.
// `waiting` is called once before the first attempt to reconnect (the station shows its
// line). A zero `bound` is the connection's ConnectParams::commitCheck.
CommitOutcome commitChecked(Connection& c, const std::function<bool(Connection&)>& stored,
                            const std::function<void()>& waiting = {},
                            std::chrono::milliseconds bound = std::chrono::milliseconds(0));

}  // namespace db
