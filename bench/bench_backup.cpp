// Backup and restore of a data folder holding a 1 GB store and 1 GB of segment files
// (TAVRIK_BENCH_BACKUP_MB sets both sizes, in MiB). Prints throughput and the peak
// resident memory of each operation, measured in a child process of its own so that
// neither the data generation nor the other operation counts.
// Targets: throughput bound by one PBKDF2 plus AES-GCM and the disk; peak memory at
// most twice the largest single file (entries are sealed and opened in pieces, so it
// stays at a few megabytes whatever the sizes).
#include "database/Connection.h"
#include "storage/Backup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrik;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kSegmentFileMiB = 64;
const QString kPassphrase = QStringLiteral("bench passphrase");

SecureBytes fixedKey(std::uint8_t seed)
{
    SecureBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key.data()[i] = std::uint8_t(seed + i);
    return key;
}

void makeStore(const QString& path, qint64 mib)
{
    const SecureBytes key = fixedKey(1);
    Connection::Options options;
    options.key = &key;
    Connection connection(path, options);
    connection.executeScript("CREATE TABLE blob(id INTEGER PRIMARY KEY, content BLOB);");
    for (qint64 done = 0; done < mib; done += 64) {
        const qint64 rows = std::min<qint64>(64, mib - done);
        connection.executeScript("BEGIN; INSERT INTO blob(content) SELECT randomblob(1048576) FROM "
                                 "(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                                 + std::to_string(rows) + ") SELECT x FROM n); COMMIT;");
    }
    connection.executeScript("PRAGMA wal_checkpoint(TRUNCATE);");
}

void makeSegments(const QString& folder, qint64 mib)
{
    std::vector<unsigned char> chunk(4 * kMiB);
    for (qint64 index = 0; index * kSegmentFileMiB < mib; ++index) {
        QFile file(folder + QStringLiteral("/%1.mov.enc").arg(index + 1));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        const qint64 size = std::min(kSegmentFileMiB, mib - index * kSegmentFileMiB) * kMiB;
        for (qint64 written = 0; written < size; written += qint64(chunk.size())) {
            RAND_bytes(chunk.data(), int(chunk.size()));
            file.write(reinterpret_cast<const char*>(chunk.data()), qint64(chunk.size()));
        }
    }
}

qint64 folderBytes(const QString& folder, qint64* largest)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isDir()) {
            total += folderBytes(info.filePath(), largest);
        } else {
            total += info.size();
            *largest = std::max(*largest, info.size());
        }
    }
    return total;
}

// Runs `work` in a child process and prints its time and peak resident memory.
// Returns the figures as a row of Google Benchmark's JSON (empty when the
// child failed), for `make bench`'s closing table of targets.
std::string measure(const char* name, qint64 bytes, qint64 largestFile, const std::function<void()>& work)
{
    std::fflush(stdout);
    int row[2];
    if (::pipe(row) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(row[0]);
        QElapsedTimer timer;
        timer.start();
        try {
            work();
        } catch (const std::exception& error) {
            std::printf("%s failed: %s\n", name, error.what());
            std::fflush(stdout);
            ::_exit(1);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const double peakMiB = double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
        std::printf("%-8s %7.0f MiB in %6.2f s = %6.0f MiB/s   peak RSS %6.1f MiB = %.4f x largest file (target <= 2)\n", name,
                    double(bytes) / double(kMiB), seconds, double(bytes) / double(kMiB) / seconds, peakMiB,
                    peakMiB * double(kMiB) / double(largestFile));
        std::fflush(stdout);
        char json[256];
        const int length = std::snprintf(
            json, sizeof json, R"({"name": "%s", "MiB_per_s": %.3f, "peak_x_largest_file": %.5f, "target_peak_x_largest_file": 2})", name,
            double(bytes) / double(kMiB) / seconds, peakMiB * double(kMiB) / double(largestFile));
        if (length > 0 && ::write(row[1], json, std::size_t(length)) < 0)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(row[1]);
    // The child's row is far below a pipe's buffer, so it never blocks on it.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(row[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    ::close(row[0]);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const char* out = nullptr; // --benchmark_out=<file>, as `make bench` passes to every program
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_out=", 16) == 0)
            out = argv[i] + 16;
    const qint64 mib = qEnvironmentVariableIsSet("TAVRIK_BENCH_BACKUP_MB") ? qEnvironmentVariableIntValue("TAVRIK_BENCH_BACKUP_MB") : 1024;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const StoragePaths paths(dir.filePath(QStringLiteral("data")));
    StoragePaths::createDirectories(paths.root());
    std::printf("building a %lld MiB store and %lld MiB of segments in %s ...\n", static_cast<long long>(mib), static_cast<long long>(mib),
                qPrintable(dir.path()));
    std::fflush(stdout);
    makeStore(paths.database(), mib);
    makeSegments(paths.segments(), mib);
    qint64 largest = 0;
    const qint64 total = folderBytes(paths.root(), &largest);

    QElapsedTimer kdf;
    kdf.start();
    Backup::deriveKey(kPassphrase, QByteArray(16, 'x'));
    std::printf("PBKDF2 (%d iterations): %.2f s, once per backup and once per restore\n", Backup::kIterations,
                double(kdf.nsecsElapsed()) / 1e9);

    const QString archive = dir.filePath(QStringLiteral("memory.tavrikbackup"));
    const std::string backup =
        measure("backup", total, largest, [&] { Backup::write(archive, paths, kPassphrase, fixedKey(1), fixedKey(2)); });
    const std::string restore = measure(
        "restore", total, largest, [&] { Backup::extract(archive, kPassphrase, StoragePaths(dir.filePath(QStringLiteral("restored")))); });
    if (out) {
        std::string rows;
        for (const std::string& row : {backup, restore})
            if (!row.empty())
                rows += (rows.empty() ? "" : ", ") + row;
        if (std::FILE* file = std::fopen(out, "w")) {
            std::fprintf(file, "{\"benchmarks\": [%s]}\n", rows.c_str());
            std::fclose(file);
        }
    }
    return 0;
}
