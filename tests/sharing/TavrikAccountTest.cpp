// The sharing account's link flow against a local HTTPS server standing in
// for the sharing site: a code, polls every 2 s on a hand-driven clock, the
// token to the keyring, and the endings (approval, expiry, failure, cancel,
// a newer connect), then disconnect and forget.
#include "sharing/TavrikAccount.h"

#include "common/Clock.h"
#include "common/MainThread.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "sharing/ShareError.h"
#include "sharing/ShareService.h"
#include "storage/KeychainKey.h"
#include "support/HttpsTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Server = test::HttpsTestServer;

const QString kEmailKey = QStringLiteral("libraryAccountEmail");
const QByteArray kPending = R"({"pending":true})";
const QByteArray kApproved = R"({"token":"tok-1","email":"ada@example.com"})";

// The memory store, with writes and removals that can be held as a locked
// keyring's prompt holds them, until the test releases them. A held call
// gives up after a bound so a wrongly placed call (on the main thread, which
// the test is waiting on) fails the test rather than hanging it.
class HeldSecretStore final : public SecretStore {
public:
    explicit HeldSecretStore(SecretStoreMemory& store)
        : m_store(store)
    {
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_released.notify_all();
    }
    int heldCalls() const { return m_heldCalls; }
    bool calledOnMainThread() const { return m_onMainThread; }

    ReadResult read(const QString& account) override { return m_store.read(account); }
    SecretStatus add(const QString& account, const QString& label, const SecureBytes& bytes) override
    {
        wait();
        return m_store.add(account, label, bytes);
    }
    SecretStatus replace(const QString& account, const QString& label, const SecureBytes& bytes) override
    {
        wait();
        return m_store.replace(account, label, bytes);
    }
    SecretStatus remove(const QString& account) override
    {
        wait();
        return m_store.remove(account);
    }

private:
    void wait()
    {
        m_onMainThread = m_onMainThread || isMainThread();
        std::unique_lock lock(m_mutex);
        if (!m_held)
            return;
        ++m_heldCalls;
        m_released.wait_for(lock, std::chrono::seconds(2), [this] { return !m_held; });
    }

    SecretStoreMemory& m_store;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    std::atomic<int> m_heldCalls{0};
    std::atomic<bool> m_onMainThread{false};
};

Server::Response json(int status, const QByteArray& body, std::optional<qint64> pauseAfter = std::nullopt)
{
    return {status, {{"Content-Type", "application/json"}}, body, pauseAfter};
}

// The sharing site answers link/start with a fresh code each time, link/poll
// with `m_poll` (pending unless a test says otherwise) and unlink with {}.
// The service's work runs on the pool as in the application, counted so a
// test can wait for every answer to have landed on the main thread.
class TavrikAccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = Server::start([this](const Server::Request& request) { return answer(request); });
        if (!m_server)
            GTEST_SKIP() << Server::skipReason().toStdString();
        ASSERT_TRUE(m_folder.isValid());
        m_store = std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        m_approvalPage = m_server->url(QStringLiteral("/link/approve")).toString();
        m_config.siteBase = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server->port()));
        m_config.uploadHost = QStringLiteral("localhost");
        m_config.appVersion = QStringLiteral("1.0");
        m_config.caFile = QFile::encodeName(m_server->caFile());
    }
    void TearDown() override
    {
        if (m_server)
            m_server->resume();
        EXPECT_TRUE(drain());
    }

    // Made on first use, so a test can prepare what the account reads at start.
    ShareService& service()
    {
        if (!m_service) {
            auto runner = [this](std::function<void()> job) {
                ++m_running;
                QThreadPool::globalInstance()->start([this, job = std::move(job)] {
                    job();
                    --m_running;
                });
            };
            m_service = std::make_unique<ShareService>(m_config,
                                                       ShareService::Services{&m_keyring, m_store.get(), &m_clock, m_opener,
                                                                              [] { return QStringLiteral("Test Computer"); }, runner});
            QObject::connect(&m_service->account(), &TavrikAccount::changed, [this] { ++m_changes; });
        }
        return *m_service;
    }
    TavrikAccount& account() { return service().account(); }
    // A fresh start of the application on the same server.
    void restart()
    {
        EXPECT_TRUE(drain());
        m_service.reset();
        m_store->clear();
        m_opener->opened.clear();
        m_changes = 0;
        m_pollsBefore += polls();
        std::lock_guard lock(m_mutex);
        m_starts = 0;
    }

    Server::Response answer(const Server::Request& request)
    {
        std::lock_guard lock(m_mutex);
        if (request.path == "/api/app/link/start") {
            ++m_starts;
            const QByteArray code = m_starts == 1 ? "ABCD1234" : "WXYZ5678";
            return json(200,
                        R"({"code":")" + code + R"(","pollToken":"poll-)" + QByteArray::number(m_starts) + R"(","url":")"
                            + m_approvalPage.toUtf8() + R"("})");
        }
        if (request.path == "/api/app/link/poll")
            return m_poll;
        if (request.path == "/api/app/unlink")
            return json(200, "{}");
        return json(404, R"({"error":"Not found."})");
    }
    void setPoll(Server::Response response)
    {
        std::lock_guard lock(m_mutex);
        m_poll = std::move(response);
    }
    void setApprovalPage(const QString& url)
    {
        std::lock_guard lock(m_mutex);
        m_approvalPage = url;
    }
    int requestsTo(const QByteArray& path) const
    {
        int count = 0;
        for (const Server::Request& request : m_server->requests())
            count += request.path == path ? 1 : 0;
        return count;
    }
    int polls() const { return requestsTo("/api/app/link/poll") - m_pollsBefore; }

    // Pumps the main thread until `done`. Real time bounds only a broken run.
    static bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            if (waited.elapsed() > 10'000)
                return false;
            QThread::msleep(1);
        }
    }
    // Until all work handed to the pool is done and its answers have landed
    // (a job posts its answer before it counts as done).
    bool drain()
    {
        return waitFor([this] {
            if (m_running != 0)
                return false;
            QCoreApplication::processEvents();
            return m_running == 0;
        });
    }
    void startFlow()
    {
        account().connect();
        ASSERT_TRUE(drain());
    }
    // One sleep passes: the next poll goes out and is answered.
    void nextPoll()
    {
        const int before = polls();
        m_clock.advance(TavrikAccount::kPollInterval);
        ASSERT_TRUE(drain());
        ASSERT_EQ(polls(), before + 1);
    }

    void link(const QString& email, const QByteArray& token)
    {
        m_store->setValue(kEmailKey, email);
        ASSERT_TRUE(KeychainKey(m_secrets).store(SecureBytes::fromByteArray(token), KeychainKey::kLibraryTokenAccount).isOk());
    }
    std::optional<QByteArray> storedToken()
    {
        const std::optional<SecureBytes> bytes = KeychainKey(m_secrets).read(KeychainKey::kLibraryTokenAccount);
        if (!bytes)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    }

    std::unique_ptr<Server> m_server;
    std::mutex m_mutex;
    int m_starts = 0;
    int m_pollsBefore = 0;
    Server::Response m_poll = json(200, kPending);
    QString m_approvalPage;

    QTemporaryDir m_folder;
    std::unique_ptr<QSettings> m_store;
    SecretStoreMemory m_secrets;
    HeldSecretStore m_keyring{m_secrets};
    ManualClock m_clock;
    std::shared_ptr<UrlOpenerFake> m_opener = std::make_shared<UrlOpenerFake>();
    ShareClient::Config m_config;
    std::atomic<int> m_running{0};
    std::unique_ptr<ShareService> m_service;
    int m_changes = 0;
};

TEST_F(TavrikAccountTest, anApprovedFirstPollLinksTheAccountTwoSecondsAfterThePageOpened)
{
    struct Case {
        QByteArray answer;
        QString email;
    };
    const Case cases[] = {
        {kApproved, QStringLiteral("ada@example.com")},
        // No e-mail sent: linked all the same, with the empty text.
        {R"({"token":"tok-1","pending":false})", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        restart();
        setPoll(json(200, c.answer));

        startFlow();
        EXPECT_TRUE(account().connecting());
        EXPECT_EQ(account().code(), QStringLiteral("ABCD1234"));
        EXPECT_EQ(m_opener->opened, QList<QUrl>{QUrl(m_approvalPage)});

        m_clock.advance(TavrikAccount::kPollInterval - 1ms);
        ASSERT_TRUE(drain());
        EXPECT_EQ(polls(), 0);
        m_clock.advance(1ms);
        ASSERT_TRUE(drain());
        EXPECT_EQ(polls(), 1);

        EXPECT_EQ(account().email(), c.email);
        EXPECT_TRUE(account().linked());
        EXPECT_FALSE(account().connecting());
        EXPECT_EQ(account().code(), std::nullopt);
        EXPECT_EQ(account().problem(), std::nullopt);
        EXPECT_EQ(storedToken(), QByteArray("tok-1"));
        ASSERT_TRUE(m_store->contains(kEmailKey));
        EXPECT_EQ(m_store->value(kEmailKey).toString(), c.email);
        // Connecting, the code, then linked and done in one change.
        EXPECT_EQ(m_changes, 3);
        EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
    }
}

TEST_F(TavrikAccountTest, theCodeExpiresOnTheWallClockUnlessAnAccountIsAlreadyLinked)
{
    struct Case {
        std::optional<QString> linkedEmail;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {std::nullopt, TavrikAccount::kExpired},
        // Re-linking that runs out keeps the linked account and says nothing.
        {QStringLiteral("ada@example.com"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkedEmail.value_or(QStringLiteral("<not linked>")).toStdString());
        restart();
        if (c.linkedEmail)
            link(*c.linkedEmail, "old-token");

        startFlow();
        nextPoll();
        EXPECT_TRUE(account().connecting());
        // The deadline is wall time: a jump of the wall clock counts.
        m_clock.setNow(m_clock.now().addSecs(TavrikAccount::kDeadline.count()));
        nextPoll();

        EXPECT_FALSE(account().connecting());
        EXPECT_EQ(account().code(), std::nullopt);
        EXPECT_EQ(account().problem(), c.problem);
        EXPECT_EQ(account().email(), c.linkedEmail);
        const int before = polls();
        m_clock.advance(10s);
        ASSERT_TRUE(drain());
        EXPECT_EQ(polls(), before);
    }
}

TEST_F(TavrikAccountTest, aFailedStartPollOrKeyringEndsTheFlowWithItsSentence)
{
    // Not set up: nothing is sent.
    ShareClient::Config unset = m_config;
    unset.siteBase = QUrl();
    service().configure(unset);
    startFlow();
    EXPECT_EQ(account().problem(), ShareError::kNotSetUp);
    EXPECT_FALSE(account().connecting());
    EXPECT_TRUE(m_server->requests().isEmpty());
    service().configure(m_config);

    // The service's own error text is the sentence; connect clears the earlier one.
    startFlow();
    EXPECT_EQ(account().problem(), std::nullopt);
    setPoll(json(400, R"({"error":"That code is not valid."})"));
    nextPoll();
    EXPECT_FALSE(account().connecting());
    EXPECT_EQ(account().code(), std::nullopt);
    EXPECT_EQ(account().problem(), QStringLiteral("That code is not valid."));

    // A keyring that refuses the token leaves the account unlinked.
    setPoll(json(200, kApproved));
    m_secrets.failNext(SecretStoreMemory::Operation::replace, SecretStatus::unavailable(3));
    startFlow();
    nextPoll();
    EXPECT_EQ(account().problem(),
              QStringLiteral("The account's token could not be stored: Tavrik could not reach your keyring. "
                             "Start and unlock your desktop's keyring, then press Connect again."));
    EXPECT_FALSE(account().connecting());
    EXPECT_FALSE(account().linked());
    EXPECT_FALSE(m_store->contains(kEmailKey));
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(TavrikAccountTest, theKeyringIsWrittenAndClearedWhileTheWindowsGoOn)
{
    // Storing: the approval lands, the keyring holds its answer, the main
    // thread keeps running and the account links once the keyring answers.
    setPoll(json(200, kApproved));
    startFlow();
    m_keyring.hold();
    m_clock.advance(TavrikAccount::kPollInterval);
    ASSERT_TRUE(waitFor([this] { return m_keyring.heldCalls() == 1; }));
    EXPECT_FALSE(account().linked());
    EXPECT_TRUE(account().connecting());
    m_keyring.release();
    ASSERT_TRUE(drain());
    EXPECT_TRUE(account().linked());
    EXPECT_FALSE(account().connecting());
    EXPECT_EQ(storedToken(), QByteArray("tok-1"));

    // Forgetting: the account is unlinked at once, the token follows.
    m_keyring.hold();
    account().forget();
    EXPECT_FALSE(account().linked());
    ASSERT_TRUE(waitFor([this] { return m_keyring.heldCalls() == 2; }));
    m_keyring.release();
    ASSERT_TRUE(drain());
    EXPECT_EQ(storedToken(), std::nullopt);

    // Disconnecting clears the token on the pool too, after the service was told.
    link(QStringLiteral("ada@example.com"), "tok-9");
    m_keyring.hold();
    account().disconnect();
    ASSERT_TRUE(waitFor([this] { return m_keyring.heldCalls() == 3; }));
    m_keyring.release();
    ASSERT_TRUE(drain());
    EXPECT_FALSE(account().linked());
    EXPECT_EQ(storedToken(), std::nullopt);

    EXPECT_FALSE(m_keyring.calledOnMainThread());
}

TEST_F(TavrikAccountTest, cancelClearsTheCodeAtOnceAndDropsTheRunningPoll)
{
    // During the sleep: no further poll, ever.
    startFlow();
    nextPoll();
    const int changes = m_changes;
    account().cancel();
    EXPECT_FALSE(account().connecting());
    EXPECT_EQ(account().code(), std::nullopt);
    EXPECT_EQ(account().problem(), std::nullopt);
    EXPECT_EQ(m_changes, changes + 1);
    m_clock.advance(TavrikAccount::kDeadline + 10s);
    ASSERT_TRUE(drain());
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(account().problem(), std::nullopt);

    // During a poll whose answer would have linked: that answer is dropped.
    setPoll(json(200, kApproved, 0));
    startFlow();
    m_clock.advance(TavrikAccount::kPollInterval);
    ASSERT_TRUE(waitFor([this] { return polls() == 2; }));
    account().cancel();
    m_server->resume();
    ASSERT_TRUE(drain());
    EXPECT_FALSE(account().linked());
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(account().connecting());
    EXPECT_EQ(account().problem(), std::nullopt);
}

TEST_F(TavrikAccountTest, aReplacedFlowsLateAnswerLeavesTheNewFlowAlone)
{
    setPoll(json(200, kApproved, 0));
    startFlow();
    m_clock.advance(TavrikAccount::kPollInterval);
    ASSERT_TRUE(waitFor([this] { return polls() == 1; }));

    setPoll(json(200, kPending));
    account().connect();
    m_server->resume();
    ASSERT_TRUE(drain());
    EXPECT_TRUE(account().connecting());
    EXPECT_EQ(account().code(), QStringLiteral("WXYZ5678"));
    EXPECT_EQ(account().problem(), std::nullopt);
    EXPECT_FALSE(account().linked());
    EXPECT_EQ(storedToken(), std::nullopt);

    // The new flow goes on with its own poll token.
    nextPoll();
    EXPECT_TRUE(account().connecting());
    const QList<Server::Request> seen = m_server->requests();
    EXPECT_TRUE(seen.last().body.contains("poll-2")) << seen.last().body.toStdString();
}

TEST_F(TavrikAccountTest, onlyAnHttpsPageOnAnAllowedHostIsOpenedAndPollingGoesOnRegardless)
{
    const QString port = QString::number(m_server->port());
    struct Case {
        QString page;
        bool opened;
    };
    const Case cases[] = {
        {QStringLiteral("https://localhost:%1/link/approve").arg(port), true}, // the upload host
        {QStringLiteral("https://127.0.0.2:%1/link/approve").arg(port), false},
        {QStringLiteral("http://127.0.0.1:%1/link/approve").arg(port), false},
        {QStringLiteral("javascript:alert(1)"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        restart();
        setApprovalPage(c.page);
        startFlow();
        EXPECT_EQ(account().code(), QStringLiteral("ABCD1234"));
        EXPECT_EQ(m_opener->opened.size(), c.opened ? 1 : 0);
        nextPoll();
        EXPECT_TRUE(account().connecting());
        account().cancel();
    }
}

TEST_F(TavrikAccountTest, disconnectForgetsTheLinkWhetherOrNotTheServiceHeardOfIt)
{
    // Reachable: the service is told, with the token still stored.
    link(QStringLiteral("ada@example.com"), "tok-9");
    EXPECT_EQ(account().email(), QStringLiteral("ada@example.com"));
    account().disconnect();
    ASSERT_TRUE(drain());
    ASSERT_EQ(requestsTo("/api/app/unlink"), 1);
    EXPECT_EQ(m_server->requests().last().headers.value("authorization"), "Bearer tok-9");
    EXPECT_FALSE(account().linked());
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(m_store->contains(kEmailKey));
    EXPECT_EQ(m_changes, 1);

    // Unreachable: forgotten all the same.
    restart();
    link(QString(), "tok-9");
    EXPECT_TRUE(account().linked());
    m_server.reset();
    account().disconnect();
    ASSERT_TRUE(drain());
    EXPECT_FALSE(account().linked());
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(m_store->contains(kEmailKey));
    EXPECT_EQ(m_changes, 1);
}

TEST_F(TavrikAccountTest, forgetOrCancelWithNothingToUndoChangesNothing)
{
    account().forget();
    account().cancel();
    EXPECT_EQ(m_changes, 0);
    EXPECT_FALSE(account().linked());
    EXPECT_EQ(m_secrets.itemCount(), 0u);
    EXPECT_TRUE(m_store->allKeys().isEmpty());

    // A running flow is not touched: it still shows its code.
    startFlow();
    const int changes = m_changes;
    account().forget();
    EXPECT_TRUE(account().connecting());
    EXPECT_EQ(account().code(), QStringLiteral("ABCD1234"));
    EXPECT_EQ(m_changes, changes);
}

} // namespace
} // namespace tavrik
