#pragma once
// Common set-up of the reader port tests: a private temporary folder for PORT.INI, a
// recording dialog service, and names of ports mapped to pseudo-terminals.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "peripherals/com_port.h"
#include "peripherals/packet_splitter.h"
#include "peripherals/port_device.h"
#include "peripherals/reader_ports.h"
#include "peripherals_ui/reader_setup.h"
#include "pty_helper.h"
#include "ui/dialog_service.h"

class ReaderPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        ui::setDialogs(&dialogs);
    }
    void TearDown() override {
        ui::setDialogs(nullptr);
        for (const QString& name : mapped_) peripherals::setPortDevice(name, {});
        qputenv("TMPDIR", oldTmp_);
    }
    // Gives a Windows port name to a fresh pseudo-terminal.
    ptytest::Pty& mapPort(const QString& name) {
        ptys_.push_back(std::make_unique<ptytest::Pty>());
        peripherals::setPortDevice(name, ptys_.back()->slavePath());
        mapped_ << name;
        return *ptys_.back();
    }
    QString iniPath() const { return peripherals::PastaTemporaria() + "PORT.INI"; }

    ui::RecordingDialogService dialogs;

private:
    QTemporaryDir tmp_;
    QByteArray oldTmp_;
    QStringList mapped_;
    std::vector<std::unique_ptr<ptytest::Pty>> ptys_;
};
