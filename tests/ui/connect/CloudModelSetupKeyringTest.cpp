// The cloud provider set-up over the real keyring and a provider scripted on
// a local HTTPS server: what a refused and an accepted key leave in the
// keyring, and the key's removal. Runs inside a private D-Bus session with its
// own unlocked gnome-keyring (tests/support/with-keyring).
#include "ui/connect/CloudModelSetupModel.h"

#include "platform/secrets/SecretStoreLibsecret.h"
#include "support/HttpsTestServer.h"
#include "support/XvfbSession.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using Provider = CloudModels::Provider;

const QByteArray kGoodKey = "sk-ant-good-123";

// What another client of the keyring finds for the account; empty when none.
QByteArray lookup(const QString& account)
{
    QProcess process;
    process.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("account"), account});
    if (!process.waitForStarted() || !process.waitForFinished(30'000))
        return {};
    return process.readAllStandardOutput();
}

// The keyring, except that it keeps every key it is asked to delete.
class KeepingStore final : public SecretStore {
public:
    explicit KeepingStore(SecretStore& inner)
        : m_inner(inner)
    {
    }
    ReadResult read(const QString& account) override { return m_inner.read(account); }
    SecretStatus add(const QString& account, const QString& label, const SecureBytes& bytes) override
    {
        return m_inner.add(account, label, bytes);
    }
    SecretStatus replace(const QString& account, const QString& label, const SecureBytes& bytes) override
    {
        return m_inner.replace(account, label, bytes);
    }
    SecretStatus remove(const QString&) override { return SecretStatus::unavailable(1); }

private:
    SecretStore& m_inner;
};

class CloudModelSetupKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            GTEST_SKIP() << "secret-tool is not installed (Debian package libsecret-tools)";
        m_server = test::HttpsTestServer::start([](const test::HttpsTestServer::Request& request) -> test::HttpsTestServer::Response {
            if (request.path != "/v1/models")
                return {404, {}, {}, {}};
            if (request.headers.value("x-api-key") != kGoodKey)
                return {401, {}, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})", {}};
            return {200, {}, R"({"data":[{"id":"claude-sonnet-5"},{"id":"claude-haiku-4"}]})", {}};
        });
        if (!m_server)
            GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();
    }

    std::unique_ptr<CloudModelSetupModel> makeSetup(SecretStore& store)
    {
        CloudModels::Endpoints endpoints;
        endpoints.anthropicHost = QStringLiteral("127.0.0.1");
        endpoints.port = m_server->port();
        endpoints.caFile = QFile::encodeName(m_server->caFile());
        m_cloud = std::make_unique<CloudModels>(store, endpoints);
        m_cloud->configuredProviders();
        CloudModels* cloud = m_cloud.get();
        CloudModelSetupModel::Services services;
        services.isConfigured = [cloud](Provider provider) { return cloud->isConfigured(provider); };
        services.apiKey = [cloud](Provider provider) { return cloud->apiKey(provider); };
        services.listModels = [cloud](Provider provider, const SecureBytes& key) { return cloud->listModels(provider, key); };
        services.setKey = [cloud](const SecureBytes& key, Provider provider) { cloud->setKey(key, provider); };
        services.removeKey = [cloud](Provider provider) { cloud->removeKey(provider); };
        services.model = [this](Provider) { return m_model; };
        services.setModel = [this](Provider, const QString& model) { m_model = model; };
        auto setup = std::make_unique<CloudModelSetupModel>(std::move(services));
        setup->reset(Provider::anthropic);
        return setup;
    }

    // Until the background work has come back to the main thread.
    static bool settles(CloudModelSetupModel& setup)
    {
        return test::waitUntil([&] { return !setup.checking() && !setup.removing(); });
    }

    std::unique_ptr<test::HttpsTestServer> m_server;
    std::unique_ptr<CloudModels> m_cloud;
    SecretStoreLibsecret m_keyring;
    QString m_model = QStringLiteral("claude-sonnet-5");
};

TEST_F(CloudModelSetupKeyringTest, ARefusedKeyShowsTheProvidersAnswerAndStoresNothing)
{
    auto setup = makeSetup(m_keyring);
    setup->setKey(QStringLiteral("sk-ant-wrong"));
    setup->checkAndSave();
    EXPECT_TRUE(setup->checking());
    EXPECT_EQ(setup->checkTitle(), QStringLiteral("Checking\u2026"));
    ASSERT_TRUE(settles(*setup));

    EXPECT_EQ(setup->message(), QStringLiteral("Anthropic answered 401: invalid x-api-key"));
    EXPECT_FALSE(setup->hasKey()) << "the view shows it as the rejected-key notice";
    EXPECT_TRUE(setup->models().isEmpty());
    EXPECT_EQ(setup->key(), QStringLiteral("sk-ant-wrong")) << "kept for the user to correct";
    EXPECT_TRUE(lookup(QStringLiteral("provider-anthropic")).isEmpty());
    EXPECT_FALSE(m_cloud->isConfigured(Provider::anthropic));
}

TEST_F(CloudModelSetupKeyringTest, AnAcceptedKeyIsSavedListedAndClearedAndRemoveKeyDeletesIt)
{
    auto setup = makeSetup(m_keyring);
    setup->setKey(QStringLiteral("  ") + QString::fromLatin1(kGoodKey) + QStringLiteral("\n"));
    setup->checkAndSave();
    ASSERT_TRUE(settles(*setup));

    EXPECT_TRUE(setup->hasKey());
    EXPECT_TRUE(setup->key().isEmpty()) << "the typed key does not outlive the save";
    EXPECT_EQ(setup->models(), (QStringList{QStringLiteral("claude-haiku-4"), QStringLiteral("claude-sonnet-5")}));
    EXPECT_EQ(setup->message(), QStringLiteral("The key works. 2 models available."));
    EXPECT_EQ(lookup(QStringLiteral("provider-anthropic")), kGoodKey) << "stored trimmed, for other clients of the keyring too";

    // A later showing finds the saved key and lists with it.
    auto again = makeSetup(m_keyring);
    EXPECT_TRUE(again->hasKey());
    ASSERT_TRUE(test::waitUntil([&] { return again->models().size() == 2; }));

    again->removeKey();
    ASSERT_TRUE(settles(*again));
    EXPECT_FALSE(again->hasKey());
    EXPECT_TRUE(again->models().isEmpty());
    EXPECT_TRUE(lookup(QStringLiteral("provider-anthropic")).isEmpty());
    EXPECT_FALSE(m_cloud->isConfigured(Provider::anthropic));
    EXPECT_EQ(m_model, QStringLiteral("claude-sonnet-5")) << "the model setting is not touched";
}

TEST_F(CloudModelSetupKeyringTest, AKeyTheKeyringKeptAfterRemovalStillShowsAsSaved)
{
    KeepingStore keeping(m_keyring);
    auto setup = makeSetup(keeping);
    setup->setKey(QString::fromLatin1(kGoodKey));
    setup->checkAndSave();
    ASSERT_TRUE(settles(*setup));
    ASSERT_TRUE(setup->hasKey());

    setup->removeKey();
    ASSERT_TRUE(settles(*setup));
    EXPECT_TRUE(setup->hasKey()) << "read back from the keyring, not assumed gone";
    EXPECT_EQ(lookup(QStringLiteral("provider-anthropic")), kGoodKey);
}

} // namespace
} // namespace tavrik
