#pragma once
// The USB barcode reader is a keyboard: it types "X", its code and Enter within tens of
// milliseconds. The collection takes those keys from the operator's, by the leading "X" and
// by time, on the process clock's monotonic time.
#include <QChar>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

#include "db/clock.h"

namespace controlpoint {

class UsbCodeCollector {
public:
    // A collection whose next key does not come within this time is dropped: an operator's
    // stray "x" must not swallow the keys that follow.
    static constexpr std::chrono::milliseconds kIdleTimeout{300};

    struct Key {
        bool taken = false;            // the key belongs to a reading
        std::optional<QString> code;   // the finished reading: the code after its "X", in capitals
    };

    // Feeds one key to `collected`, the reading so far (kept by the caller, who may clear it
    // between keys). `enter` marks Enter or a key the caller treats as one. Returns whether the
    // key was taken and, at the Enter that ends a reading, its code; `collected` is then
    // empty. A key that is not taken leaves `collected` as it found it, except that a reading
    // idle longer than kIdleTimeout is dropped first. Never fails.
    Key key(std::string& collected, QChar ch, bool enter);

private:
    std::optional<db::Clock::Monotonic> lastKey_;  // when the last key was taken
};

}  // namespace controlpoint
