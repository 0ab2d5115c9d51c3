#pragma once

// What the phone card's tests share: a real phone sync model over a
// temporary settings store, an in-memory keyring, a manual clock and, when a
// test wants the server to listen, a real keyed store; a clipboard that
// keeps everything written to it; and the card over all of that.
#include "capture/ClipboardWatcher.h"
#include "common/Clock.h"
#include "common/SecureBytes.h"
#include "database/Database.h"
#include "phone/PhoneSync.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "ui/phone/PhoneCardModel.h"

#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tavrik::test {

// The desktop's clipboard as far as the card can tell: what was last
// written, whether it carries our mark, and copies made by someone else.
class ClipboardSpy final : public ClipboardWriter {
public:
    void write(std::unique_ptr<QMimeData> data) override
    {
        ++writes;
        last = std::move(data);
    }
    // Someone else copies `text`.
    void userCopies(const QString& text)
    {
        last = std::make_unique<QMimeData>();
        last->setText(text);
    }
    std::optional<QString> ownText() const
    {
        if (!last || !last->hasFormat(ClipboardWatcher::kOwnContentType) || !last->hasText())
            return std::nullopt;
        return last->text();
    }
    QString text() const { return last ? last->text() : QString(); }

    int writes = 0;
    std::unique_ptr<QMimeData> last;
};

class PhoneCardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat);
    }

    void TearDown() override
    {
        m_card.reset();
        m_phone.reset();
    }

    void makePhoneSync()
    {
        PhoneSync::Services services;
        services.store = m_store.get();
        services.syncEnabled = [this] { return m_syncSetting; };
        services.setSyncEnabled = [this](bool on) {
            m_syncSetting = on;
            m_settingWrites << on;
        };
        services.secrets = &m_secrets;
        services.clock = &m_clock;
        services.computerName = [] { return QStringLiteral("Ana's computer"); };
        services.appVersion = QStringLiteral("1.0");
        services.listenAddress = QHostAddress::LocalHost;
        m_phone = std::make_unique<PhoneSync>(std::move(services));
    }

    void makeCard()
    {
        if (!m_phone)
            makePhoneSync();
        PhoneCardModel::Services services;
        services.phone = m_phone.get();
        services.syncEnabled = [this] { return m_syncSetting; };
        services.setSyncEnabled = [this](bool on) {
            m_syncSetting = on;
            m_settingWrites << on;
        };
        services.clock = &m_clock;
        services.clipboard = m_clipboard;
        services.ownClipboardText = [clipboard = m_clipboard] { return clipboard->ownText(); };
        m_card = std::make_unique<PhoneCardModel>(std::move(services));
    }

    // A real keyed store, so the model's start() can make a listening server.
    void giveDatabase()
    {
        SecureBytes key(32);
        for (std::size_t i = 0; i < key.size(); ++i)
            key.data()[i] = static_cast<std::uint8_t>(i * 5 + 3);
        m_phone->setDatabase(std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), key));
    }

    void pairPhone(const QString& id, const QString& name) { m_phone->handle({SyncEvent::Kind::paired, id, name}); }

    // The phones list as stored before the model loads it: seconds since
    // 2001-01-01 UTC, lastSeen left out for a phone that never connected.
    void storePhones(const QByteArray& json) { m_store->setValue(QString::fromLatin1(PhoneSync::kPairedPhonesKey), json); }

    QString link() const { return m_phone->invite() ? m_phone->invite()->url().toString(QUrl::FullyEncoded) : QString(); }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_store;
    ManualClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC)};
    SecretStoreMemory m_secrets;
    bool m_syncSetting = false;
    QList<bool> m_settingWrites;
    std::shared_ptr<ClipboardSpy> m_clipboard = std::make_shared<ClipboardSpy>();
    std::unique_ptr<PhoneSync> m_phone;
    std::unique_ptr<PhoneCardModel> m_card;
};

// What `zbarimg` reads from the picture at `path`; nothing when it is
// missing (the caller skips) and "<unreadable>" when it reads no code.
// Only QR codes are looked for: with every kind of barcode on, zbar now and
// then also "finds" a one-dimensional code in a row of the QR's modules or in
// the text beside it, and prints that as a second line of what it read.
inline std::optional<QString> readQRCode(const QString& path)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        return std::nullopt;
    QProcess reader;
    reader.start(zbarimg, {QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"), QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return QStringLiteral("<unreadable>");
    QString text = QString::fromUtf8(reader.readAllStandardOutput());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

} // namespace tavrik::test
