// Feeds arbitrary bytes to the backup archive's reader, the way a restore reads
// a file that came back from some disk. The first byte picks the form of the rest:
//   0: the archive's bytes as they are (header and entry framing, boxes that fail);
//   1: an archive in the clear, "TAVRIKBK1", 16 salt bytes, then entries of a u32 LE
//      name length, the name, a u32 LE content length and the content, each sealed
//      here under the fixed passphrase so the manifest and the data entries open;
//      bytes that do not form a whole entry follow as they are;
//   2: a manifest's JSON;
//   3: an entry name;
//   4: 16 salt bytes, then lines of a name, a tab and the content, sealed behind a
//      manifest written here that lists every name: no length to keep in step, so
//      hostile names reach the unpacking.
// Whatever the archive holds, the restore writes only the data folder's own names
// inside its target, each file whole and as sealed, and fails only in the ways it
// documents.
#include "storage/Backup.h"

#include "common/DateForm.h"
#include "common/OpenSslHandles.h"
#include "storage/FileOps.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace {

using namespace tavrik;

constexpr Backup::KeyDerivation kFast{1};
const QString kPassphrase = QStringLiteral("correct horse battery staple");

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fault: %s\n", what);
        std::abort();
    }
}

std::uint64_t littleEndian(const char* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(std::uint8_t(in[i])) << (8 * i);
    return value;
}

QByteArray littleEndianBytes(std::uint64_t value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = char(value >> (8 * i));
    return out;
}

// AES-256-GCM straight from the format: nonce, ciphertext, tag; the name is the
// authenticated data. The nonce only needs to differ between entries here.
QByteArray seal(const QByteArray& key, const QByteArray& name, const QByteArray& plain, std::uint8_t counter)
{
    QByteArray nonce(12, '\0');
    nonce[0] = char(counter);
    openssl::CipherContext context(EVP_CIPHER_CTX_new());
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(16, '\0');
    int length = 0;
    const auto u = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
    check(EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce)) == 1
              && EVP_EncryptUpdate(context.get(), nullptr, &length, u(name), int(name.size())) == 1
              && EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length, u(plain), int(plain.size())) == 1
              && EVP_EncryptFinal_ex(context.get(), nullptr, &length) == 1
              && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) == 1,
          "sealing");
    return nonce + cipher + tag;
}

struct ClearEntry {
    QByteArray name;
    QByteArray content;
};

// Whole clear entries from `at` on; `at` ends where they end.
QList<ClearEntry> clearEntries(QByteArrayView input, qsizetype& at)
{
    QList<ClearEntry> entries;
    while (input.size() - at >= 4) {
        const std::uint64_t nameLength = littleEndian(input.data() + at, 4);
        if (nameLength > std::uint64_t(input.size() - at - 4) || input.size() - at - 4 - qsizetype(nameLength) < 4)
            break;
        const qsizetype contentAt = at + 4 + qsizetype(nameLength) + 4;
        const std::uint64_t contentLength = littleEndian(input.data() + contentAt - 4, 4);
        if (contentLength > std::uint64_t(input.size() - contentAt))
            break;
        entries.append({input.sliced(at + 4, qsizetype(nameLength)).toByteArray(), input.sliced(contentAt, qsizetype(contentLength)).toByteArray()});
        at = contentAt + qsizetype(contentLength);
    }
    return entries;
}

// The header, the entries sealed, then `rest` as it is; `plain` receives each
// sealed name's content.
QByteArray sealArchive(QByteArrayView header, const QList<ClearEntry>& entries, QByteArrayView rest,
                       QHash<QString, QList<QByteArray>>& plain)
{
    QByteArray archive = header.toByteArray();
    const QByteArrayView salt = header.sliced(Backup::kMagic.size(), qsizetype(Backup::kSaltSize));
    QByteArray key(32, '\0');
    check(PKCS5_PBKDF2_HMAC(kPassphrase.toUtf8().constData(), int(kPassphrase.toUtf8().size()),
                            reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()), kFast.iterations, EVP_sha256(), 32,
                            reinterpret_cast<unsigned char*>(key.data()))
              == 1,
          "key derivation");
    std::uint8_t counter = 0;
    for (const ClearEntry& entry : entries) {
        const QByteArray box = seal(key, entry.name, entry.content, counter++);
        archive += littleEndianBytes(std::uint64_t(entry.name.size()), 4) + entry.name + littleEndianBytes(std::uint64_t(box.size()), 8) + box;
        plain[QString::fromUtf8(entry.name)].append(entry.content);
    }
    return archive + rest.toByteArray();
}

QByteArray sealClear(QByteArrayView input, QHash<QString, QList<QByteArray>>& plain)
{
    if (input.size() < qsizetype(Backup::kHeaderSize))
        return input.toByteArray();
    qsizetype at = qsizetype(Backup::kHeaderSize);
    const QList<ClearEntry> entries = clearEntries(input, at);
    return sealArchive(input.first(qsizetype(Backup::kHeaderSize)), entries, input.sliced(at), plain);
}

// A well-formed manifest that lists every entry's name, in front of the entries.
QByteArray sealListed(QByteArrayView input, QHash<QString, QList<QByteArray>>& plain)
{
    if (input.size() < qsizetype(Backup::kSaltSize))
        return {};
    QList<ClearEntry> entries;
    for (const QByteArrayView line : QByteArrayView(input.sliced(qsizetype(Backup::kSaltSize))).toByteArray().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        entries.append({line.first(tab < 0 ? line.size() : tab).toByteArray(), tab < 0 ? QByteArray() : line.sliced(tab + 1).toByteArray()});
    }
    QJsonArray files;
    for (const ClearEntry& entry : std::as_const(entries))
        files.append(QString::fromUtf8(entry.name));
    const QJsonObject manifest{{QStringLiteral("version"), 1},
                               {QStringLiteral("createdAt"), QStringLiteral("2025-03-14T09:26:53Z")},
                               {QStringLiteral("databaseKey"), QString::fromLatin1(QByteArray(32, '\x01').toBase64())},
                               {QStringLiteral("segmentKey"), QString::fromLatin1(QByteArray(32, '\x02').toBase64())},
                               {QStringLiteral("files"), files}};
    entries.prepend({QByteArray("manifest.json"), QJsonDocument(manifest).toJson(QJsonDocument::Compact)});
    const QByteArray header = Backup::kMagic.toByteArray() + input.first(qsizetype(Backup::kSaltSize)).toByteArray();
    return sealArchive(header, entries, {}, plain);
}

const QString& workFolder()
{
    // Memory-backed when the system has it: every restore syncs what it writes.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString shm = QStringLiteral("/dev/shm");
        auto dir = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
            ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/backup-fuzz-XXXXXX"))
            : std::make_unique<QTemporaryDir>();
        check(dir->isValid(), "temporary folder");
        return dir;
    }();
    static const QString path = folder->path();
    return path;
}

// Every file the restore left must be one of the data folder's names, holding the
// content of an entry of that name in full; nothing else may be there.
void checkTarget(const QString& root, const QHash<QString, QList<QByteArray>>* plain, const QStringList* listed)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        check(!info.isSymLink(), "the restore made a link");
        if (info.isDir()) {
            check(relative == u"segments" || relative == u"meetings" || relative == u"recordings", "the restore made a folder of its own");
            continue;
        }
        check(Backup::isDataEntryName(relative), "the restore wrote a file outside the data folder's names");
        if (plain) {
            const auto sealed = plain->constFind(relative);
            check(sealed != plain->cend(), "the restore wrote a name nobody sealed");
            QFile file(info.filePath());
            check(file.open(QIODevice::ReadOnly), "reading a restored file");
            check(sealed->contains(file.readAll()), "a restored file differs from what was sealed");
        }
        files.append(relative);
    }
    if (listed) {
        files.sort();
        QStringList expected = *listed;
        expected.sort();
        check(files == expected, "a complete restore does not hold exactly the listed files");
    }
}

void restore(const QByteArray& archive, const QHash<QString, QList<QByteArray>>* plain)
{
    const QString work = workFolder();
    const QString archivePath = work + QStringLiteral("/archive.tavrikbackup");
    const QString target = work + QStringLiteral("/target/inner");
    {
        QFile file(archivePath);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(archive) == archive.size(), "writing the archive");
    }
    std::optional<Backup::Manifest> manifest;
    try {
        manifest = Backup::extract(archivePath, kPassphrase, StoragePaths(target), kFast);
    } catch (const Backup::Failure& failure) {
        check(failure.kind() != Backup::Failure::storageBusy, "extract reported busy storage");
    } catch (const Backup::DecodingError&) {
    } catch (const std::system_error& error) {
        // Only a name longer than any file name may end a restore here.
        const bool overlong = plain && std::any_of(plain->keyBegin(), plain->keyEnd(), [](const QString& name) {
            return Backup::isDataEntryName(name) && QFile::encodeName(name.section(QLatin1Char('/'), -1)).size() > NAME_MAX;
        });
        if (!overlong || error.code() != std::errc::filename_too_long)
            std::fprintf(stderr, "%s\n", error.what());
        check(overlong && error.code() == std::errc::filename_too_long, "the restore failed with a file-system error");
    }
    // Nothing beside the archive and the target, and inside only what may be there.
    const QStringList beside = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    check(beside.size() <= 2 && beside.contains(QStringLiteral("archive.tavrikbackup")), "the restore wrote beside its target");
    check(QDir(work + QStringLiteral("/target")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size()
              <= 1,
          "the restore wrote beside its target");
    if (QFileInfo::exists(target))
        checkTarget(target, plain, manifest ? &manifest->files : nullptr);
    fileops::removeTree(work + QStringLiteral("/target"));
}

void manifestRoundTrip(QByteArrayView input)
{
    Backup::Manifest manifest;
    try {
        manifest = Backup::decodeManifest(std::string_view(input.data(), std::size_t(input.size())));
    } catch (const Backup::DecodingError&) {
        return;
    }
    const Backup::Manifest again = Backup::decodeManifest(Backup::encodeManifest(manifest));
    check(again.version == manifest.version && again.createdAt == manifest.createdAt && again.databaseKey == manifest.databaseKey
              && again.segmentKey == manifest.segmentKey && again.files == manifest.files,
          "a manifest reads back differently");
    check(manifest.databaseKey.size() == Backup::kKeySize && manifest.segmentKey.size() == Backup::kKeySize, "a key of the wrong size");
}

// A name the rules accept stays inside the data folder.
void entryName(QByteArrayView input)
{
    const QString name = QString::fromUtf8(input);
    if (!Backup::isDataEntryName(name))
        return;
    const QString root = QStringLiteral("/data");
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + name);
    check(joined.startsWith(root + QLatin1Char('/')) && joined == root + QLatin1Char('/') + name, "an accepted name leaves the data folder");
    check(!name.contains(QStringLiteral("..")), "an accepted name holds two dots");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QHash<QString, QList<QByteArray>> plain;
    switch (data[0] % 5) {
    case 0:
        restore(input.toByteArray(), nullptr);
        break;
    case 1:
        restore(sealClear(input, plain), &plain);
        break;
    case 2:
        manifestRoundTrip(input);
        break;
    case 3:
        entryName(input);
        break;
    case 4:
        restore(sealListed(input, plain), &plain);
        break;
    }
    return 0;
}
