#pragma once

// Helpers shared by the storage lifecycle tests: real folders and files, keys, and an
// archive codec written independently of the production one (straight from the
// format's description, one-shot OpenSSL calls), so the two check each other.

#include "common/OpenSslHandles.h"
#include "common/SecureBytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace tavrik::test {

inline SecureBytes keyOf(std::uint8_t seed)
{
    SecureBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key.data()[i] = static_cast<std::uint8_t>(seed + i * 13);
    return key;
}

inline QByteArray bytesOf(const SecureBytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(size));
    return bytes;
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline int modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Every path under `folder`, relative, sorted; folders end in "/".
inline QStringList treeOf(const QString& folder)
{
    QStringList items;
    const QDir root(folder);
    const std::function<void(const QString&)> walk = [&](const QString& path) {
        const QDir dir(path);
        for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString relative = root.relativeFilePath(info.filePath());
            if (info.isDir() && !info.isSymLink()) {
                items.append(relative + QLatin1Char('/'));
                walk(info.filePath());
            } else {
                items.append(relative);
            }
        }
    };
    walk(folder);
    items.sort();
    return items;
}

// ---- the archive format, independently --------------------------------------------

inline QByteArray pbkdf2(const QByteArray& passphrase, const QByteArray& salt, int iterations)
{
    QByteArray key(32, '\0');
    PKCS5_PBKDF2_HMAC(passphrase.constData(), int(passphrase.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                      int(salt.size()), iterations, EVP_sha256(), 32, reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

inline QByteArray littleEndian(std::uint64_t value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = char(value >> (8 * i));
    return out;
}

inline std::uint64_t readLittleEndian(const QByteArray& bytes, qsizetype at, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// nonce | ciphertext | tag, the name as authenticated data.
inline QByteArray sealBox(const QByteArray& key, const QByteArray& name, const QByteArray& plain)
{
    const QByteArray nonce = randomBytes(12);
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(16, '\0');
    const openssl::CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(nonce.constData()));
    EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(name.constData()), int(name.size()));
    EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(context.get(), nullptr, &length);
    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    return nonce + cipher + tag;
}

inline std::optional<QByteArray> openBox(const QByteArray& key, const QByteArray& name, const QByteArray& box)
{
    if (box.size() < 28)
        return std::nullopt;
    const QByteArray nonce = box.left(12);
    const QByteArray cipher = box.mid(12, box.size() - 28);
    QByteArray tag = box.right(16);
    QByteArray plain(cipher.size(), '\0');
    const openssl::CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(nonce.constData()));
    EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(name.constData()), int(name.size()));
    EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                      reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size()));
    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    const bool ok = EVP_DecryptFinal_ex(context.get(), nullptr, &length) == 1;
    if (!ok)
        return std::nullopt;
    return plain;
}

struct ArchiveEntry {
    QByteArray name;
    QByteArray box;
    qsizetype offset = 0; // where the entry starts in the archive
};

struct ParsedArchive {
    QByteArray salt;
    std::vector<ArchiveEntry> entries;
};

// Splits a well-formed archive into its entries (no decryption).
inline ParsedArchive parseArchive(const QByteArray& bytes)
{
    ParsedArchive parsed;
    parsed.salt = bytes.mid(9, 16);
    qsizetype at = 25;
    while (at + 4 <= bytes.size()) {
        ArchiveEntry entry;
        entry.offset = at;
        const auto nameLength = qsizetype(readLittleEndian(bytes, at, 4));
        entry.name = bytes.mid(at + 4, nameLength);
        const auto boxLength = qsizetype(readLittleEndian(bytes, at + 4 + nameLength, 8));
        entry.box = bytes.mid(at + 12 + nameLength, boxLength);
        at += 12 + nameLength + boxLength;
        parsed.entries.push_back(entry);
    }
    return parsed;
}

// Builds archives entry by entry, for shapes the production writer never makes.
class ArchiveBuilder {
public:
    ArchiveBuilder(const QByteArray& passphrase, int iterations)
        : m_salt(randomBytes(16))
    {
        m_key = pbkdf2(passphrase, m_salt, iterations);
        m_bytes = QByteArray("TAVRIKBK1") + m_salt;
    }

    const QByteArray& key() const { return m_key; }

    ArchiveBuilder& entry(const QByteArray& name, const QByteArray& plain)
    {
        const QByteArray box = sealBox(m_key, name, plain);
        m_bytes += littleEndian(std::uint64_t(name.size()), 4) + name + littleEndian(std::uint64_t(box.size()), 8) + box;
        return *this;
    }

    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_salt;
    QByteArray m_key;
    QByteArray m_bytes;
};

inline QByteArray manifestJson(const QStringList& files, const QByteArray& databaseKey, const QByteArray& segmentKey, int version = 1)
{
    QByteArray list;
    for (const QString& file : files)
        list += (list.isEmpty() ? "\"" : ",\"") + file.toUtf8() + '"';
    return "{\"version\":" + QByteArray::number(version) + ",\"createdAt\":\"2025-03-14T09:26:53Z\",\"databaseKey\":\""
        + databaseKey.toBase64() + "\",\"segmentKey\":\"" + segmentKey.toBase64() + "\",\"files\":[" + list + "]}";
}

} // namespace tavrik::test
