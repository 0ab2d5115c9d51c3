#include "models/ResourceGovernor.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Busy = ResourceGovernor::Busy;

// A governor on a manual clock whose unload actions write to a log.
class ResourceGovernorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pressurePath = m_dir.filePath(QStringLiteral("memory"));
        writePressure(0, 0);
        m_governor = std::make_unique<ResourceGovernor>(ResourceGovernor::Options{&m_clock, m_pressurePath});
        m_governor->setUnloaders({[this] { m_unloaded.push_back("chat"); }, [this] { m_unloaded.push_back("embedding"); },
                                  [this] { m_unloaded.push_back("speech"); }, [this] { m_unloaded.push_back("vectors"); }});
    }

    void writePressure(double someAvg10, double fullAvg10)
    {
        QFile file(m_pressurePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("some avg10=%1 avg60=0.00 avg300=0.00 total=12\n"
                                  "full avg10=%2 avg60=0.00 avg300=0.00 total=3\n")
                       .arg(someAvg10, 0, 'f', 2)
                       .arg(fullAvg10, 0, 'f', 2)
                       .toLatin1());
    }

    QTemporaryDir m_dir;
    QString m_pressurePath;
    ManualClock m_clock;
    std::unique_ptr<ResourceGovernor> m_governor;
    std::vector<std::string> m_unloaded;
};

TEST_F(ResourceGovernorTest, PressureClosesTheGateFor600Seconds)
{
    EXPECT_TRUE(m_governor->allowsHeavyWork());
    m_governor->handleMemoryPressure();
    EXPECT_EQ(m_unloaded, (std::vector<std::string>{"chat", "embedding", "speech", "vectors"}));
    m_clock.advance(599s);
    EXPECT_FALSE(m_governor->allowsHeavyWork());
    m_clock.advance(1s);
    EXPECT_TRUE(m_governor->allowsHeavyWork());

    // Pressure recorded in the future (the clock was set back) keeps it closed.
    m_governor->handleMemoryPressure();
    m_clock.setNow(m_clock.now().addSecs(-3600));
    EXPECT_FALSE(m_governor->allowsHeavyWork());
}

TEST_F(ResourceGovernorTest, BusyReasonsCloseTheGateAndFreeModelsOnlyForTheFirst)
{
    m_governor->setBusy(true, Busy::recording);
    m_governor->setBusy(true, Busy::recording);
    EXPECT_EQ(m_unloaded, (std::vector<std::string>{"chat", "embedding"}));
    m_governor->setBusy(true, Busy::importing);
    EXPECT_EQ(m_unloaded.size(), 2u);

    m_governor->setBusy(false, Busy::recording);
    EXPECT_FALSE(m_governor->allowsHeavyWork()) << "importing remains";
    m_governor->setBusy(false, Busy::recording);
    EXPECT_FALSE(m_governor->allowsHeavyWork());
    m_governor->setBusy(false, Busy::importing);
    EXPECT_TRUE(m_governor->allowsHeavyWork());

    // With every reason cleared, the next one is a first reason again.
    m_governor->setBusy(true, Busy::importing);
    EXPECT_EQ(m_unloaded.size(), 4u);
}

TEST_F(ResourceGovernorTest, PressureDuringARecordingKeepsTheSpeechModel)
{
    m_governor->setBusy(true, Busy::recording);
    m_unloaded.clear();
    m_governor->handleMemoryPressure();
    EXPECT_EQ(m_unloaded, (std::vector<std::string>{"chat", "embedding", "vectors"}));

    m_clock.advance(300s);
    m_governor->setBusy(false, Busy::recording);
    EXPECT_FALSE(m_governor->allowsHeavyWork()) << "600 s have not passed since the event";
    m_clock.advance(300s);
    EXPECT_TRUE(m_governor->allowsHeavyWork());
}

TEST_F(ResourceGovernorTest, MonitoringReportsRisesOfThePressureLevel)
{
    m_governor->startMonitoring();
    m_governor->startMonitoring();
    EXPECT_EQ(m_clock.pendingTimerCount(), 1u) << "one watch, however often it is started";

    m_clock.advance(ResourceGovernor::kPollInterval);
    EXPECT_TRUE(m_unloaded.empty());
    EXPECT_TRUE(m_governor->allowsHeavyWork());

    writePressure(25, 0); // warning
    m_clock.advance(ResourceGovernor::kPollInterval);
    EXPECT_EQ(m_unloaded.size(), 4u);
    EXPECT_FALSE(m_governor->allowsHeavyWork());

    m_clock.advance(ResourceGovernor::kPollInterval * 3);
    EXPECT_EQ(m_unloaded.size(), 4u) << "staying at a level is not a new event";

    writePressure(60, 30); // critical
    m_clock.advance(ResourceGovernor::kPollInterval);
    EXPECT_EQ(m_unloaded.size(), 8u);

    writePressure(0, 0);
    m_clock.advance(ResourceGovernor::kPollInterval);
    writePressure(25, 0);
    m_clock.advance(ResourceGovernor::kPollInterval);
    EXPECT_EQ(m_unloaded.size(), 12u) << "a new rise after calm";
}

TEST(ResourceGovernorFacts, PressureFileReadingAndLowMemoryLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("memory"));
    EXPECT_EQ(ResourceGovernor::readPressureLevel(path), std::nullopt) << "no file";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage\n");
    file.close();
    EXPECT_EQ(ResourceGovernor::readPressureLevel(path), std::nullopt);

    // The running kernel's own file, when it has one, reads.
    if (QFile::exists(QStringLiteral("/proc/pressure/memory"))) {
        EXPECT_TRUE(ResourceGovernor::readPressureLevel(QStringLiteral("/proc/pressure/memory")).has_value());
    }

    constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;
    EXPECT_TRUE(ResourceGovernor::isLowMemory(8 * GiB));
    EXPECT_TRUE(ResourceGovernor::isLowMemory(12 * GiB));
    EXPECT_FALSE(ResourceGovernor::isLowMemory(12 * GiB + 1));
    EXPECT_FALSE(ResourceGovernor::isLowMemory(16 * GiB));
    EXPECT_GT(ResourceGovernor::physicalMemoryBytes(), 0u);
}

} // namespace
} // namespace tavrik
