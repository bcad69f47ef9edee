#include "db/clock.h"

#include <atomic>

namespace db {

namespace {

class SystemClock final : public Clock {
public:
    DateTime now() const override { return DateTime::now(); }
    Monotonic monotonic() const override { return std::chrono::steady_clock::now(); }
};

const SystemClock g_system;
std::atomic<const Clock*> g_installed{nullptr};

}  // namespace

const Clock& systemClock() { return g_system; }

const Clock& clock() {
    const Clock* c = g_installed.load(std::memory_order_acquire);
    return c ? *c : g_system;
}

void setClock(const Clock* c) { g_installed.store(c, std::memory_order_release); }

ManualClock::ManualClock(DateTime start) : wall_(start), monotonic_(Monotonic{} + std::chrono::hours(1)) {}

DateTime ManualClock::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wall_;
}

Clock::Monotonic ManualClock::monotonic() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return monotonic_;
}

void ManualClock::advance(std::chrono::milliseconds d) {
    std::lock_guard<std::mutex> lock(mutex_);
    monotonic_ += d;
    wall_ = DateTime(wall_.days + d.count() / 86400000.0);
}

void ManualClock::set(DateTime wall) {
    std::lock_guard<std::mutex> lock(mutex_);
    wall_ = wall;
}

ScopedClock::ScopedClock(const Clock& c) : previous_(g_installed.exchange(&c, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { g_installed.store(previous_, std::memory_order_release); }

}  // namespace db
