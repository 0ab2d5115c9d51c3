// Requests to outside apps: one perform over loopback HTTPS with a fresh
// connection and TLS handshake every time, as every send makes (target p95
// 30 ms), and reading every kind's settings from the real keyring (reported
// only; skipped without a Secret Service, e.g. outside tests/support/with-keyring).
#include "common/Clock.h"
#include "connectors/ConnectorRequests.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "support/HttpsTestServer.h"
#include "support/Latency.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>

using namespace tavrik;

namespace {

void BM_PerformFreshConnection(benchmark::State& state)
{
    test::HttpsTestServer::Options options;
    options.hostNames = {QStringLiteral("api.linear.app")};
    const auto server = test::HttpsTestServer::start(
        [](const test::HttpsTestServer::Request&) {
            return test::HttpsTestServer::Response{200, {}, R"({"data":{"teams":{"nodes":[{"id":"t1","name":"Engineering"}]}}})", {}};
        },
        options);
    if (!server) {
        state.SkipWithError(test::HttpsTestServer::skipReason().toStdString().c_str());
        return;
    }
    ConnectorClient::Transport transport;
    transport.caFile = QFile::encodeName(server->caFile());
    transport.connectTo = {"api.linear.app:443:127.0.0.1:" + QByteArray::number(server->port())};
    ConnectorRequest request = connectors::baseRequest(QUrl(QStringLiteral("https://api.linear.app/graphql")), "Tavrik/bench");
    request.headers.emplaceBack("Authorization", "lin_api_bench");
    request.body =
        R"({"query":"query($key: String!) { teams(filter: { key: { eq: $key } }) { nodes { id name } } }","variables":{"key":"ENG"}})";
    const std::set<QString> hosts{QStringLiteral("api.linear.app")};

    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(connectors::perform(request, ConnectorKind::linear, hosts, transport, {}));
        millis.push_back(bench::millisSince(start));
        state.SetIterationTime(millis.back() / 1000);
    }
    bench::reportP95Latency(state, millis, 30);
}
BENCHMARK(BM_PerformFreshConnection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ConnectedKindsOnTheKeyring(benchmark::State& state)
{
    SecretStoreLibsecret keyring(std::chrono::seconds(5));
    if (keyring.read(QStringLiteral("connector-slack")).status.code == SecretStatus::Code::noService) {
        state.SkipWithError("no Secret Service in this session; run under tests/support/with-keyring");
        return;
    }
    ManualClock clock;
    const ConnectorClient client({&keyring, &clock, QString(), {}});
    client.save({{QStringLiteral("webhook"), QStringLiteral("https://hooks.slack.com/services/bench")}}, ConnectorKind::slack);

    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(client.connectedKinds());
        millis.push_back(bench::millisSince(start));
        state.SetIterationTime(millis.back() / 1000);
    }
    client.remove(ConnectorKind::slack);
    state.counters["p50_ms"] = bench::percentile(millis, 0.50);
    state.counters["p95_ms"] = bench::percentile(millis, 0.95);
}
BENCHMARK(BM_ConnectedKindsOnTheKeyring)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
