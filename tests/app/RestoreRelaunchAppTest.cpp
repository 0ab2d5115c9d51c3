// A restore in the real program: a backup of another computer's memory is
// staged beside the running program, as the backup card's restore leaves it,
// and the program is relaunched the way the card asks for it: a new copy told
// to wait for the old one, which then quits. The new copy may open the data
// folder only after the old one ended (else it would find it still running
// and step aside), and the local API then counts the restored memories.
#include "api/LocalAPIConfig.h"
#include "app/PermissionManager.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/Backup.h"
#include "storage/KeychainKey.h"
#include "support/AppProcess.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <random>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::waitUntil;

SecureBytes randomKey()
{
    std::random_device random;
    SecureBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key.data()[i] = std::uint8_t(random());
    return key;
}

class RestoreRelaunchAppTest : public test::RealAppTest {
protected:
    void SetUp() override
    {
        test::RealAppTest::SetUp();
        if (IsSkipped())
            return;
        m_curl = QStandardPaths::findExecutable(u"curl"_s);
        if (m_curl.isEmpty())
            GTEST_SKIP() << "curl is not installed";
        QSettings settings(m_folder.filePath(u"config/Tavrik/Tavrik.ini"_s), QSettings::IniFormat);
        settings.setValue(u"isRecordingEnabled"_s, false);
        settings.setValue(u"didCompleteOnboarding"_s, true);
        settings.setValue(u"localAPIEnabled"_s, true);
    }

    // The number of memories the local API counts; -1 when it does not answer.
    std::int64_t memories()
    {
        const std::optional<LocalAPIConfig> config = LocalAPIConfig::readTrusted(dataRoot());
        if (!config)
            return -1;
        QProcess curl;
        curl.start(m_curl, {u"-s"_s, u"-H"_s,
                            u"Authorization: Bearer "_s
                                + QString::fromLatin1(reinterpret_cast<const char*>(config->token.data()), qsizetype(config->token.size())),
                            u"http://127.0.0.1:%1/v1/stats"_s.arg(config->port)});
        curl.waitForFinished(10'000);
        const nlohmann::json reply = nlohmann::json::parse(curl.readAllStandardOutput().toStdString(), nullptr, false);
        return reply.is_object() && reply.contains("memories") ? reply["memories"].get<std::int64_t>() : -1;
    }

    // Another computer's memory of five captures, backed up.
    QString otherComputersBackup(const QString& passphrase)
    {
        const StoragePaths source(m_folder.filePath(u"source"_s));
        StoragePaths::createDirectories(source.root());
        const SecureBytes databaseKey = randomKey();
        {
            Database database(source.database(), databaseKey);
            for (int i = 0; i < 5; ++i) {
                CaptureRecord record;
                record.capturedAt = QDateTime(QDate(2025, 3, 1), QTime(9, i), Qt::UTC);
                record.bundleID = u"org.example.mail"_s;
                record.appName = u"Mail"_s;
                record.text = u"restored memory %1"_s.arg(i);
                database.captures().insertCapture({record});
            }
        }
        const QString archive = m_folder.filePath(u"other.tavrikbackup"_s);
        Backup::write(archive, source, passphrase, databaseKey, randomKey());
        return archive;
    }

    QString m_curl;
};

TEST_F(RestoreRelaunchAppTest, TheRelaunchedCopyWaitsForTheOldOneAndOpensTheRestoredMemory)
{
    test::AppProcess old(m_environment);
    ASSERT_TRUE(old.start(QStringLiteral(TAVRIK_APP_PATH), {u"--autostart"_s}));
    ASSERT_TRUE(old.waitForLog(u"Bootstrap complete"_s)) << old.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return memories() == 0; }, 30s)) << old.log().toStdString();

    const QString archive = otherComputersBackup(u"a long passphrase"_s);
    SecretStoreLibsecret secrets;
    const KeychainKey keychain(secrets);
    const Backup::Manifest manifest = Backup::stageRestore(archive, u"a long passphrase"_s, StoragePaths(dataRoot()), keychain);
    EXPECT_EQ(manifest.files.size(), 1);

    // The card's relaunch: the copy first, then the old one quits.
    test::AppProcess fresh(m_environment);
    ASSERT_TRUE(fresh.start(QStringLiteral(TAVRIK_APP_PATH),
                            {u"--%1=%2"_s.arg(QLatin1String(PermissionManager::kRelaunchAfterOption)).arg(old.pid())}));
    ASSERT_TRUE(old.terminate()) << old.log().toStdString();

    ASSERT_TRUE(fresh.waitForLog(u"Bootstrap complete"_s, 60s)) << fresh.log().toStdString();
    EXPECT_TRUE(fresh.log().contains(u"Restored a backup at launch"_s)) << fresh.log().toStdString();
    EXPECT_FALSE(fresh.log().contains(u"still running"_s)) << fresh.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return memories() == 5; }, 30s)) << memories() << "\n" << fresh.log().toStdString();
    EXPECT_FALSE(fresh.waitForExit(0ms)) << "the relaunched copy keeps running";
    EXPECT_TRUE(fresh.terminate());
}

} // namespace
} // namespace tavrik
