/*
 * Checks that RecordingDialogService hands out its queued inputs in order and answers nullopt once
 * the queue is empty. It also checks that every prompt's caption and text are recorded in shown.
 */
#include <gtest/gtest.h>

#include "qt_print.h"
#include "ui/dialog_service.h"

namespace {

TEST(RecordingDialogService, InputsAnswerInOrderThenCancel) {
    ui::RecordingDialogService service;
    service.inputs = {QString("31/02/2024"), std::nullopt, QString("")};
    EXPECT_EQ(service.input(nullptr, "Alteração Data Abate", "Data Abate:", ""), QString("31/02/2024"));
    EXPECT_EQ(service.input(nullptr, "c", "p", ""), std::nullopt);
    EXPECT_EQ(service.input(nullptr, "c", "p", ""), QString(""));
    EXPECT_EQ(service.input(nullptr, "c", "p", ""), std::nullopt);  // nothing queued
    // Four prompts were recorded, including the fourth, which had no queued answer.
    ASSERT_EQ(service.shown.size(), 4u);
    EXPECT_EQ(service.shown[0].caption, "Alteração Data Abate");
    EXPECT_EQ(service.shown[0].text, "Data Abate:");
}

}  // namespace
