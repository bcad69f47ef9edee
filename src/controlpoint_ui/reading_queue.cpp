#include "controlpoint_ui/reading_queue.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace controlpoint {

ReadingQueue::ReadingQueue(QWidget* form, std::function<void(const std::function<void()>&)> run)
    : form_(form), run_(std::move(run)) {}

void ReadingQueue::add(std::function<void()> action) {
    pending_.push_back(std::move(action));
    if (busy_ > 0) return;
    // A modal dialog of the station (a notice, the lot search, a setup dialog) is answered
    // first; what the readers sent meanwhile is handled after it, in the order it came.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != form_) {
        if (!drainScheduled_) {
            drainScheduled_ = true;
            QTimer::singleShot(50, form_, [this] {
                drainScheduled_ = false;
                if (!pending_.empty()) add({});
            });
        }
        return;
    }
    ++busy_;
    while (!pending_.empty()) {
        std::function<void()> a = std::move(pending_.front());
        pending_.pop_front();
        if (a) run_(a);
    }
    --busy_;
}

void ReadingQueue::asOperator(const std::function<void()>& action) {
    ++busy_;
    run_(action);
    --busy_;
    if (busy_ == 0 && !pending_.empty()) add({});
}

}  // namespace controlpoint
