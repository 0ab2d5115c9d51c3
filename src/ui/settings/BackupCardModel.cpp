#include "ui/settings/BackupCardModel.h"

#include "common/CountText.h"
#include "common/MainThread.h"
#include "common/Text.h"
#include "ui/home/ErrorDetailModel.h"
#include "ui/settings/SettingsText.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <chrono>
#include <memory>

namespace tavrik {

BackupCardModel::BackupCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

bool BackupCardModel::samePassphrase(const QString& a, const QString& b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

void BackupCardModel::setPassphrase(const QString& passphrase)
{
    if (m_passphrase != passphrase) {
        m_passphrase = passphrase;
        emit passphraseChanged();
    }
}

void BackupCardModel::setConfirmPassphrase(const QString& passphrase)
{
    if (m_confirmPassphrase != passphrase) {
        m_confirmPassphrase = passphrase;
        emit passphraseChanged();
    }
}

bool BackupCardModel::showsLengthHint() const
{
    const qsizetype length = graphemeCount(m_passphrase);
    return length >= 1 && length < kMinimumLength;
}

bool BackupCardModel::canConfirm() const
{
    if (graphemeCount(m_passphrase) < kMinimumLength)
        return false;
    return m_mode != Mode::Backup || samePassphrase(m_passphrase, m_confirmPassphrase);
}

QString BackupCardModel::proposedFileName() const
{
    return QStringLiteral("tavrik-") + m_services.clock->now().toUTC().date().toString(Qt::ISODate) + u'.' + Backup::kFileExtension;
}

void BackupCardModel::chooseBackupFile()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto choose = m_services.chooseSaveFile ? m_services.chooseSaveFile : &BackupCardModel::askSaveLocation;
    const std::optional<QString> path = choose(proposedFileName());
    if (!path || path->isEmpty())
        return;
    m_chosen = *path;
    m_passphrase.clear();
    m_confirmPassphrase.clear();
    emit passphraseChanged();
    setMode(Mode::Backup);
}

void BackupCardModel::chooseRestoreFile()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto choose = m_services.chooseOpenFile ? m_services.chooseOpenFile : &BackupCardModel::askBackupFile;
    const std::optional<QString> path = choose();
    if (!path || path->isEmpty())
        return;
    m_chosen = *path;
    m_passphrase.clear();
    emit passphraseChanged();
    setMode(Mode::Restore);
}

void BackupCardModel::cancelSheet()
{
    setMode(Mode::None);
}

void BackupCardModel::confirm()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_chosen || m_mode == Mode::None || !canConfirm())
        return;
    const QString passphrase = m_passphrase; // exactly as typed
    const Mode mode = m_mode;
    // The run keeps the only copy of the passphrase, and drops it at its end.
    m_passphrase.clear();
    m_confirmPassphrase.clear();
    emit passphraseChanged();
    setMode(Mode::None);
    setBusy(true);
    setMessage({}, false);

    QPointer<BackupCardModel> self(this);
    if (mode == Mode::Backup) {
        if (!m_services.writeBackup) {
            setBusy(false);
            return;
        }
        m_services.writeBackup(*m_chosen, passphrase, [self](std::optional<Backup::Summary> summary, std::exception_ptr failure) {
            if (!self)
                return;
            const QLocale locale = self->m_services.locale ? self->m_services.locale() : QLocale();
            if (summary)
                self->setMessage(QStringLiteral("Backed up %1 (%2).")
                                     .arg(countText(summary->files, QStringLiteral("file"), QStringLiteral("files")), fileSizeText(summary->bytes, locale)),
                                 false);
            else
                self->setMessage(failureSentence(failure, QStringLiteral("The backup did not finish:")), true);
            self->setBusy(false);
        });
        return;
    }
    if (!m_services.restoreBackup) {
        setBusy(false);
        return;
    }
    m_services.restoreBackup(*m_chosen, passphrase, [self](std::optional<Backup::Manifest> manifest, std::exception_ptr failure) {
        if (!self)
            return;
        if (manifest) {
            self->finishRestore(*manifest);
            return;
        }
        self->setMessage(failureSentence(failure, QStringLiteral("The restore did not finish:")), true);
        self->setBusy(false);
    });
}

void BackupCardModel::finishRestore(const Backup::Manifest& manifest)
{
    const QLocale locale = m_services.locale ? m_services.locale() : QLocale();
    const QTimeZone zone = m_services.timeZone ? m_services.timeZone() : QTimeZone::systemTimeZone();
    setMessage(QStringLiteral("Restoring %1 from %2\u2026 relaunching.")
                   .arg(countText(qint64(manifest.files.size()), QStringLiteral("file"), QStringLiteral("files")),
                        abbreviatedDateTimeText(manifest.createdAt, locale, zone)),
               false);
    // The sentence stays in view for a second before the application quits.
    // The timer owns itself, so the relaunch happens also when the card has
    // gone meanwhile.
    auto timer = std::make_shared<TimerHandle>();
    QPointer<BackupCardModel> self(this);
    *timer = m_services.clock->schedule(std::chrono::seconds(1), [self, timer, relaunch = m_services.relaunch]() mutable {
        if (relaunch)
            relaunch();
        if (self)
            self->setBusy(false);
        // Not from inside its own callback.
        runOnMain([timer = std::move(timer)]() mutable { timer.reset(); });
    });
}

void BackupCardModel::setMode(Mode mode)
{
    if (m_mode != mode) {
        m_mode = mode;
        emit modeChanged();
        emit passphraseChanged(); // the confirm rule follows the mode
    }
}

void BackupCardModel::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        emit busyChanged();
    }
}

void BackupCardModel::setMessage(const QString& message, bool failed)
{
    if (m_message != message || m_failed != failed) {
        m_message = message;
        m_failed = failed;
        emit messageChanged();
    }
}

std::optional<QString> BackupCardModel::askSaveLocation(const QString& proposedName)
{
    // In the home folder: the folder the program was started from means nothing to the user.
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), QDir::home().filePath(proposedName));
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

std::optional<QString> BackupCardModel::askBackupFile()
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QDir::homePath());
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

} // namespace tavrik
