#include "api/APIControl.h"
#include "api/LocalAPIConfig.h"
#include "database/Database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace tavrik;

namespace {

class APIControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_storage.database = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_qs), std::nullopt);
        m_storage.paths = StoragePaths(m_dir.path());
        APIControl::Hooks hooks;
        hooks.providers = [](const std::shared_ptr<Database>& database) {
            APIRouter::Providers providers;
            providers.database = [database] { return database; };
            return providers;
        };
        hooks.reveal = [this](const QString& path) { m_revealed = path; };
        hooks.preferredPort = kPort;
        m_control = std::make_unique<APIControl>(hooks);
    }

    // Runs the main thread's queue until the condition holds (results of
    // start and stop come back through it).
    template <class Condition>
    static bool waitFor(Condition condition)
    {
        QDeadlineTimer deadline(10'000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }

    std::optional<LocalAPIConfig> config() const { return LocalAPIConfig::readTrusted(m_dir.path()); }

    static constexpr int kPort = 27470;
    QTemporaryDir m_dir;
    APIControl::Storage m_storage;
    QString m_revealed;
    std::unique_ptr<APIControl> m_control;
};

} // namespace

TEST_F(APIControlTest, ReusesATrustedTokenAndRenewsOnRequest)
{
    const SecureBytes leftover = LocalAPIConfig::makeToken();
    LocalAPIConfig::write(m_dir.path(), 1, leftover);
    m_control->applyLocalAPI(true, m_storage);
    ASSERT_TRUE(waitFor([&] { return m_control->port() != 0; }));
    ASSERT_TRUE(config());
    EXPECT_TRUE(config()->token == leftover);
    EXPECT_EQ(config()->port, m_control->port());

    m_control->resetToken(m_storage);
    ASSERT_TRUE(waitFor([&] { return m_control->port() != 0 && config() && !(config()->token == leftover); }));
    // The old server's stop leaves the renewed file in place.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(config());
    EXPECT_FALSE(config()->token == leftover);

    m_control->revealConfig(m_storage);
    EXPECT_EQ(m_revealed, m_storage.paths->apiConfig());

    m_control->applyLocalAPI(false, m_storage);
    EXPECT_EQ(m_control->port(), 0);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(QFile::exists(m_storage.paths->apiConfig()));
}

TEST_F(APIControlTest, UntrustedLeftoverGetsANewTokenAndNoStorageStartsNothing)
{
    const SecureBytes leftover = LocalAPIConfig::makeToken();
    LocalAPIConfig::write(m_dir.path(), 1, leftover);
    QFile::setPermissions(m_storage.paths->apiConfig(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    m_control->applyLocalAPI(true, APIControl::Storage{});
    EXPECT_FALSE(m_control->hasServer());

    m_control->applyLocalAPI(true, m_storage);
    ASSERT_TRUE(waitFor([&] { return m_control->port() != 0; }));
    ASSERT_TRUE(config());
    EXPECT_FALSE(config()->token == leftover);
}

TEST_F(APIControlTest, AllPortsTakenReportsTheFailure)
{
    std::vector<std::unique_ptr<QTcpServer>> squatters;
    for (int i = 0; i < LocalAPIServer::kPortsTried; ++i) {
        squatters.push_back(std::make_unique<QTcpServer>());
        ASSERT_TRUE(squatters.back()->listen(QHostAddress::LocalHost, quint16(kPort + i)));
    }
    m_control->applyLocalAPI(true, m_storage);
    ASSERT_TRUE(waitFor([&] { return m_control->error().has_value(); }));
    EXPECT_EQ(*m_control->error(), APIControl::kStartFailure);
    EXPECT_FALSE(m_control->hasServer());
    EXPECT_FALSE(QFile::exists(m_storage.paths->apiConfig()));
}

TEST_F(APIControlTest, BackupWithoutStorageIsBusy)
{
    try {
        m_control->writeBackup(m_dir.filePath(u"b.tavrikbackup"_qs), u"pass"_qs, APIControl::Storage{});
        FAIL() << "no failure";
    } catch (const Backup::Failure& failure) {
        EXPECT_EQ(failure.kind(), Backup::Failure::storageBusy);
    }
}
