#pragma once

#include "platform/PrivateBus.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Makes the process's session bus one that takes the connection and then never
// answers, not even the Hello of the handshake. GLib keeps such a stuck
// connection as the process's session bus for good, so a test using this
// fixture needs a program of its own.
class HungSessionBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available (Debian package dbus)";
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(m_bus.start(m_temp.path(), false));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    }

private:
    QTemporaryDir m_temp;
    PrivateBus m_bus;
};
