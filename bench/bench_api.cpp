// The local API over loopback: /v1/search on the large store (p50 and p95 of
// whole requests, target p95 <= 60 ms), and the publisher's cost per event
// with no stream and with eight streams whose clients never read (target
// <= 20 us, flat: a slow client must not cost the publisher). Then the two
// companions end to end over the same server: `tavrik search` as a whole
// process (target <= 100 ms wall) and one tools/call search_memory round trip
// through a running tavrik-mcp (target <= 120 ms).
#include "api/LocalAPIConfig.h"
#include "api/LocalAPIServer.h"
#include "database/Database.h"
#include "support/Loopback.h"
#include "support/StoreGenerator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr int kPort = 37370;

const StoreGenerator::Store& store()
{
    return StoreGenerator::fullSize();
}

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<Database> database = std::make_shared<Database>(store().path, StoreGenerator::key());
    SecureBytes token = LocalAPIConfig::makeToken();
    EventBus bus;
    std::unique_ptr<LocalAPIServer> server;

    Fixture()
    {
        APIRouter::Providers providers;
        providers.database = [db = database] { return db; };
        server = std::make_unique<LocalAPIServer>(std::make_shared<APIRouter>(token, providers), dir.path(), bus);
        server->start(kPort);
    }
    QByteArray tokenText() const { return QByteArray(reinterpret_cast<const char*>(token.data()), qsizetype(token.size())); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// `targetName` is target_ms (a bound on p50, p95 within twice it) or target_p95_ms.
void report(benchmark::State& state, std::vector<double>& millis, const char* targetName, double targetMs)
{
    std::sort(millis.begin(), millis.end());
    if (!millis.empty()) {
        state.counters["p50_ms"] = millis[millis.size() / 2];
        state.counters["p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    }
    state.counters[targetName] = targetMs;
}

void BM_SearchOverLoopback(benchmark::State& state)
{
    Fixture& f = fixture();
    StoreGenerator generator(7);
    const QStringList queries = generator.typedQueries(200);
    std::vector<double> millis;
    std::size_t i = 0;
    for (auto _ : state) {
        const QByteArray target = "/v1/search?q=" + QUrl::toPercentEncoding(queries[int(i++ % queries.size())]);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            request("GET " + target + " HTTP/1.1\r\nAuthorization: Bearer " + f.tokenText() + "\r\n\r\n", f.server->port()));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    report(state, millis, "target_p95_ms", 60);
}
BENCHMARK(BM_SearchOverLoopback)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PublishWithSlowStreams(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<int> streams;
    for (int i = 0; i < state.range(0); ++i) {
        const int fd = connectLoopback(f.server->port());
        const QByteArray head = "GET /v1/stream?types=screen&token=" + f.tokenText() + " HTTP/1.1\r\n\r\n";
        ::send(fd, head.constData(), std::size_t(head.size()), MSG_NOSIGNAL);
        streams.push_back(fd); // never read: the slowest possible client
    }
    while (f.bus.subscriberCount() < std::size_t(state.range(0)))
        QThread::msleep(1);
    EventBus::ScreenCapture capture;
    capture.id = 1;
    capture.capturedAt = QDateTime::currentDateTimeUtc();
    capture.appName = QStringLiteral("Editor");
    capture.bundleID = QStringLiteral("org.example.editor");
    capture.source = QStringLiteral("ax");
    capture.text = QString(400, u'x');
    capture.title = QStringLiteral("Draft");
    const nlohmann::json payload = EventBus::screenPayload(capture);
    for (auto _ : state)
        f.bus.publish(EventBus::Kind::screen, payload);
    // Still listening at the end, so every event above went to all of them.
    state.counters["streams_left"] = double(f.bus.subscriberCount());
    state.counters["target_real_time_us"] = 20;
    for (const int fd : streams)
        ::close(fd);
    while (f.bus.subscriberCount() > 0)
        QThread::msleep(1);
    state.SetItemsProcessed(state.iterations());
}
// A fixed count below what eight unread streams may hold before they are cut
// off (a slow client is dropped, and then costs nothing).
BENCHMARK(BM_PublishWithSlowStreams)->Arg(0)->Arg(8)->Iterations(4000)->Unit(benchmark::kMicrosecond);

// A companion with its standard input and output on pipes.
struct Companion {
    pid_t pid = -1;
    int input = -1;
    int output = -1;

    Companion(const char* program, const std::vector<std::string>& args, const std::string& config)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::string configVariable = "TAVRIK_API_CONFIG=" + config;
        std::string locale = "LC_ALL=C.UTF-8";
        char* envp[] = {configVariable.data(), locale.data(), nullptr};
        if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
    }
    ~Companion()
    {
        if (input >= 0)
            ::close(input);
        if (output >= 0)
            ::close(output);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    // Everything up to the end of output.
    std::size_t drain() const
    {
        char buffer[65536];
        std::size_t total = 0;
        for (ssize_t n; (n = ::read(output, buffer, sizeof buffer)) > 0;)
            total += std::size_t(n);
        return total;
    }
    // One reply line.
    std::string line() const
    {
        std::string reply;
        char c;
        while (::read(output, &c, 1) == 1 && c != '\n')
            reply += c;
        return reply;
    }
};

std::string configFile()
{
    return LocalAPIConfig::path(fixture().dir.path()).toStdString();
}

void BM_CliSearchEndToEnd(benchmark::State& state)
{
    fixture();
    StoreGenerator generator(11);
    const QStringList queries = generator.typedQueries(50);
    std::vector<double> millis;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Companion cli(TAVRIK_CLI_PATH, {"search", queries[int(i++ % queries.size())].toStdString()}, configFile());
        ::close(std::exchange(cli.input, -1));
        benchmark::DoNotOptimize(cli.drain());
        ::waitpid(std::exchange(cli.pid, -1), nullptr, 0);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    report(state, millis, "target_ms", 100);
}
BENCHMARK(BM_CliSearchEndToEnd)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_McpSearchMemoryRoundTrip(benchmark::State& state)
{
    fixture();
    StoreGenerator generator(13);
    const QStringList queries = generator.typedQueries(50);
    Companion mcp(TAVRIK_MCP_PATH, {}, configFile());
    const std::string hello = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"
                              "\n";
    ::write(mcp.input, hello.data(), hello.size());
    mcp.line();
    std::vector<double> millis;
    int id = 1;
    for (auto _ : state) {
        const nlohmann::json call = {
            {"jsonrpc", "2.0"},
            {"id", id++},
            {"method", "tools/call"},
            {"params", {{"name", "search_memory"}, {"arguments", {{"query", queries[id % queries.size()].toStdString()}}}}}};
        const std::string line = call.dump() + "\n";
        const auto start = std::chrono::steady_clock::now();
        ::write(mcp.input, line.data(), line.size());
        benchmark::DoNotOptimize(mcp.line());
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    report(state, millis, "target_ms", 120);
}
BENCHMARK(BM_McpSearchMemoryRoundTrip)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
