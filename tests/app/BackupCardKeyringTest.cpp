// The backup card over the application's storage parts and the desktop's secret
// store (a private keyring): an archive written, a restore staged for the
// next launch, the two failures the card words itself, one run at a time,
// and the passphrase fields emptied as a run starts.
#include "app/AppSettings.h"
#include "app/PermissionManager.h"
#include "app/StorageSession.h"
#include "app/StorageSettingsCards.h"
#include "app/WindowManager.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "platform/atspi/AccessibilitySwitch.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/Backup.h"
#include "FakeDesktopEnvironment.h"
#include "SettingsPartsFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kPassphrase = u"correct horse battery"_s;

class BackupCardKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_settings = std::make_unique<AppSettings>(std::make_unique<QSettings>(m_folder.filePath(u"Tavrik.ini"_s), QSettings::IniFormat));
        m_permissions = std::make_unique<PermissionManager>(
            PermissionManager::Probes{std::make_shared<ScreenCaptureAccessFake>(), std::make_shared<AccessibilityFake>(), m_switch},
            m_settings->store(), m_clock);
        AppEnvironment environment = test::fakeDesktopEnvironment(
            m_clock, m_secrets, [this] { return m_folder.filePath(u"data"_s); }, m_switch);
        environment.createStatusItem = false;
        m_parts = std::make_unique<test::SettingsParts>(*m_settings, *m_permissions, m_windows, std::move(environment));
        ASSERT_TRUE(m_parts->storage->prepare());
        ASSERT_TRUE(m_parts->storage->database()) << "the keyring answered";
        for (int i = 0; i < 3; ++i) {
            CaptureRecord record;
            record.capturedAt = m_clock.now().addSecs(-60 * i);
            record.bundleID = u"org.example.mail"_s;
            record.appName = u"Mail"_s;
            record.text = u"remembered %1"_s.arg(i);
            m_parts->storage->database()->captures().insertCapture({record});
        }
    }

    void TearDown() override { m_parts.reset(); }

    // The card as the storage page makes it, with the panels answered here.
    std::unique_ptr<BackupCardModel> card(const QString& path)
    {
        BackupCardModel::Services services = backupCardServices(m_parts->cardParts());
        services.chooseSaveFile = [path](const QString&) { return std::optional(path); };
        services.chooseOpenFile = [path] { return std::optional(path); };
        services.relaunch = [this] { ++m_relaunches; };
        return std::make_unique<BackupCardModel>(std::move(services));
    }

    static void run(BackupCardModel& model, bool backup, const QString& passphrase)
    {
        if (backup)
            model.chooseBackupFile();
        else
            model.chooseRestoreFile();
        model.setPassphrase(passphrase);
        model.setConfirmPassphrase(passphrase);
        ASSERT_TRUE(model.canConfirm());
        model.confirm();
    }

    static bool waitUntilIdle(BackupCardModel& model)
    {
        QElapsedTimer waited;
        waited.start();
        while (model.busy() && waited.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !model.busy();
    }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::UTC)};
    SecretStoreLibsecret m_secrets;
    std::shared_ptr<AccessibilitySwitchFake> m_switch = std::make_shared<AccessibilitySwitchFake>();
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<PermissionManager> m_permissions;
    WindowManager m_windows;
    std::unique_ptr<test::SettingsParts> m_parts;
    int m_relaunches = 0;
};

TEST_F(BackupCardKeyringTest, WritesOneRunAtATimeThenRestoresForTheNextLaunch)
{
    const QString archive = path(u"tavrik-2025-03-07.tavrikbackup"_s);
    const auto first = card(archive);
    const auto second = card(archive);
    run(*first, true, kPassphrase);
    // Running: the fields are empty at once, and a second card is refused.
    EXPECT_TRUE(first->busy());
    EXPECT_TRUE(first->passphrase().isEmpty());
    EXPECT_TRUE(first->confirmPassphrase().isEmpty());
    run(*second, false, kPassphrase);
    EXPECT_FALSE(second->busy());
    EXPECT_TRUE(second->failed());
    EXPECT_EQ(second->message(), u"A backup or restore is already running."_s);

    ASSERT_TRUE(waitUntilIdle(*first));
    EXPECT_FALSE(first->failed()) << first->message().toStdString();
    // The database is the one data file of a store without pictures.
    EXPECT_TRUE(first->message().startsWith(u"Backed up 1 file ("_s)) << first->message().toStdString();
    ASSERT_TRUE(QFile::exists(archive));
    EXPECT_FALSE(m_parts->storage->isBackupRunning());

    // Restoring stages the archive; the live store is untouched until the
    // next launch, which the card asks for a second later.
    const auto restoring = card(archive);
    run(*restoring, false, kPassphrase);
    QElapsedTimer waited;
    waited.start();
    while (restoring->message().isEmpty() && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(restoring->failed()) << restoring->message().toStdString();
    EXPECT_TRUE(restoring->message().startsWith(u"Restoring 1 file from "_s)) << restoring->message().toStdString();
    EXPECT_TRUE(restoring->message().endsWith(u"… relaunching."_s));
    ASSERT_TRUE(m_parts->storage->paths());
    EXPECT_TRUE(Backup::hasPendingRestore(*m_parts->storage->paths()));
    EXPECT_EQ(m_relaunches, 0);
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(m_relaunches, 1);
    EXPECT_FALSE(restoring->busy());
    const auto rows = m_parts->storage->database()->read(
        [](Connection& reader) { return reader.queryValue<std::int64_t>("SELECT COUNT(*) FROM capture"); });
    EXPECT_EQ(rows, std::optional<std::int64_t>(3));
}

TEST_F(BackupCardKeyringTest, AStrangerFileAndAWrongPassphraseAreToldApartAndStageNothing)
{
    const QString archive = path(u"mine.tavrikbackup"_s);
    const auto writer = card(archive);
    run(*writer, true, kPassphrase);
    ASSERT_TRUE(waitUntilIdle(*writer));
    ASSERT_FALSE(writer->failed()) << writer->message().toStdString();

    const QString stranger = path(u"notes.txt"_s);
    QFile file(stranger);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some notes, long enough to hold a header");
    file.close();

    const struct {
        QString file;
        QString passphrase;
        QString sentence;
    } cases[] = {
        {stranger, kPassphrase, u"That is not a Tavrik backup."_s},
        {archive, u"wrong horse battery"_s, u"Wrong passphrase."_s},
    };
    for (const auto& c : cases) {
        const auto restoring = card(c.file);
        run(*restoring, false, c.passphrase);
        ASSERT_TRUE(waitUntilIdle(*restoring));
        EXPECT_TRUE(restoring->failed());
        EXPECT_EQ(restoring->message(), c.sentence);
        EXPECT_FALSE(Backup::hasPendingRestore(*m_parts->storage->paths()));
    }
    m_clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(m_relaunches, 0);
}

} // namespace
} // namespace tavrik
