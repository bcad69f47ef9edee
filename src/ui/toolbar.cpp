#include "ui/toolbar.h"

#include <QVariant>
#include <QWidget>

namespace ui {

int ControlTag(const QWidget* control) {
    bool ok = false;
    const int tag = control->property(kTagProperty).toInt(&ok);
    return ok ? tag : 0;
}

void SetControlTag(QWidget* control, int tag) { control->setProperty(kTagProperty, tag); }

void OrdenaBotoesToolBar(QWidget* toolBar) {
    if (!toolBar) return;
    QList<QWidget*> controls;
    for (QObject* child : toolBar->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow()) controls.append(w);
    }
    const int n = int(controls.size());
    int left = 0;
    for (int t = 0; t < n; ++t) {
        for (QWidget* w : controls) {
            if (ControlTag(w) != t) continue;
            // Hidden is the control's own switch, so the bar can be arranged before the
            // form is shown.
            if (!w->isHidden()) {
                w->move(left, w->y());
                left += w->width();
            }
            break;
        }
    }
}

}  // namespace ui
