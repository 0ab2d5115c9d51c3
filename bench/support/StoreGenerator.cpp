#include "StoreGenerator.h"

#include "common/Text.h"
#include "database/ActivitySummary.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/EmbeddingStore.h"
#include "database/EmbeddingVector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tavrik::bench {

namespace {

constexpr int kVocabularySize = 30000;
constexpr int kTitlesPerApp = 150;
constexpr int kInsertBatch = 2000;
constexpr std::int64_t kSecondsBetweenCaptures = 2;

QDateTime firstCapture()
{
    return QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
}

// The most frequent words are real ones, so typed queries look like typed queries;
// the long tail is made of syllables.
constexpr std::array kCommonWords = {
    "the",     "of",       "and",      "to",      "in",       "is",       "that",     "for",    "it",       "with",   "as",      "was",
    "on",      "be",       "at",       "by",      "this",     "have",     "from",     "or",     "new",      "file",   "edit",    "view",
    "help",    "search",   "open",     "save",    "close",    "settings", "meeting",  "budget", "release",  "review", "plan",    "report",
    "project", "customer", "invoice",  "deploy",  "error",    "build",    "test",     "server", "design",   "team",   "quarter", "roadmap",
    "issue",   "branch",   "commit",   "message", "document", "draft",    "schedule", "call",   "notes",    "task",   "status",  "update",
    "account", "payment",  "contract", "sales",   "support",  "ticket",   "feature",  "bug",    "function", "class",  "return",  "value",
    "string",  "number",   "database", "query",   "table",    "index",    "version",  "config",
};

constexpr std::array kSyllables = {"ka", "lo", "mi", "ne", "ra", "to", "su", "vi", "pe",  "da",  "zo", "ri", "an",
                                   "el", "or", "us", "ta", "be", "ko", "li", "mu", "sa",  "te",  "no", "fi", "gu",
                                   "he", "ja", "ve", "xo", "qu", "ce", "wa", "yo", "dri", "str", "pl", "ck"};

struct App {
    const char* bundleID;
    const char* name;
    int weight;
    bool browser;
};

constexpr std::array kApps = {
    App{"org.mozilla.firefox", "Firefox", 22, true},
    App{"google-chrome", "Google Chrome", 14, true},
    App{"code", "Visual Studio Code", 16, false},
    App{"org.gnome.Terminal", "Terminal", 10, false},
    App{"com.slack.Slack", "Slack", 9, false},
    App{"thunderbird", "Thunderbird", 6, false},
    App{"libreoffice-writer", "LibreOffice Writer", 5, false},
    App{"libreoffice-calc", "LibreOffice Calc", 4, false},
    App{"org.gnome.Nautilus", "Files", 3, false},
    App{"org.gnome.Evince", "Document Viewer", 4, false},
    App{"jetbrains-idea", "IntelliJ IDEA", 4, false},
    App{"obsidian", "Obsidian", 3, false},
};

double unit(std::mt19937_64& rng)
{
    return double(rng() >> 11) * 0x1.0p-53;
}

const std::vector<QString>& vocabulary()
{
    static const std::vector<QString> words = [] {
        std::vector<QString> out;
        out.reserve(kVocabularySize);
        for (const char* w : kCommonWords)
            out.push_back(QString::fromLatin1(w));
        // Distinct made-up words: the rank written in base-(syllable count) digits.
        for (int rank = 0; std::ssize(out) < kVocabularySize; ++rank) {
            QString w;
            int n = rank + int(kSyllables.size());
            while (n > 0) {
                w += QString::fromLatin1(kSyllables[n % kSyllables.size()]);
                n /= int(kSyllables.size());
            }
            out.push_back(w);
        }
        return out;
    }();
    return words;
}

// Cumulative Zipf weights (s = 1) over the vocabulary's ranks.
const std::vector<double>& zipf()
{
    static const std::vector<double> cdf = [] {
        std::vector<double> c(kVocabularySize);
        double sum = 0;
        for (int r = 0; r < kVocabularySize; ++r) {
            sum += 1.0 / double(r + 1);
            c[r] = sum;
        }
        for (double& v : c)
            v /= sum;
        return c;
    }();
    return cdf;
}

int zipfRank(std::mt19937_64& rng)
{
    const std::vector<double>& cdf = zipf();
    return int(std::lower_bound(cdf.begin(), cdf.end(), unit(rng)) - cdf.begin());
}

const App& pickApp(std::mt19937_64& rng)
{
    int total = 0;
    for (const App& app : kApps)
        total += app.weight;
    int pick = int(unit(rng) * total);
    for (const App& app : kApps) {
        if (pick < app.weight)
            return app;
        pick -= app.weight;
    }
    return kApps.front();
}

QString storeName(const StoreGenerator::Options& o)
{
    return QStringLiteral("store-v1-c%1-e%2-d%3-s%4.sqlite").arg(o.captures).arg(o.embeddings).arg(o.dimensions).arg(o.seed);
}

void removeStore(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", ".complete"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

StoreGenerator::StoreGenerator(std::uint64_t seed)
    : m_rng(seed)
{
}

const StoreGenerator::Store& StoreGenerator::fullSize()
{
    static const Store store = prepare({captureCount(1'000'000), 0, 768, 42});
    return store;
}

const StoreGenerator::Store& StoreGenerator::monthLong()
{
    static const Store store = [] {
        bool ok = false;
        std::int64_t captures = qEnvironmentVariable("TAVRIK_BENCH_TIMELINE_CAPTURES").toLongLong(&ok);
        if (!ok || captures <= 0)
            captures = 30LL * 86400 / 2;
        return prepare({captures, 0, 768, 42});
    }();
    return store;
}

std::shared_ptr<Database> StoreGenerator::fullSizeDatabase()
{
    static const std::shared_ptr<Database> database = std::make_shared<Database>(fullSize().path, key());
    return database;
}

QDateTime StoreGenerator::after(const Store& store)
{
    return firstCapture().addSecs(store.captures * kSecondsBetweenCaptures + 60);
}

std::int64_t StoreGenerator::captureCount(std::int64_t fallback)
{
    bool ok = false;
    const std::int64_t captures = qEnvironmentVariable("TAVRIK_BENCH_CAPTURES").toLongLong(&ok);
    return ok && captures > 0 ? captures : fallback;
}

QString StoreGenerator::benchFolder()
{
    const QString configured = qEnvironmentVariable("TAVRIK_BENCH_DIR");
    return configured.isEmpty() ? QDir::temp().filePath(QStringLiteral("tavrik-bench")) : configured;
}

SecureBytes StoreGenerator::key()
{
    SecureBytes bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes.data()[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 31));
    return bytes;
}

QString StoreGenerator::word()
{
    return vocabulary()[zipfRank(m_rng)];
}

QString StoreGenerator::text(int characters)
{
    QString out;
    out.reserve(characters + 16);
    int sentence = 0;
    while (out.size() < characters) {
        QString w = word();
        if (sentence == 0 && !w.isEmpty())
            w[0] = w[0].toUpper();
        out += w;
        ++sentence;
        const double r = unit(m_rng);
        if (sentence > 6 && r < 0.12) {
            out += r < 0.03 ? QStringLiteral(".\n") : QStringLiteral(". ");
            sentence = 0;
        } else if (r < 0.16) {
            out += QStringLiteral(", ");
        } else {
            out += QLatin1Char(' ');
        }
    }
    return out.trimmed();
}

CaptureRecord StoreGenerator::capture(std::int64_t index)
{
    // Each capture from its own stream, so any capture can be made on its own.
    m_rng.seed(0x9E3779B97F4A7C15ULL * std::uint64_t(index + 1) ^ 0x5851F42D4C957F2DULL);
    const App& app = pickApp(m_rng);

    // Window titles come from a fixed pool per app.
    const int title = int(unit(m_rng) * kTitlesPerApp);
    std::mt19937_64 titleRng(std::hash<std::string>{}(app.bundleID) ^ std::uint64_t(title));
    std::swap(m_rng, titleRng);
    QString windowTitle = word() + QLatin1Char(' ') + word() + QLatin1Char(' ') + word();
    windowTitle[0] = windowTitle[0].toUpper();
    const QString host = word();
    std::swap(m_rng, titleRng);
    windowTitle += QStringLiteral(" - ") + QString::fromLatin1(app.name);

    CaptureRecord record;
    record.capturedAt = firstCapture().addSecs(index * kSecondsBetweenCaptures);
    record.bundleID = QString::fromLatin1(app.bundleID);
    record.appName = QString::fromLatin1(app.name);
    record.windowTitle = windowTitle;
    if (app.browser)
        record.url = QStringLiteral("https://%1.example.com/%2").arg(host, word());
    const double source = unit(m_rng);
    record.source = source < 0.70 ? TextSource::accessibility : source < 0.95 ? TextSource::ocr : TextSource::clipboard;
    // A few hundred to a few thousand characters, most of them short.
    const int characters = int(200.0 * std::pow(20.0, unit(m_rng) * unit(m_rng) * 1.6 + unit(m_rng) * 0.2));
    record.text = text(std::min(characters, 4000));
    record.textHash = fnv1a64(record.text);
    record.segmentID = index / 300 + 1;
    record.frameTime = double(index % 300) * double(kSecondsBetweenCaptures);
    return record;
}

std::vector<float> StoreGenerator::vector(std::int64_t index, int dimensions)
{
    std::mt19937_64 rng(0xD1B54A32D192ED03ULL * std::uint64_t(index + 7));
    std::vector<float> v(static_cast<std::size_t>(dimensions));
    double norm = 0;
    for (float& x : v) {
        // Box-Muller: normal components give directions spread evenly over the sphere.
        const double u1 = std::max(unit(rng), 1e-12);
        const double u2 = unit(rng);
        x = float(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2));
        norm += double(x) * double(x);
    }
    const float scale = float(1.0 / std::sqrt(norm));
    for (float& x : v)
        x *= scale;
    return v;
}

QStringList StoreGenerator::typedQueries(int count)
{
    m_rng.seed(0xC0FFEE);
    // Words a user would search for: skip the most common ranks.
    const auto midWord = [this] {
        for (;;) {
            const int rank = zipfRank(m_rng);
            if (rank >= 20)
                return vocabulary()[rank];
        }
    };
    QStringList queries;
    for (int i = 0; i < count; ++i) {
        const double shape = unit(m_rng);
        const QString first = midWord();
        if (shape < 0.5)
            queries.append(first + QLatin1Char(' ') + midWord().left(3 + int(unit(m_rng) * 3)));
        else if (shape < 0.8)
            queries.append(first + QLatin1Char(' ') + midWord());
        else
            queries.append(first.left(std::max<qsizetype>(4, first.size() - 1)));
    }
    return queries;
}

QStringList StoreGenerator::bundleIDs() const
{
    QStringList ids;
    for (const App& app : kApps)
        ids.append(QString::fromLatin1(app.bundleID));
    return ids;
}

StoreGenerator::Store StoreGenerator::prepare(const Options& options)
{
    const QString folder = benchFolder();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(storeName(options));
    const Store store{path, options.captures, options.embeddings, model(), options.dimensions};

    if (QFileInfo::exists(path + QStringLiteral(".complete")) && QFileInfo::exists(path)) {
        Database db(path, key());
        // Rows a benchmark inserted beyond the generated ones.
        db.write([&](Connection& w) { w.execute("DELETE FROM capture WHERE id > ?", options.captures); });
        // A store of an earlier build is counted for overviews as the program
        // does in the background after opening it.
        while (db.write([](Connection& w) { return activitysummary::fillSome(w, 100'000); }) > 0) {}
        db.writeOutsideTransaction([](Connection& w) { w.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
        return store;
    }

    removeStore(path);
    std::fprintf(stderr, "Generating %lld captures (%lld with vectors) in %s\n", static_cast<long long>(options.captures),
                 static_cast<long long>(options.embeddings), qPrintable(path));
    Database db(path, key());
    StoreGenerator generator(options.seed);
    for (std::int64_t start = 0; start < options.captures; start += kInsertBatch) {
        QList<CaptureRecord> batch;
        for (std::int64_t i = start; i < std::min(start + kInsertBatch, options.captures); ++i)
            batch.append(generator.capture(i));
        db.captures().insertCapture(batch);
        if ((start / kInsertBatch) % 50 == 49)
            std::fprintf(stderr, "  %lld captures\n", static_cast<long long>(start + kInsertBatch));
    }
    // Vectors for the newest captures, as the indexer works newest first. Ids start at 1.
    const std::int64_t firstEmbedded = options.captures - options.embeddings + 1;
    for (std::int64_t start = firstEmbedded; start <= options.captures; start += kInsertBatch) {
        QList<EmbeddingStore::EmbeddingRow> rows;
        for (std::int64_t id = start; id < std::min(start + kInsertBatch, options.captures + 1); ++id) {
            const EmbeddingVector::Quantized q = EmbeddingVector::quantize(generator.vector(id, options.dimensions));
            rows.append({id, model(), q.scale, q.bytes});
        }
        db.embeddings().saveEmbedding(rows);
    }
    db.writeOutsideTransaction([](Connection& w) {
        w.execute("INSERT INTO capture_ft(capture_ft) VALUES('optimize')");
        w.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    });
    QFile marker(path + QStringLiteral(".complete"));
    marker.open(QIODevice::WriteOnly);
    return store;
}

} // namespace tavrik::bench
