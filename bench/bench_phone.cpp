// Phone sync costs, printed beside their targets.
//
// Envelopes: an answer of about 1 MB (an audio chunk, the largest thing the
// computer sends) sealed and opened as a ChaCha20-Poly1305 box: target
// >= 300 MB/s each way, in envelope bytes. Beside it, the whole road of such
// an answer: written as JSON and sealed, as the computer does per answer, and
// opened and read back, as the phone does. That road is mostly the JSON text
// of a megabyte of Base64 and fresh megabyte buffers, whose page faults cost
// more than the cipher on a loaded virtual machine; it has no target of its
// own and shows what a chunk of audio costs end to end.
//
// The server: a snapshot of 500 meetings and 1,000 commitments on the
// full-size store (target <= 50 ms; the rows are added for the run and removed
// after it), a handshake that pairs a new phone over loopback (target <= 5 ms;
// keys kept in memory, not the desktop's keyring, whose D-Bus round trip is
// not the server's cost), and a 60-minute meeting's sealed audio fetched
// chunk by chunk over loopback, with the server's peak added memory (target
// <= 3x the file).
//
// Further phone benchmarks add their figure with `figure()`; main prints them
// all after the runs.
#include "common/Clock.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/RecordIO.h"
#include "insights/Commitments.h"
#include "phone/SyncCrypto.h"
#include "phone/SyncServer.h"
#include "phone/SyncWire.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/SegmentCipher.h"
#include "support/StoreGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace tavrik;
using namespace tavrik::sync;

namespace {

struct Figure {
    double value = 0;
    const char* unit = "";
    const char* target = "";
};

std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> all;
    return all;
}

void figure(const std::string& name, double value, const char* unit, const char* target)
{
    figures()[name] = {value, unit, target};
}

using Clock = std::chrono::steady_clock;

const SecureBytes& key()
{
    static const SecureBytes k = randomKey(kKeyLength).value();
    return k;
}

// 750,000 audio bytes are 1,000,000 characters of Base64: with the envelope's
// keys the JSON is just over 1 MB.
const Envelope<Response>& envelope()
{
    static const Envelope<Response> e = [] {
        Response response;
        response.audio = AudioChunk{randomBytes(750'000).value(), 1'500'000, 60'000'000};
        return Envelope<Response>{randomBytes(kChallengeLength).value(), 17, std::move(response)};
    }();
    return e;
}

// `minimumMBps` 0: the figure has no target.
void rate(benchmark::State& state, const char* name, qsizetype bytes, double seconds, const char* target, double minimumMBps = 0)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    if (seconds > 0) {
        const double mbps = double(state.iterations()) * double(bytes) / seconds / 1e6;
        figure(name, mbps, "MB/s", target);
        state.counters["MB_per_s"] = mbps;
        if (minimumMBps > 0)
            state.counters["min_MB_per_s"] = minimumMBps;
    }
}

void BM_WriteAndSealAnswer(benchmark::State& state)
{
    const qsizetype bytes = encode(envelope()).size();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<QByteArray> box = seal(key(), encode(envelope()));
        benchmark::DoNotOptimize(box->constData());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, "1 MB answer: write and seal", bytes, seconds, "none, for reference");
}

void BM_OpenAndReadAnswer(benchmark::State& state)
{
    const QByteArray json = encode(envelope());
    const QByteArray box = seal(key(), json).value();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<Envelope<Response>> read = decodeResponseEnvelope(open(key(), box).value());
        if (!read)
            state.SkipWithError("the envelope did not read back");
        benchmark::DoNotOptimize(read->seq);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, "1 MB answer: open and read", json.size(), seconds, "none, for reference");
}

void BM_SealEnvelope(benchmark::State& state)
{
    const QByteArray json = encode(envelope());
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<QByteArray> box = seal(key(), json);
        benchmark::DoNotOptimize(box->constData());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, "1 MB envelope: seal", json.size(), seconds, ">= 300 MB/s", 300);
}

void BM_OpenEnvelope(benchmark::State& state)
{
    const QByteArray json = encode(envelope());
    const QByteArray box = seal(key(), json).value();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<QByteArray> plain = open(key(), box);
        if (!plain)
            state.SkipWithError("the box did not open");
        benchmark::DoNotOptimize(plain->constData());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, "1 MB envelope: open", json.size(), seconds, ">= 300 MB/s", 300);
}

// ---- The server

const QDateTime kNow = QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
constexpr char kBenchTitle[] = "Phone bench meeting";
constexpr qsizetype kHourOfAudio = 14'400'000; // 32 kbit/s for 60 minutes

// The full-size store with 500 meetings of 40 lines each and 1,000
// commitments added for this run; removed again by clear().
struct BenchStore {
    std::shared_ptr<Database> database = bench::StoreGenerator::fullSizeDatabase();
    QTemporaryDir meetings;
    SegmentCipher cipher{randomKey(32).value()};
    std::int64_t audioMeeting = 0;

    BenchStore()
    {
        clear();
        database->write([&](Connection& writer) {
            std::int64_t first = 0;
            for (int i = 0; i < 520; ++i) {
                MeetingRecord meeting;
                meeting.title = QString::fromLatin1(kBenchTitle) + QStringLiteral(" %1").arg(i);
                meeting.startedAt = kNow.addSecs(-3600 * (i + 1));
                meeting.endedAt = meeting.startedAt.addSecs(1800);
                meeting.summary = QStringLiteral("What was said, in a paragraph or two.");
                meeting.decisions = QStringLiteral("Ship on Friday\nHire a designer\n\nMove the review");
                meeting.actionItems = QStringLiteral("Ada — send the deck — tomorrow\nBo — book the room");
                meeting.speakerNames = QStringLiteral(R"({"others-1":"Bo"})");
                insertRecord(writer, meeting);
                if (i == 0)
                    first = *meeting.id;
                for (int l = 0; l < 40; ++l) {
                    TranscriptSegment line;
                    line.meetingID = *meeting.id;
                    line.at = meeting.startedAt.addSecs(l * 20);
                    line.endAt = line.at.addSecs(15);
                    line.speaker = l % 2 ? QStringLiteral("others-1") : QStringLiteral("you");
                    line.text = QStringLiteral("A sentence someone said in the meeting, number %1.").arg(l);
                    insertRecord(writer, line);
                }
            }
            for (int c = 0; c < 1000; ++c) {
                CommitmentRecord commitment;
                commitment.kind = CommitmentRecord::Kind(c % 3);
                commitment.text = QStringLiteral("Follow up on item %1").arg(c);
                commitment.meetingID = first + c % 500;
                commitment.meetingTitle = QString::fromLatin1(kBenchTitle);
                commitment.madeAt = kNow.addSecs(-3600 * (c % 500 + 1));
                commitment.isDone = c % 4 == 0;
                if (commitment.isDone)
                    commitment.doneAt = kNow.addDays(-(c % 60));
                insertRecord(writer, commitment);
            }
            audioMeeting = first;
        });
        const QString name = QStringLiteral("%1.m4a.enc").arg(audioMeeting);
        QFile file(QDir(meetings.path()).filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(cipher.seal(randomBytes(int(kHourOfAudio)).value(), SegmentCipher::meetingAudioID(audioMeeting)));
        file.close();
        database->write([&](Connection& writer) { writer.execute("UPDATE meeting SET audioPath = ? WHERE id = ?", name, audioMeeting); });
    }
    ~BenchStore() { clear(); }

    void clear()
    {
        database->write([](Connection& writer) {
            writer.execute("DELETE FROM commitment WHERE meetingTitle = ?", QString::fromLatin1(kBenchTitle));
            writer.execute("DELETE FROM transcript WHERE meetingID IN (SELECT id FROM meeting WHERE title LIKE ?)",
                           QString::fromLatin1(kBenchTitle) + QStringLiteral(" %"));
            writer.execute("DELETE FROM meeting WHERE title LIKE ?", QString::fromLatin1(kBenchTitle) + QStringLiteral(" %"));
        });
    }

    static BenchStore& shared()
    {
        static BenchStore store;
        return store;
    }
};

// A running server over the bench store, on loopback, with an invite open.
struct BenchServer {
    ManualClock clock{kNow};
    SecretStoreMemory secrets;
    SecureBytes macKey = randomKey(32).value();
    std::unique_ptr<SyncServer> server;
    PairingInvite invite;

    BenchServer()
    {
        SyncServer::Config config;
        config.macID = QStringLiteral("BENCH-MAC");
        config.macName = QStringLiteral("Bench computer");
        config.privateKey = macKey;
        config.database = BenchStore::shared().database;
        config.cipher = BenchStore::shared().cipher;
        config.meetingsFolder = BenchStore::shared().meetings.path();
        config.secrets = &secrets;
        config.clock = &clock;
        config.listenAddress = QHostAddress::LocalHost;
        server = std::make_unique<SyncServer>(std::move(config));
        server->start();
    }

    void openInvite()
    {
        invite.macID = QStringLiteral("BENCH-MAC");
        invite.macName = QStringLiteral("Bench computer");
        invite.macKey = publicKey(macKey).value();
        invite.secret = randomBytes(kInviteSecretLength).value();
        invite.expires = kNow.addSecs(600);
        server->setInvite(invite);
    }
};

// A blocking loopback client speaking frames, as the phone does.
struct BenchPhone {
    int fd = -1;
    QByteArray buffer;
    QList<QByteArray> frames;

    explicit BenchPhone(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~BenchPhone()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void send(const QByteArray& payload)
    {
        const QByteArray bytes = frame(payload);
        ::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL);
    }
    std::optional<QByteArray> receive()
    {
        char chunk[65536];
        while (frames.isEmpty()) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return std::nullopt;
            buffer.append(chunk, qsizetype(n));
            if (std::optional<QList<QByteArray>> cut = takeFrames(buffer))
                frames.append(*cut);
        }
        return frames.takeFirst();
    }
};

// Pairs a new phone on `phone`'s connection: its key and the connection's
// challenge, or nothing.
struct Paired {
    SecureBytes key;
    QByteArray challenge;
};
std::optional<Paired> pair(BenchServer& bench, BenchPhone& phone, const QString& phoneID)
{
    const SecureBytes phonePrivate = randomKey(32).value();
    Opening opening;
    opening.phoneID = phoneID;
    opening.phoneName = QStringLiteral("Bench iPhone");
    opening.phoneKey = publicKey(phonePrivate).value();
    opening.proof = pairingProof(bench.invite.secret, *opening.phoneKey, phoneID);
    phone.send(encode(opening));
    const std::optional<QByteArray> answer = phone.receive();
    const std::optional<Challenge> challenge = answer ? decodeChallenge(*answer) : std::nullopt;
    if (!challenge || !challenge->challenge)
        return std::nullopt;
    std::optional<SecureBytes> key = sessionKey(phonePrivate, bench.invite.macKey, bench.invite.macID, phoneID);
    if (!key)
        return std::nullopt;
    return Paired{std::move(*key), *challenge->challenge};
}

void BM_Snapshot(benchmark::State& state)
{
    BenchServer bench;
    Request request;
    request.kind = RequestKind::snapshot;
    double seconds = 0;
    std::size_t meetings = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const Response response = bench.server->handle(request, QStringLiteral("PHONE"));
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!response.snapshot)
            state.SkipWithError("the snapshot failed");
        meetings = response.snapshot ? std::size_t(response.snapshot->meetings.size()) : 0;
    }
    state.counters["meetings"] = double(meetings);
    figure("snapshot, 500 meetings + 1,000 commitments", seconds * 1000 / double(state.iterations()), "ms", "<= 50 ms");
    state.counters["snapshot_ms"] = seconds * 1000 / double(state.iterations());
    state.counters["target_snapshot_ms"] = 50;
}

void BM_HandshakeWithPairing(benchmark::State& state)
{
    BenchServer bench;
    double seconds = 0;
    int n = 0;
    for (auto _ : state) {
        bench.openInvite();
        const auto start = Clock::now();
        BenchPhone phone(bench.server->port());
        const std::optional<Paired> paired = pair(bench, phone, QStringLiteral("PHONE-%1").arg(++n));
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!paired)
            state.SkipWithError("the phone was not paired");
    }
    figure("handshake with pairing", seconds * 1000 / double(state.iterations()), "ms", "<= 5 ms");
    state.counters["handshake_ms"] = seconds * 1000 / double(state.iterations());
    state.counters["target_handshake_ms"] = 5;
}

// Peak resident memory since the last reset, and the reset (Linux clear_refs).
double peakResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
double residentNowMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
bool resetPeak()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    return bool(refs.flush());
}

void BM_AudioOverLoopback(benchmark::State& state)
{
    BenchServer bench;
    bench.openInvite();
    BenchPhone phone(bench.server->port());
    const std::optional<Paired> paired = pair(bench, phone, QStringLiteral("AUDIO-PHONE"));
    if (!paired) {
        state.SkipWithError("the phone was not paired");
        return;
    }
    double seconds = 0;
    double addedMB = 0;
    std::int64_t seq = 0;
    std::int64_t fetched = 0;
    for (auto _ : state) {
        const double before = residentNowMB();
        const bool peakReset = resetPeak();
        const auto start = Clock::now();
        std::int64_t offset = 0;
        std::int64_t total = 1;
        fetched = 0;
        while (offset < total) {
            Request request;
            request.kind = RequestKind::audio;
            request.meetingID = BenchStore::shared().audioMeeting;
            request.offset = offset;
            phone.send(seal(paired->key, encode(Envelope<Request>{paired->challenge, seq++, request})).value());
            const std::optional<QByteArray> box = phone.receive();
            const std::optional<QByteArray> plain = box ? open(paired->key, *box) : std::nullopt;
            const std::optional<Envelope<Response>> answer = plain ? decodeResponseEnvelope(*plain) : std::nullopt;
            if (!answer || !answer->body.audio) {
                state.SkipWithError("no audio chunk");
                return;
            }
            total = answer->body.audio->total;
            offset = answer->body.audio->offset + answer->body.audio->data.size();
            fetched += answer->body.audio->data.size();
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (peakReset)
            addedMB = std::max(addedMB, peakResidentMB() - before);
    }
    const double fileMB = double(kHourOfAudio) / (1024.0 * 1024.0);
    figure("60-minute audio over loopback", seconds * 1000 / double(state.iterations()), "ms", "none, for reference");
    figure("audio: server peak added memory", addedMB / fileMB, "x file", "<= 3x the file");
    state.counters["peak_added_x_file"] = addedMB / fileMB;
    state.counters["target_peak_added_x_file"] = 3;
    state.counters["MB"] = double(fetched) / 1e6;
}

} // namespace

BENCHMARK(BM_SealEnvelope)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenEnvelope)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WriteAndSealAnswer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenAndReadAnswer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HandshakeWithPairing)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AudioOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const auto& [name, f] : figures())
        std::printf("%-36s %10.1f %-5s (target %s)\n", name.c_str(), f.value, f.unit, f.target);
    return 0;
}
