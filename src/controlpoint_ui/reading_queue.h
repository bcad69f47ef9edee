#pragma once
// The station's readings (reader packets, USB codes) and the operator's key actions run one
// at a time and in the order they came: a reading never cuts into another one, into an
// operator's action or into an open dialog of the station.
#include <deque>
#include <functional>

class QWidget;

namespace controlpoint {

class ReadingQueue {
public:
    // `form` is the station's form: any other modal dialog holds the queue until it is
    // answered. `run` runs one action as the form runs an event handler (its errors shown,
    // not thrown); the queue never throws what an action throws.
    ReadingQueue(QWidget* form, std::function<void(const std::function<void()>&)> run);

    // Runs `action` now, or, when a reading or an operator action is in progress or a modal
    // dialog other than the form is open, after them in arrival order. An empty action
    // queues nothing and only runs what waits.
    void add(std::function<void()> action);

    // Runs an operator's key action now; readings that arrive meanwhile wait for its end and
    // run right after it.
    void asOperator(const std::function<void()>& action);

private:
    QWidget* form_;
    std::function<void(const std::function<void()>&)> run_;
    std::deque<std::function<void()>> pending_;
    int busy_ = 0;
    bool drainScheduled_ = false;
};

}  // namespace controlpoint
