#include "storage/Backup.h"

#include "common/DateForm.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/OpenSslHandles.h"
#include "database/Connection.h"
#include "database/DatabaseError.h"
#include "storage/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

using fileops::Fd;

namespace {

// Sealing and opening go through the cipher in pieces of this size, so memory does
// not grow with the size of a file.
constexpr std::size_t kChunkSize = std::size_t(4) << 20;
// The manifest is opened whole; a hundred thousand names fit many times over.
constexpr std::uint64_t kMaxManifestBox = std::uint64_t(64) << 20;
constexpr std::uint64_t kBoxOverhead = Backup::kNonceSize + Backup::kTagSize;
constexpr std::uint64_t kMaxBoxLength = std::uint64_t(1) << 63;
constexpr QLatin1StringView kSegmentsPrefix{"segments/"};
constexpr QLatin1StringView kMeetingsPrefix{"meetings/"};

[[noreturn]] void fail(Backup::Failure::Case failureCase)
{
    throw Backup::Failure(failureCase);
}

void putLittleEndian(unsigned char* out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t getLittleEndian(const unsigned char* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(in[i]) << (8 * i);
    return value;
}

openssl::CipherContext startCipher(bool encrypt, const SecureBytes& key, const unsigned char* nonce, const QByteArray& authenticated)
{
    openssl::CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        throw std::bad_alloc();
    int length = 0;
    // GCM's default IV length is the format's 12 bytes.
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce, encrypt ? 1 : 0) != 1
        || EVP_CipherUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(authenticated.constData()),
                            int(authenticated.size()))
            != 1)
        throw std::runtime_error("AES-GCM set-up failed");
    return context;
}

bool isPlainLeaf(QStringView leaf)
{
    // ".." anywhere is refused by every reader, so it is refused here too.
    return !leaf.isEmpty() && leaf != u"." && !leaf.contains(u"..") && !leaf.contains(u'/') && !leaf.contains(u'\\')
        && !leaf.contains(QChar(0));
}

// Appends entries to an open archive.
class ArchiveWriter {
public:
    ArchiveWriter(int fd, QString path, const SecureBytes& key)
        : m_fd(fd)
        , m_path(std::move(path))
        , m_key(key)
        , m_in(kChunkSize)
        , m_out(kChunkSize)
    {
    }

    void writeEntry(const QString& name, QByteArrayView content)
    {
        std::size_t offset = 0;
        seal(name, std::uint64_t(content.size()), [&](char* buffer, std::size_t size) {
            std::memcpy(buffer, content.data() + offset, size);
            offset += size;
            return size;
        });
    }

    // Streams one regular file; returns its size.
    std::int64_t writeFileEntry(const QString& name, const QString& file)
    {
        const Fd source(::open(fileops::native(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!source.valid())
            fileops::throwErrno(errno, "cannot open", file);
        struct stat info {};
        if (::fstat(source.get(), &info) != 0)
            fileops::throwErrno(errno, "cannot inspect", file);
        if (!S_ISREG(info.st_mode))
            fileops::throwErrno(EINVAL, "not a regular file:", file);
        ::posix_fadvise(source.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        seal(name, std::uint64_t(info.st_size), [&](char* buffer, std::size_t size) {
            const std::size_t got = fileops::readUpTo(source.get(), buffer, size, file);
            if (got != size) // the file shrank while it was read
                fileops::throwErrno(EIO, "file changed while it was read:", file);
            return got;
        });
        return std::int64_t(info.st_size);
    }

private:
    // Name length, name, box length, nonce, ciphertext, tag: the same bytes as
    // sealing the whole content first, without holding it.
    template <class Read>
    void seal(const QString& name, std::uint64_t size, Read&& read)
    {
        const QByteArray nameBytes = name.toUtf8();
        if (nameBytes.isEmpty() || std::uint64_t(nameBytes.size()) > Backup::kMaxNameLength)
            throw std::invalid_argument("backup entry name out of range");

        std::array<unsigned char, Backup::kNonceSize> nonce{};
        if (RAND_bytes(nonce.data(), int(nonce.size())) != 1)
            throw std::runtime_error("random generator failed");
        const openssl::CipherContext context = startCipher(true, m_key, nonce.data(), nameBytes);

        QByteArray head(4, '\0');
        putLittleEndian(reinterpret_cast<unsigned char*>(head.data()), std::uint64_t(nameBytes.size()), 4);
        head += nameBytes;
        QByteArray boxLength(8, '\0');
        putLittleEndian(reinterpret_cast<unsigned char*>(boxLength.data()), size + kBoxOverhead, 8);
        head += boxLength;
        head.append(reinterpret_cast<const char*>(nonce.data()), qsizetype(nonce.size()));
        fileops::writeAll(m_fd, head, m_path);

        for (std::uint64_t done = 0; done < size;) {
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(kChunkSize, size - done));
            read(reinterpret_cast<char*>(m_in.data()), piece);
            int length = 0;
            if (EVP_EncryptUpdate(context.get(), m_out.data(), &length, m_in.data(), int(piece)) != 1)
                throw std::runtime_error("AES-GCM update failed");
            fileops::writeAll(m_fd, reinterpret_cast<const char*>(m_out.data()), std::size_t(length), m_path);
            done += piece;
        }
        OPENSSL_cleanse(m_in.data(), m_in.size());

        std::array<unsigned char, Backup::kTagSize> tag{};
        int length = 0;
        if (EVP_EncryptFinal_ex(context.get(), m_out.data(), &length) != 1
            || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tag.size()), tag.data()) != 1)
            throw std::runtime_error("AES-GCM finish failed");
        fileops::writeAll(m_fd, reinterpret_cast<const char*>(tag.data()), tag.size(), m_path);
    }

    int m_fd;
    QString m_path;
    const SecureBytes& m_key;
    std::vector<unsigned char> m_in;
    std::vector<unsigned char> m_out;
};

// Reads entries of an archive. Every structural check happens before a box is
// opened, and a box longer than what is left of the file is refused before any of
// it is read: a cut archive never yields a partial entry.
class ArchiveReader {
public:
    struct Entry {
        QString name;
        QByteArray nameBytes;
        std::uint64_t boxLength = 0;
    };

    explicit ArchiveReader(QString path)
        : m_path(std::move(path))
    {
        m_fd = Fd(::open(fileops::native(m_path).constData(), O_RDONLY | O_CLOEXEC));
        if (!m_fd.valid())
            fileops::throwErrno(errno, "cannot open", m_path);
        struct stat info {};
        if (::fstat(m_fd.get(), &info) != 0)
            fileops::throwErrno(errno, "cannot inspect", m_path);
        if (!S_ISREG(info.st_mode))
            fail(Backup::Failure::notABackup);
        m_size = std::uint64_t(info.st_size);
        ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    SecureBytes readHeader(const QString& passphrase, int iterations)
    {
        std::array<char, Backup::kHeaderSize> header{};
        if (read(header.data(), header.size()) < header.size() || QByteArrayView(header.data(), Backup::kMagic.size()) != Backup::kMagic)
            fail(Backup::Failure::notABackup);
        return Backup::deriveKey(passphrase, QByteArrayView(header.data() + Backup::kMagic.size(), qsizetype(Backup::kSaltSize)),
                                 iterations);
    }

    std::optional<Entry> next()
    {
        unsigned char field[8];
        const std::size_t got = read(reinterpret_cast<char*>(field), 4);
        if (got == 0)
            return std::nullopt;
        if (got < 4) // stray bytes where an entry should start: a cut archive
            fail(Backup::Failure::corrupt);
        const std::uint64_t nameLength = getLittleEndian(field, 4);
        if (nameLength < 1 || nameLength > Backup::kMaxNameLength)
            fail(Backup::Failure::corrupt);

        Entry entry;
        entry.nameBytes.resize(qsizetype(nameLength));
        if (read(entry.nameBytes.data(), std::size_t(nameLength)) < nameLength)
            fail(Backup::Failure::corrupt);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        entry.name = decoder.decode(entry.nameBytes);
        if (decoder.hasError())
            fail(Backup::Failure::corrupt);

        if (read(reinterpret_cast<char*>(field), 8) < 8)
            fail(Backup::Failure::corrupt);
        entry.boxLength = getLittleEndian(field, 8);
        if (entry.boxLength < kBoxOverhead || entry.boxLength >= kMaxBoxLength || entry.boxLength > m_size - std::min(m_size, m_position))
            fail(Backup::Failure::corrupt);
        return entry;
    }

    QByteArray openWhole(const Entry& entry, const SecureBytes& key)
    {
        QByteArray plain;
        plain.reserve(qsizetype(entry.boxLength - kBoxOverhead));
        open(entry, key,
             [&](const unsigned char* data, std::size_t size) { plain.append(reinterpret_cast<const char*>(data), qsizetype(size)); });
        return plain;
    }

    // Writes the opened content to `fd`; returns normally only when the tag verified.
    void openInto(const Entry& entry, const SecureBytes& key, int fd, const QString& pathForErrors)
    {
        open(entry, key, [&](const unsigned char* data, std::size_t size) {
            fileops::writeAll(fd, reinterpret_cast<const char*>(data), size, pathForErrors);
        });
    }

private:
    std::size_t read(char* data, std::size_t size)
    {
        const std::size_t got = fileops::readUpTo(m_fd.get(), data, size, m_path);
        m_position += got;
        return got;
    }

    void readExactly(char* data, std::size_t size)
    {
        if (read(data, size) < size)
            fail(Backup::Failure::corrupt);
    }

    template <class Sink>
    void open(const Entry& entry, const SecureBytes& key, Sink&& sink)
    {
        std::array<unsigned char, Backup::kNonceSize> nonce{};
        readExactly(reinterpret_cast<char*>(nonce.data()), nonce.size());
        openssl::CipherContext context;
        try {
            context = startCipher(false, key, nonce.data(), entry.nameBytes);
        } catch (const std::runtime_error&) {
            fail(Backup::Failure::wrongPassphrase);
        }

        const std::uint64_t size = entry.boxLength - kBoxOverhead;
        // A small entry (the manifest, a short audio file) needs no full pieces.
        const std::size_t buffer = std::size_t(std::clamp<std::uint64_t>(size, 1, kChunkSize));
        std::vector<unsigned char> in(buffer);
        std::vector<unsigned char> out(buffer);
        for (std::uint64_t done = 0; done < size;) {
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(kChunkSize, size - done));
            readExactly(reinterpret_cast<char*>(in.data()), piece);
            int length = 0;
            if (EVP_DecryptUpdate(context.get(), out.data(), &length, in.data(), int(piece)) != 1)
                fail(Backup::Failure::wrongPassphrase);
            sink(out.data(), std::size_t(length));
            done += piece;
        }
        OPENSSL_cleanse(out.data(), out.size());

        std::array<unsigned char, Backup::kTagSize> tag{};
        readExactly(reinterpret_cast<char*>(tag.data()), tag.size());
        int length = 0;
        if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tag.size()), tag.data()) != 1
            || EVP_DecryptFinal_ex(context.get(), out.data(), &length) != 1)
            fail(Backup::Failure::wrongPassphrase);
    }

    QString m_path;
    Fd m_fd;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
};

// The data files in archive order: the database, then the sorted regular files of
// "segments", then of "meetings". Links, folders and names that could not be
// restored (not valid UTF-8, or refused by the name rules) are left out.
QStringList collectFiles(const StoragePaths& paths)
{
    QStringList files;
    if (fileops::isRegularFile(paths.database()))
        files.append(QString(StoragePaths::kDatabaseFileName));

    for (const QLatin1StringView folderName : {StoragePaths::kSegmentsFolderName, StoragePaths::kMeetingsFolderName}) {
        const QString folder = paths.root() + QLatin1Char('/') + folderName;
        const int fd = ::open(fileops::native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue; // a folder that cannot be listed is skipped
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        const std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, &::closedir);
        QStringList names;
        int skipped = 0;
        while (const dirent* item = ::readdir(dir)) {
            const QByteArray raw(item->d_name);
            if (raw == "." || raw == "..")
                continue;
            struct stat info {};
            if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
                continue;
            const QString name = QFile::decodeName(raw);
            if (QFile::encodeName(name) != raw || !Backup::isDataEntryName(folderName + QLatin1Char('/') + name)) {
                ++skipped;
                continue;
            }
            names.append(name);
        }
        if (skipped > 0)
            qCWarning(lcStorage, "Backup leaves out %d files whose names cannot be restored", skipped);
        std::sort(names.begin(), names.end());
        for (const QString& name : std::as_const(names))
            files.append(folderName + QLatin1Char('/') + name);
    }
    return files;
}

// A consistent copy of the live store: SQLite's online backup from a connection keyed
// with the store's key into a new file keyed the same way. The copy is one read
// transaction on the source, so it holds every committed row (write-ahead log
// included) and nothing half-written.
void snapshotDatabase(const QString& source, const QString& target, const SecureBytes& key)
{
    fileops::createExclusive(target).close(target);
    Connection::Options options;
    options.key = &key;
    options.create = false;
    options.configure = false;
    Connection from(source, options);
    Connection to(target, options);
    // A scratch file, removed on any failure and read back at once: no journal and
    // no syncing, which halves the disk traffic of the copy.
    to.executeScript("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");

    struct BackupFinish {
        void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
    };
    std::unique_ptr<sqlite3_backup, BackupFinish> backup(sqlite3_backup_init(to.handle(), "main", from.handle(), "main"));
    if (!backup)
        throw DatabaseError::fromConnection(to.handle(), sqlite3_errcode(to.handle()));
    const int stepped = sqlite3_backup_step(backup.get(), -1);
    const int finished = sqlite3_backup_finish(backup.release());
    if (stepped != SQLITE_DONE)
        throw DatabaseError(stepped & 0xff, stepped, QStringLiteral("database snapshot failed"));
    if (finished != SQLITE_OK)
        throw DatabaseError::fromConnection(to.handle(), finished);
    to.close();
    from.close();
}

SecureBytes decodeKey(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw Backup::DecodingError(std::string("manifest: missing text \"") + key + '"');
    const std::string& text = it->get_ref<const std::string&>();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw Backup::DecodingError(std::string("manifest: \"") + key + "\" is not Base64");
    SecureBytes bytes = SecureBytes::fromByteArray(decoded.decoded);
    OPENSSL_cleanse(decoded.decoded.data(), std::size_t(decoded.decoded.size()));
    if (bytes.size() != Backup::kKeySize)
        throw Backup::DecodingError(std::string("manifest: \"") + key + "\" is not a 32-byte key");
    return bytes;
}

QByteArray base64(const SecureBytes& bytes)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toBase64();
}

} // namespace

const char* Backup::Failure::what() const noexcept
{
    switch (m_case) {
    case Case::notABackup:
        return "notABackup";
    case Case::wrongPassphrase:
        return "wrongPassphrase";
    case Case::corrupt:
        return "corrupt";
    case Case::storageBusy:
        break;
    }
    return "storageBusy";
}

QString Backup::Failure::sentence() const
{
    switch (m_case) {
    case Case::notABackup:
        return QStringLiteral("That is not a Tavrik backup.");
    case Case::wrongPassphrase:
        return QStringLiteral("Wrong passphrase.");
    case Case::corrupt:
        return QStringLiteral("The backup is damaged.");
    case Case::storageBusy:
        break;
    }
    return QStringLiteral("Tavrik's storage is not open.");
}

SecureBytes Backup::deriveKey(const QString& passphrase, QByteArrayView salt, int iterations)
{
    QByteArray password = passphrase.toUtf8();
    SecureBytes key(kKeySize);
    const int derived = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                                          int(salt.size()), iterations, EVP_sha256(), int(key.size()), key.data());
    OPENSSL_cleanse(password.data(), std::size_t(password.size()));
    if (derived != 1)
        fail(Failure::corrupt);
    return key;
}

bool Backup::isDataEntryName(QStringView name)
{
    if (name == StoragePaths::kDatabaseFileName)
        return true;
    for (const QLatin1StringView prefix : {kSegmentsPrefix, kMeetingsPrefix}) {
        if (name.startsWith(prefix))
            return isPlainLeaf(name.mid(prefix.size()));
    }
    return false;
}

std::string Backup::encodeManifest(const Manifest& manifest)
{
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const QString& file : manifest.files)
        files.push_back(file);
    nlohmann::ordered_json object;
    object["version"] = manifest.version;
    object["createdAt"] = DateForm::toApiText(manifest.createdAt);
    object["databaseKey"] = base64(manifest.databaseKey).toStdString();
    object["segmentKey"] = base64(manifest.segmentKey).toStdString();
    object["files"] = std::move(files);
    std::string text = Json::write(object);
    for (const char* key : {"databaseKey", "segmentKey"}) {
        std::string& value = object[key].get_ref<std::string&>();
        OPENSSL_cleanse(value.data(), value.size());
    }
    return text;
}

Backup::Manifest Backup::decodeManifest(std::string_view json)
{
    std::string error;
    std::optional<nlohmann::json> parsed = Json::parse(json, &error);
    if (!parsed || !parsed->is_object())
        throw DecodingError("manifest: " + (parsed ? std::string("not an object") : error));
    const nlohmann::json& object = *parsed;

    struct Cleanse {
        nlohmann::json& object;
        ~Cleanse()
        {
            for (const char* key : {"databaseKey", "segmentKey"}) {
                const auto it = object.find(key);
                if (it != object.end() && it->is_string()) {
                    std::string& value = it->get_ref<std::string&>();
                    OPENSSL_cleanse(value.data(), value.size());
                }
            }
        }
    } cleanse{*parsed};

    Manifest manifest;
    const auto version = object.find("version");
    if (version == object.end() || !version->is_number_integer())
        throw DecodingError("manifest: missing integer \"version\"");
    manifest.version = version->get<std::int64_t>();

    const auto createdAt = object.find("createdAt");
    if (createdAt == object.end() || !createdAt->is_string())
        throw DecodingError("manifest: missing text \"createdAt\"");
    const std::string& dateText = createdAt->get_ref<const std::string&>();
    // Exactly the internet form in UTC without fractions: 2025-03-14T09:26:53Z.
    std::optional<QDateTime> date;
    if (dateText.size() == 20 && dateText.back() == 'Z')
        date = DateForm::fromApiText(std::string_view(dateText));
    if (!date)
        throw DecodingError("manifest: \"createdAt\" is not an ISO 8601 date");
    manifest.createdAt = *date;

    manifest.databaseKey = decodeKey(object, "databaseKey");
    manifest.segmentKey = decodeKey(object, "segmentKey");

    const auto files = object.find("files");
    if (files == object.end() || !files->is_array())
        throw DecodingError("manifest: missing array \"files\"");
    for (const nlohmann::json& file : *files) {
        if (!file.is_string())
            throw DecodingError("manifest: \"files\" holds a value that is not text");
        manifest.files.append(QString::fromStdString(file.get_ref<const std::string&>()));
    }
    return manifest;
}

Backup::Summary Backup::write(const QString& destination, const StoragePaths& paths, const QString& passphrase,
                              const SecureBytes& databaseKey, const SecureBytes& segmentKey, const KeyDerivation& derivation,
                              const Clock& clock)
{
    QByteArray salt(qsizetype(kSaltSize), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
        throw std::runtime_error("random generator failed");
    const SecureBytes key = deriveKey(passphrase, salt, derivation.iterations);

    const QStringList files = collectFiles(paths);

    // Built under a temporary name in the destination's folder (the folder itself may
    // be a link the user chose) and renamed over the destination only when complete.
    const QFileInfo target(destination);
    const QString folder = target.absolutePath();
    const Fd folderFd(::open(fileops::native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        fileops::throwErrno(errno, "cannot open folder", folder);
    QString temporaryName;
    Fd archive = fileops::createTemporaryAt(folderFd.get(), target.fileName(), temporaryName, folder);
    const QString temporaryPath = folder + QLatin1Char('/') + temporaryName;
    const QString snapshot = paths.root() + QStringLiteral("/.backup-snapshot-") + fileops::randomTag() + QStringLiteral(".sqlite");

    Summary summary;
    try {
        if (::fchmod(archive.get(), 0600) != 0)
            fileops::throwErrno(errno, "cannot restrict", temporaryPath);
        fileops::writeAll(archive.get(), kMagic.toByteArray() + salt, temporaryPath);

        ArchiveWriter writer(archive.get(), temporaryPath, key);
        Manifest manifest;
        manifest.createdAt = clock.now();
        manifest.databaseKey = databaseKey;
        manifest.segmentKey = segmentKey;
        manifest.files = files;
        std::string manifestText = encodeManifest(manifest);
        writer.writeEntry(kManifestName, QByteArrayView(manifestText.data(), qsizetype(manifestText.size())));
        OPENSSL_cleanse(manifestText.data(), manifestText.size());

        for (const QString& name : files) {
            if (name == StoragePaths::kDatabaseFileName) {
                snapshotDatabase(paths.database(), snapshot, databaseKey);
                summary.bytes += writer.writeFileEntry(name, snapshot);
                ::unlink(fileops::native(snapshot).constData());
            } else {
                summary.bytes += writer.writeFileEntry(name, paths.root() + QLatin1Char('/') + name);
            }
            ++summary.files;
        }

        fileops::syncFile(archive.get(), temporaryPath);
        archive.close(temporaryPath);
        if (::renameat(folderFd.get(), fileops::native(temporaryName).constData(), folderFd.get(),
                       fileops::native(target.fileName()).constData())
            != 0)
            fileops::throwErrno(errno, "cannot move into place", destination);
        ::fsync(folderFd.get());
    } catch (...) {
        ::unlinkat(folderFd.get(), fileops::native(temporaryName).constData(), 0);
        fileops::removeTree(snapshot);
        fileops::removeTree(snapshot + QStringLiteral("-journal"));
        throw;
    }

    qCInfo(lcStorage, "Backup written: %lld files", static_cast<long long>(summary.files));
    return summary;
}

Backup::Manifest Backup::extract(const QString& archivePath, const QString& passphrase, const StoragePaths& target,
                                 const KeyDerivation& derivation)
{
    ArchiveReader reader(archivePath);
    const SecureBytes key = reader.readHeader(passphrase, derivation.iterations);

    const std::optional<ArchiveReader::Entry> first = reader.next();
    if (!first || first->name != kManifestName || first->boxLength > kMaxManifestBox)
        fail(Failure::corrupt);
    QByteArray manifestText = reader.openWhole(*first, key);
    Manifest manifest;
    try {
        manifest = decodeManifest(std::string_view(manifestText.constData(), std::size_t(manifestText.size())));
    } catch (...) {
        OPENSSL_cleanse(manifestText.data(), std::size_t(manifestText.size()));
        throw;
    }
    OPENSSL_cleanse(manifestText.data(), std::size_t(manifestText.size()));

    // Every listed name must be one the data folder can hold, and listed once.
    QSet<QString> expected;
    for (const QString& name : std::as_const(manifest.files)) {
        if (!isDataEntryName(name) || expected.contains(name))
            fail(Failure::corrupt);
        expected.insert(name);
    }

    StoragePaths::createDirectories(target.root());
    const Fd rootFd = fileops::openFolder(target.root());
    const Fd segmentsFd = fileops::openFolderAt(rootFd.get(), StoragePaths::kSegmentsFolderName, target.segments());
    const Fd meetingsFd = fileops::openFolderAt(rootFd.get(), StoragePaths::kMeetingsFolderName, target.meetings());

    QSet<QString> seen;
    while (const std::optional<ArchiveReader::Entry> entry = reader.next()) {
        if (entry->name.contains(QStringLiteral("..")) || !expected.contains(entry->name) || seen.contains(entry->name))
            fail(Failure::corrupt);

        int dir = rootFd.get();
        QString leaf = entry->name;
        if (entry->name.startsWith(kSegmentsPrefix)) {
            dir = segmentsFd.get();
            leaf = entry->name.mid(kSegmentsPrefix.size());
        } else if (entry->name.startsWith(kMeetingsPrefix)) {
            dir = meetingsFd.get();
            leaf = entry->name.mid(kMeetingsPrefix.size());
        }
        const QString path = target.root() + QLatin1Char('/') + entry->name;

        QString temporaryName;
        Fd file = fileops::createTemporaryAt(dir, leaf, temporaryName, path);
        try {
            reader.openInto(*entry, key, file.get(), path);
            fileops::syncFile(file.get(), path);
            file.close(path);
            fileops::renameNoReplace(dir, temporaryName, dir, leaf, path);
        } catch (...) {
            ::unlinkat(dir, fileops::native(temporaryName).constData(), 0);
            throw;
        }
        seen.insert(entry->name);
    }
    // A cut exactly between entries reads like an end: only the manifest can tell.
    if (seen.size() != expected.size())
        fail(Failure::corrupt);
    for (const Fd* dir : {&rootFd, &segmentsFd, &meetingsFd})
        ::fsync(dir->get());

    qCInfo(lcStorage, "Backup restored: %lld files", static_cast<long long>(manifest.files.size()));
    return manifest;
}

QString Backup::asideKeyAccount(const QString& asideFolder, QLatin1StringView account)
{
    return QFileInfo(asideFolder).fileName() + QLatin1Char('-') + account;
}

} // namespace tavrik
