// The local API under load and hostile clients, over loopback on an empty
// store. /v1/health latency (p50, p95 of whole requests) idle, then while
// (a) twenty deadline-bound statements are sent at once, (b) thousands of
// connections that never send a word are held, (c) console results of 400 MB
// are asked for again and again, and (d) clients drip a 1 MB head and then a
// body a byte at a time. Target for (a) to (c): p95 within 2x the idle p95.
// Then resident memory before, at the peak of, and after capped console
// replies (target: settled within 50 MB of before).
#include "api/LocalAPIConfig.h"
#include "api/LocalAPIServer.h"
#include "database/Database.h"
#include "support/Loopback.h"
#include "support/ProcessFigures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr int kPort = 37670;
constexpr int kSamples = 500;
// (a) to (c): health p95 within this many times the idle p95.
constexpr double kTimesIdleTarget = 2;

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<Database> database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), std::nullopt);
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
    QByteArray health() const { return "GET /v1/health HTTP/1.1\r\nAuthorization: Bearer " + tokenText() + "\r\n\r\n"; }
    QByteArray sql(const QByteArray& body) const
    {
        return "POST /v1/sql HTTP/1.1\r\nAuthorization: Bearer " + tokenText() + "\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double sinceMillis(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Health requests one after another; p50 and p95 in milliseconds.
std::pair<double, double> healthLatency(int samples = kSamples)
{
    Fixture& f = fixture();
    std::vector<double> millis;
    for (int i = 0; i < samples; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QByteArray head;
        request(f.health(), f.server->port(), &head);
        millis.push_back(head.startsWith("HTTP/1.1 200") ? sinceMillis(start) : 1e9);
    }
    std::sort(millis.begin(), millis.end());
    return {millis[millis.size() / 2], millis[std::min(millis.size() - 1, millis.size() * 95 / 100)]};
}

// Against the idle p95 measured just before the load starts, so the ratio is
// not skewed by whatever else the machine does meanwhile. `targetTimesIdle`
// 0: the load has no target.
void report(benchmark::State& state, std::pair<double, double> latency, double idleP95, double targetTimesIdle = 0)
{
    state.counters["p50_ms"] = latency.first;
    state.counters["p95_ms"] = latency.second;
    state.counters["idle_p95_ms"] = idleP95;
    state.counters["x_idle_p95"] = latency.second / idleP95;
    if (targetTimesIdle > 0)
        state.counters["target_x_idle_p95"] = targetTimesIdle;
}

void BM_HealthIdle(benchmark::State& state)
{
    for (auto _ : state) {
        const auto latency = healthLatency();
        report(state, latency, latency.second);
    }
}
BENCHMARK(BM_HealthIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HealthWhileTwentySlowStatements(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const double idle = healthLatency().second;
        const QByteArray endless =
            f.sql(R"({"sql":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c"})");
        std::atomic<int> busy{0};
        std::atomic<int> stopped{0};
        std::vector<double> answeredAfter(20);
        std::vector<std::thread> senders;
        const auto sent = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            senders.emplace_back([&, i] {
                QByteArray head;
                request(endless, f.server->port(), &head);
                answeredAfter[std::size_t(i)] = sinceMillis(sent);
                (head.startsWith("HTTP/1.1 503") ? busy : stopped)++;
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        report(state, healthLatency(), idle, kTimesIdleTarget);
        for (std::thread& sender : senders)
            sender.join();
        std::sort(answeredAfter.begin(), answeredAfter.end());
        state.counters["refused_busy"] = busy.load();
        state.counters["ran_to_deadline"] = stopped.load();
        state.counters["second_answer_ms"] = answeredAfter[1];
        state.counters["last_answer_ms"] = answeredAfter.back();
    }
}
BENCHMARK(BM_HealthWhileTwentySlowStatements)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HealthWhileConnectionCapIsHeld(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const double idle = healthLatency().second;
        std::vector<int> held;
        for (int i = 0; i < 5000; ++i) {
            const int fd = connectLoopback(f.server->port());
            if (fd >= 0)
                held.push_back(fd);
        }
        // Until the server has taken them all (each newcomer past the cap
        // in place of the oldest silent one): the cap is held from then on.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        report(state, healthLatency(), idle, kTimesIdleTarget);
        state.counters["idle_held"] = double(held.size());
        for (const int fd : held)
            ::close(fd);
    }
}
BENCHMARK(BM_HealthWhileConnectionCapIsHeld)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 rows of 200 KiB asked for: 400 MB without the byte cap.
QByteArray hugeResult()
{
    return fixture().sql(
        R"({"sql":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 2000) SELECT hex(zeroblob(102400)) FROM c","limit":2000})");
}

void BM_HealthWhileHugeResultsAreAskedFor(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const double idle = healthLatency().second;
        constexpr int kReplies = 10;
        std::atomic<bool> done{false};
        std::atomic<std::size_t> replyBytes{0};
        std::thread asker([&] {
            for (int i = 0; i < kReplies; ++i)
                replyBytes = request(hugeResult(), f.server->port());
            done = true;
        });
        // Health all the while the replies are built and sent.
        std::vector<double> millis;
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            QByteArray head;
            request(f.health(), f.server->port(), &head);
            millis.push_back(head.startsWith("HTTP/1.1 200") ? sinceMillis(start) : 1e9);
        }
        asker.join();
        std::sort(millis.begin(), millis.end());
        report(state, {millis[millis.size() / 2], millis[std::min(millis.size() - 1, millis.size() * 95 / 100)]}, idle, kTimesIdleTarget);
        state.counters["health_samples"] = double(millis.size());
        state.counters["reply_MiB"] = double(replyBytes) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_HealthWhileHugeResultsAreAskedFor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HealthWhileHeadsDrip(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const double idle = healthLatency().second;
        std::atomic<bool> done{false};
        std::vector<std::thread> drippers;
        for (int i = 0; i < int(state.range(0)); ++i) {
            drippers.emplace_back([&] {
                const int fd = connectLoopback(f.server->port());
                QByteArray head = "POST /v1/nothing HTTP/1.1\r\nContent-Length: 100000\r\n";
                while (head.size() < 1000 * 1000)
                    head += "X-Padding: " + QByteArray(1000, 'p') + "\r\n";
                head += "\r\n";
                ::send(fd, head.constData(), std::size_t(head.size()), MSG_NOSIGNAL);
                const int noDelay = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
                while (!done && ::send(fd, "b", 1, MSG_NOSIGNAL) == 1)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                ::close(fd);
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        report(state, healthLatency(), idle);
        done = true;
        for (std::thread& dripper : drippers)
            dripper.join();
    }
}
BENCHMARK(BM_HealthWhileHeadsDrip)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryAroundCappedConsoleReplies(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        request(f.sql(R"({"sql":"SELECT 1"})"), f.server->port()); // the console's connection is open
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double before = residentMB();
        std::atomic<bool> done{false};
        std::atomic<double> peak{before};
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak.load(), residentMB());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::size_t bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < int(state.range(0)); ++i)
            bytes = request(hugeResult(), f.server->port());
        state.counters["ms_per_reply"] = sinceMillis(start) / double(state.range(0));
        done = true;
        sampler.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.counters["before_MB"] = before;
        state.counters["peak_MB"] = peak.load();
        const double settled = residentMB();
        state.counters["settled_MB"] = settled;
        state.counters["settled_added_MB"] = settled - before;
        state.counters["target_settled_added_MB"] = 50;
        state.counters["reply_MiB"] = double(bytes) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_MemoryAroundCappedConsoleReplies)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
