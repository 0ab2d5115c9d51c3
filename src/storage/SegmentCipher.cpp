#include "storage/SegmentCipher.h"

#include "common/OpenSslHandles.h"
#include "storage/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {
namespace {

using fileops::throwErrno;
using fileops::writeAll;

constexpr std::size_t kMagicSize = std::size_t(SegmentCipher::kMagic.size());
constexpr std::size_t kHeaderSize = kMagicSize + SegmentCipher::kNonceSize;
// EVP takes int lengths; larger content goes through in pieces of this size.
constexpr std::size_t kChunkSize = std::size_t(1) << 30;

// Writing a fresh multi-megabyte result costs a page fault per 4 KiB, more than the
// cipher itself (measured: about 200 ms of faults against 30 ms of AES-GCM for 64 MiB).
// Asking for transparent huge pages on large outputs removes most of them; on a buffer
// that is already mapped the advice is harmless.
void adviseHugePages(QByteArray& buffer)
{
    constexpr std::uintptr_t kPage = 4096;
    constexpr qsizetype kWorthIt = qsizetype(4) << 20;
    if (buffer.size() < kWorthIt)
        return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer.data()) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + std::uintptr_t(buffer.size())) & ~(kPage - 1);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Mapping {
    void* data = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping()
    {
        if (data != MAP_FAILED)
            ::munmap(data, size);
    }
};

std::array<unsigned char, 8> authenticatedData(qint64 id)
{
    const auto value = quint64(id);
    std::array<unsigned char, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

openssl::CipherContext startCipher(bool encrypt, const SecureBytes& key, const unsigned char* nonce, qint64 id)
{
    openssl::CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        throw std::bad_alloc();
    // GCM's default IV length is the 12 bytes of the format.
    const auto aad = authenticatedData(id);
    int length = 0;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce, encrypt ? 1 : 0) != 1
        || EVP_CipherUpdate(context.get(), nullptr, &length, aad.data(), int(aad.size())) != 1)
        throw std::runtime_error("AES-GCM set-up failed");
    return context;
}

void cipherAll(EVP_CIPHER_CTX* context, const unsigned char* in, std::size_t size, unsigned char* out)
{
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min(kChunkSize, size - done);
        int length = 0;
        if (EVP_CipherUpdate(context, out + done, &length, in + done, int(piece)) != 1)
            throw std::runtime_error("AES-GCM update failed");
        done += std::size_t(length);
    }
}

// Owner-only temporary beside the target, synced, then renamed over it; the folder is
// synced too so the sealed file is durable before the caller removes the plain one.
void writeAtomically(const QString& target, QByteArrayView bytes)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    QString temporary;
    Descriptor file;
    for (int attempt = 0; file.fd < 0; ++attempt) {
        temporary = folder + QStringLiteral("/.") + info.fileName() + QLatin1Char('.')
            + QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral(".tmp");
        file.fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd < 0 && (errno != EEXIST || attempt == 8))
            throwErrno(errno, "cannot create", temporary);
    }

    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    try {
        writeAll(file.fd, bytes.data(), std::size_t(bytes.size()), temporary);
        if (::fsync(file.fd) != 0)
            throwErrno(errno, "cannot sync", temporary);
        const int descriptor = std::exchange(file.fd, -1);
        if (::close(descriptor) != 0)
            throwErrno(errno, "cannot close", temporary);
        if (::rename(nativeTemporary.constData(), QFile::encodeName(target).constData()) != 0)
            throwErrno(errno, "cannot rename to", target);
    } catch (...) {
        ::unlink(nativeTemporary.constData());
        throw;
    }

    Descriptor directory{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (directory.fd < 0 || ::fsync(directory.fd) != 0)
        throwErrno(errno, "cannot sync", folder);
}

} // namespace

const char* SegmentCipher::Error::what() const noexcept
{
    return m_kind == Kind::authenticationFailure ? "authentication failure" : "incorrect parameter size";
}

SegmentCipher::SegmentCipher(SecureBytes key)
    : m_key(std::move(key))
{
    if (m_key.size() != kKeySize)
        throw std::invalid_argument("segment key must be 32 bytes");
}

QByteArray SegmentCipher::seal(QByteArrayView content, qint64 id) const
{
    QByteArray out;
    seal(content, id, out);
    return out;
}

void SegmentCipher::seal(QByteArrayView content, qint64 id, QByteArray& out) const
{
    const auto size = std::size_t(content.size());
    out.resize(qsizetype(kOverhead + size));
    adviseHugePages(out);
    auto* base = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(base, kMagic.data(), kMagicSize);
    unsigned char* nonce = base + kMagicSize;
    if (RAND_bytes(nonce, int(kNonceSize)) != 1)
        throw std::runtime_error("random generator failed");

    const openssl::CipherContext context = startCipher(true, m_key, nonce, id);
    unsigned char* cipherText = base + kHeaderSize;
    cipherAll(context.get(), reinterpret_cast<const unsigned char*>(content.data()), size, cipherText);
    int length = 0;
    if (EVP_EncryptFinal_ex(context.get(), cipherText + size, &length) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), cipherText + size) != 1)
        throw std::runtime_error("AES-GCM finish failed");
}

QByteArray SegmentCipher::open(QByteArrayView sealed, qint64 id) const
{
    QByteArray out;
    open(sealed, id, out);
    return out;
}

void SegmentCipher::open(QByteArrayView sealed, qint64 id, QByteArray& out) const
{
    if (!hasMagic(kMagic, sealed))
        throw Error(Error::Kind::authenticationFailure);
    if (std::size_t(sealed.size()) < kOverhead)
        throw Error(Error::Kind::incorrectParameterSize);

    const auto* base = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::size_t size = std::size_t(sealed.size()) - kOverhead;
    std::array<unsigned char, kTagSize> tag{};
    std::memcpy(tag.data(), base + kHeaderSize + size, kTagSize);

    out.resize(qsizetype(size));
    adviseHugePages(out);
    const openssl::CipherContext context = startCipher(false, m_key, base + kMagicSize, id);
    cipherAll(context.get(), base + kHeaderSize, size, reinterpret_cast<unsigned char*>(out.data()));
    int length = 0;
    std::array<unsigned char, kTagSize> nothing{}; // GCM's final step writes no bytes
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), nothing.data(), &length) != 1) {
        out.clear();
        throw Error(Error::Kind::authenticationFailure);
    }
}

QString SegmentCipher::encryptFile(const QString& path, qint64 id) const
{
    const QByteArray nativePath = QFile::encodeName(path);
    QByteArray sealed;
    {
        Descriptor file{::open(nativePath.constData(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0)
            throwErrno(errno, "cannot open", path);
        struct stat info {};
        if (::fstat(file.fd, &info) != 0)
            throwErrno(errno, "cannot inspect", path);
        Mapping mapping;
        mapping.size = std::size_t(info.st_size);
        if (mapping.size > 0) {
            mapping.data = ::mmap(nullptr, mapping.size, PROT_READ, MAP_PRIVATE, file.fd, 0);
            if (mapping.data == MAP_FAILED)
                throwErrno(errno, "cannot map", path);
        }
        const QByteArrayView content(mapping.size > 0 ? static_cast<const char*>(mapping.data) : "", qsizetype(mapping.size));
        seal(content, id, sealed);
    }

    const QString target = sealedPath(path);
    writeAtomically(target, sealed);
    if (::unlink(nativePath.constData()) != 0)
        throwErrno(errno, "cannot remove", path);
    return target;
}

bool SegmentCipher::isEncryptedFile(const QString& path)
{
    // Non-blocking so a FIFO in the way cannot stall the caller.
    Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        return false;
    std::array<char, kMagicSize> head{};
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t count = ::read(file.fd, head.data() + got, head.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        got += std::size_t(count);
    }
    return hasMagic(kMagic, QByteArrayView(head.data(), qsizetype(head.size())));
}

} // namespace tavrik
