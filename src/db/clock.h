#pragma once
// The process's one clock: the wall time the station reads (screens, records, logs) and the
// monotonic time that time-outs and deadlines measure. Code asks db::clock() instead of the
// machine, so a test installs a ManualClock and advances it instead of waiting.
#include <chrono>
#include <mutex>

#include "db/datetime.h"

namespace db {

class Clock {
public:
    using Monotonic = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    // The local wall time, as the station shows it.
    virtual DateTime now() const = 0;
    // A time that never goes back; only differences between two readings mean anything.
    virtual Monotonic monotonic() const = 0;
};

// The machine's clock.
const Clock& systemClock();

// The installed clock: the machine's until setClock installs another. Safe from any thread.
const Clock& clock();

// Installs `c` for the whole process; it is not owned and must outlive its installation.
// nullptr restores the machine's clock.
void setClock(const Clock* c);

// A clock that moves only when told. Wall and monotonic time advance together; set() moves
// the wall time alone (a clock adjusted by hand or by NTP).
class ManualClock : public Clock {
public:
    explicit ManualClock(DateTime start = systemClock().now());
    DateTime now() const override;
    Monotonic monotonic() const override;
    void advance(std::chrono::milliseconds d);
    void set(DateTime wall);

private:
    mutable std::mutex mutex_;
    DateTime wall_;
    Monotonic monotonic_;
};

// Installs a clock for the lifetime of the guard, then restores the one before it.
class ScopedClock {
public:
    explicit ScopedClock(const Clock& c);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const Clock* previous_;
};

}  // namespace db
