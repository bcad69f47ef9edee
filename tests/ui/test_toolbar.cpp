#include <gtest/gtest.h>

#include "qt_print.h"

#include <QWidget>

#include "ui/toolbar.h"

namespace {

struct Bar {
    QWidget bar;
    QWidget* add(int tag, int x, int width, bool hidden = false) {
        auto* w = new QWidget(&bar);
        w->setGeometry(x, 3, width, 26);
        ui::SetControlTag(w, tag);
        if (hidden) w->hide();
        return w;
    }
};

TEST(OrdenaBotoesToolBar, HiddenControlTakesNoRoom) {
    Bar b;
    // Created out of order and away from their places.
    QWidget* two = b.add(2, 500, 70);
    QWidget* zero = b.add(0, 300, 70);
    QWidget* one = b.add(1, 100, 50, /*hidden=*/true);
    ui::OrdenaBotoesToolBar(&b.bar);
    EXPECT_EQ(zero->x(), 0);
    EXPECT_EQ(two->x(), 70);
    EXPECT_EQ(one->x(), 100);  // not moved
    EXPECT_EQ(zero->y(), 3);   // the top is kept
    EXPECT_EQ(two->y(), 3);
}

TEST(OrdenaBotoesToolBar, WidthsAccumulateInTagOrder) {
    Bar b;
    QWidget* c = b.add(2, 0, 30);
    QWidget* a = b.add(0, 0, 70);
    QWidget* bb = b.add(1, 0, 8);
    ui::OrdenaBotoesToolBar(&b.bar);
    EXPECT_EQ(a->x(), 0);
    EXPECT_EQ(bb->x(), 70);
    EXPECT_EQ(c->x(), 78);
}

TEST(OrdenaBotoesToolBar, OutOfRangeAndRepeatedTagsStay) {
    Bar b;
    QWidget* zero = b.add(0, 40, 70);
    QWidget* zeroAgain = b.add(0, 400, 70);  // second control with tag 0
    QWidget* big = b.add(3, 600, 70);        // 3 controls: tags 0..2 only
    QWidget* negative = b.add(-1, 700, 70);  // 4 controls now: tags 0..3, so 3 moves
    ui::OrdenaBotoesToolBar(&b.bar);
    EXPECT_EQ(zero->x(), 0);
    EXPECT_EQ(zeroAgain->x(), 400);
    EXPECT_EQ(big->x(), 70);
    EXPECT_EQ(negative->x(), 700);

    Bar c;
    QWidget* first = c.add(0, 40, 70);
    QWidget* beyond = c.add(2, 600, 70);  // 2 controls: tag 2 is out of range
    ui::OrdenaBotoesToolBar(&c.bar);
    EXPECT_EQ(first->x(), 0);
    EXPECT_EQ(beyond->x(), 600);
}

TEST(OrdenaBotoesToolBar, ControlWithoutTagCountsAsZeroAndNullBarIsIgnored) {
    QWidget bar;
    auto* untagged = new QWidget(&bar);
    untagged->setGeometry(90, 0, 20, 20);
    ui::OrdenaBotoesToolBar(&bar);
    EXPECT_EQ(untagged->x(), 0);
    ui::OrdenaBotoesToolBar(nullptr);
}

TEST(OrdenaBotoesToolBar, WorksOnABarAlreadyOnScreen) {
    Bar b;
    b.bar.resize(400, 30);
    b.bar.show();
    QWidget* a = b.add(0, 200, 70);
    QWidget* c = b.add(1, 300, 70);
    a->show();  // c stays hidden: children added to a visible bar must be shown
    ui::OrdenaBotoesToolBar(&b.bar);
    EXPECT_EQ(a->x(), 0);
    EXPECT_EQ(c->x(), 300);
}

}  // namespace
