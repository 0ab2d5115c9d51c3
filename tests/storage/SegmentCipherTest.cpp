#include "storage/SegmentCipher.h"

#include "common/OpenSslHandles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include <sys/stat.h>

using namespace tavrik;

namespace {

using Kind = SegmentCipher::Error::Kind;

SecureBytes keyFilledWith(std::uint8_t value)
{
    SecureBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key.data()[i] = std::uint8_t(value + i);
    return key;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray flipped(QByteArray bytes, qsizetype index)
{
    bytes[index] = char(bytes[index] ^ 0x01);
    return bytes;
}

// Independent AES-256-GCM decryption with the authenticated data spelled out byte by
// byte, to pin the sealed layout and the id encoding.
std::optional<QByteArray> referenceOpen(const SecureBytes& key, const QByteArray& sealed, std::array<unsigned char, 8> aad)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    const int size = int(sealed.size()) - 38;
    const openssl::CipherContext context(EVP_CIPHER_CTX_new());
    QByteArray plain(size, Qt::Uninitialized);
    std::array<unsigned char, 16> tag{};
    std::memcpy(tag.data(), bytes + 22 + size, 16);
    int length = 0;
    std::array<unsigned char, 16> rest{};
    const bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes + 10) == 1
        && EVP_DecryptUpdate(context.get(), nullptr, &length, aad.data(), 8) == 1
        && EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, bytes + 22, size) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1
        && EVP_DecryptFinal_ex(context.get(), rest.data(), &length) == 1;
    return ok ? std::optional(plain) : std::nullopt;
}

class SegmentCipherTest : public ::testing::Test {
protected:
    const SegmentCipher m_cipher{keyFilledWith(1)};
    const QByteArray m_content = QByteArray("\x00\x00\x00\x18"
                                            "ftypqt  frame bytes",
                                            23)
                                     .repeated(50);
};

} // namespace

TEST_F(SegmentCipherTest, SealedLayoutAndIdBinding)
{
    const QByteArray sealed = m_cipher.seal(m_content, 1);
    ASSERT_EQ(sealed.size(), 38 + m_content.size());
    EXPECT_TRUE(sealed.startsWith("TAVRIKSEG1"));
    EXPECT_EQ(referenceOpen(keyFilledWith(1), sealed, {0x01, 0, 0, 0, 0, 0, 0, 0}), m_content);

    // Meeting 5's audio binds -6: FA FF FF FF FF FF FF FF.
    EXPECT_EQ(SegmentCipher::meetingAudioID(5), -6);
    const QByteArray audio = m_cipher.seal(m_content, SegmentCipher::meetingAudioID(5));
    EXPECT_EQ(referenceOpen(keyFilledWith(1), audio, {0xfa, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), m_content);
}

TEST_F(SegmentCipherTest, OpenOutcomes)
{
    const QByteArray sealed7 = m_cipher.seal(m_content, 7);
    const QByteArray empty = m_cipher.seal(QByteArray(), 7);
    const qint64 meeting = 12;
    const QByteArray audio = m_cipher.seal(m_content, SegmentCipher::meetingAudioID(meeting));
    const QByteArray magic("TAVRIKSEG1");
    const SegmentCipher wrongKey(keyFilledWith(2));

    const struct {
        const char* name;
        QByteArray sealed;
        qint64 id;
        std::optional<QByteArray> content; // set when it must open
        Kind error = Kind::authenticationFailure;
        const SegmentCipher* cipher = nullptr; // the fixture's when null
    } cases[] = {
        {"sealed content", sealed7, 7, m_content},
        {"empty content is 38 bytes", empty, 7, QByteArray()},
        {"another id", sealed7, 8, std::nullopt},
        {"meeting audio with its bound id", audio, SegmentCipher::meetingAudioID(meeting), m_content},
        {"meeting audio with the bare meeting id", audio, meeting, std::nullopt},
        {"exactly the magic", magic, 7, std::nullopt, Kind::incorrectParameterSize},
        {"one byte short of nonce and tag", magic + QByteArray(27, 'x'), 7, std::nullopt, Kind::incorrectParameterSize},
        {"nonce and tag of garbage", magic + QByteArray(28, 'x'), 7, std::nullopt},
        {"no magic", sealed7.mid(10), 7, std::nullopt},
        {"changed magic", flipped(sealed7, 3), 7, std::nullopt},
        {"changed nonce", flipped(sealed7, 15), 7, std::nullopt},
        {"changed ciphertext", flipped(sealed7, 22 + 100), 7, std::nullopt},
        {"changed tag", flipped(sealed7, sealed7.size() - 1), 7, std::nullopt},
        {"appended byte", sealed7 + 'x', 7, std::nullopt},
        {"wrong key", sealed7, 7, std::nullopt, Kind::authenticationFailure, &wrongKey},
    };
    EXPECT_EQ(empty.size(), 38);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SegmentCipher& cipher = c.cipher ? *c.cipher : m_cipher;
        try {
            const QByteArray opened = cipher.open(c.sealed, c.id);
            ASSERT_TRUE(c.content.has_value()) << "opened, but must fail";
            EXPECT_EQ(opened, *c.content);
        } catch (const SegmentCipher::Error& error) {
            EXPECT_FALSE(c.content.has_value()) << "failed, but must open";
            EXPECT_EQ(error.kind(), c.error);
        }
    }
}

TEST_F(SegmentCipherTest, EverySealingUsesAFreshNonce)
{
    const QByteArray a = m_cipher.seal(m_content, 3);
    const QByteArray b = m_cipher.seal(m_content, 3);
    EXPECT_NE(a.mid(10, 12), b.mid(10, 12));
    EXPECT_NE(a, b);
    EXPECT_EQ(m_cipher.open(a, 3), m_content);
    EXPECT_EQ(m_cipher.open(b, 3), m_content);
}

TEST_F(SegmentCipherTest, ReusedOutputBuffersGiveTheSameResults)
{
    QByteArray sealed(1 << 16, 'z');
    QByteArray opened(1 << 16, 'z');
    for (const QByteArray& content : {m_content, QByteArray("short"), QByteArray()}) {
        m_cipher.seal(content, 9, sealed);
        ASSERT_EQ(sealed.size(), content.size() + 38);
        m_cipher.open(sealed, 9, opened);
        EXPECT_EQ(opened, content);
    }
}

TEST(SegmentCipherKey, MustBe32Bytes)
{
    EXPECT_THROW(SegmentCipher(SecureBytes(16)), std::invalid_argument);
    EXPECT_THROW(SegmentCipher(SecureBytes(33)), std::invalid_argument);
    EXPECT_NO_THROW(SegmentCipher(SecureBytes(32)));
}

TEST_F(SegmentCipherTest, RecognisesSealedFilesOnly)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const auto path = [&](const char* name) { return temp.filePath(QString::fromUtf8(name)); };
    writeFile(path("empty"), QByteArray());
    writeFile(path("nine"), QByteArray("TAVRIKSEG"));
    writeFile(path("plain.mov"), m_content);
    writeFile(path("magic"), QByteArray("TAVRIKSEG1"));
    writeFile(path("sealed.mov.enc"), m_cipher.seal(m_content, 1));
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);

    const struct {
        const char* name;
        bool sealed;
    } cases[] = {
        {"missing", false}, {"empty", false}, {"nine", false}, {"plain.mov", false},
        {"folder", false},  {"fifo", false},  {"magic", true}, {"sealed.mov.enc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SegmentCipher::isEncryptedFile(path(c.name)), c.sealed);
    }
    EXPECT_TRUE(SegmentCipher::hasMagic("TAVRIKSEG1", "TAVRIKSEG1"));
    EXPECT_FALSE(SegmentCipher::hasMagic("TAVRIKSEG1", "TAVRIKSEG"));
}

TEST_F(SegmentCipherTest, EncryptFileLeavesOnlyTheOwnerOnlySealedFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString plain = temp.filePath(QStringLiteral("3.mov"));
    writeFile(plain, m_content);

    const mode_t oldMask = ::umask(022); // so only an explicit mode makes it owner-only
    const QString sealedPath = m_cipher.encryptFile(plain, 3);
    ::umask(oldMask);

    EXPECT_EQ(sealedPath, temp.filePath(QStringLiteral("3.mov.enc")));
    EXPECT_EQ(entriesOf(temp.path()), QStringList{QStringLiteral("3.mov.enc")});
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(sealedPath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0600));
    EXPECT_TRUE(SegmentCipher::isEncryptedFile(sealedPath));
    EXPECT_EQ(m_cipher.open(readAll(sealedPath), 3), m_content);

    const QString emptyPlain = temp.filePath(QStringLiteral("4.mov"));
    writeFile(emptyPlain, QByteArray());
    EXPECT_EQ(readAll(m_cipher.encryptFile(emptyPlain, 4)).size(), 38);
}

TEST_F(SegmentCipherTest, FailedEncryptFileKeepsThePlainFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString plain = temp.filePath(QStringLiteral("3.mov"));
    writeFile(plain, m_content);
    // A folder where the sealed file must go makes the final rename fail.
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("3.mov.enc")));

    EXPECT_THROW(m_cipher.encryptFile(plain, 3), std::system_error);
    EXPECT_EQ(readAll(plain), m_content);
    EXPECT_EQ(entriesOf(temp.path()), (QStringList{QStringLiteral("3.mov"), QStringLiteral("3.mov.enc")}))
        << "no temporary file may be left behind";

    try {
        m_cipher.encryptFile(temp.filePath(QStringLiteral("missing.mov")), 5);
        ADD_FAILURE() << "a missing file cannot be sealed";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("missing.mov.enc"))));
}
