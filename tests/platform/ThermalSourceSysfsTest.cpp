#include "platform/session/ThermalSourceSysfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tavrik {
namespace {

void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text + '\n');
}

// A copy of the kernel's layout with two zones: a CPU package with active,
// passive and critical trip points, and a sensor without any (ignored).
class ThermalSourceSysfsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QString cpu = root.filePath(QStringLiteral("thermal_zone0"));
        write(cpu + "/temp", "40000");
        write(cpu + "/trip_point_0_type", "critical");
        write(cpu + "/trip_point_0_temp", "105000");
        write(cpu + "/trip_point_1_type", "passive");
        write(cpu + "/trip_point_1_temp", "90000");
        write(cpu + "/trip_point_2_type", "active");
        write(cpu + "/trip_point_2_temp", "70000");
        write(cpu + "/trip_point_3_type", "active");
        write(cpu + "/trip_point_3_temp", "60000");
        write(cpu + "/trip_point_4_type", "hot");
        write(cpu + "/trip_point_4_temp", "0"); // disabled
        write(root.filePath(QStringLiteral("thermal_zone1/temp")), "150000");
        write(root.filePath(QStringLiteral("cooling_device0/type")), "Processor");
    }

    void setCpu(const QByteArray& milli) { write(root.filePath(QStringLiteral("thermal_zone0/temp")), milli); }

    QTemporaryDir root;
};

TEST_F(ThermalSourceSysfsTest, MapsTheTripPointsToFourLevels)
{
    ThermalSourceSysfs source(root.path());
    const struct {
        const char* temp;
        ThermalState expected;
    } cases[] = {
        {"40000", ThermalState::nominal},   {"59999", ThermalState::nominal},   {"60000", ThermalState::fair},
        {"89999", ThermalState::fair},      {"90000", ThermalState::serious},   {"104999", ThermalState::serious},
        {"105000", ThermalState::critical}, {"garbage", ThermalState::nominal}, {"-5000", ThermalState::nominal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temp);
        setCpu(c.temp);
        EXPECT_EQ(source.thermalState(), c.expected);
    }
}

TEST_F(ThermalSourceSysfsTest, NoZonesMeansNominal)
{
    QTemporaryDir empty;
    EXPECT_EQ(ThermalSourceSysfs(empty.path()).thermalState(), ThermalState::nominal);
    EXPECT_EQ(ThermalSourceSysfs(empty.filePath(QStringLiteral("missing"))).thermalState(), ThermalState::nominal);
}

} // namespace
} // namespace tavrik
