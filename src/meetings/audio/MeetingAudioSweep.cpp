#include "meetings/audio/MeetingAudioSweep.h"

#include "common/Log.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "meetings/audio/MeetingAudioFile.h"
#include "storage/FileOps.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

namespace {

// "<id>.m4a" as the recorder names it: the decimal id, no sign, no leading zero.
const QRegularExpression& plainName()
{
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]{0,17})\\.m4a$"));
    return pattern;
}

// The temporaries of our own rewrite (".<id>.m4a.<tag>.partial") and of the
// cipher's atomic write (".<id>.m4a.enc.<tag>.tmp"). The first holds plain audio.
const QRegularExpression& temporaryName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.[0-9]+\\.m4a(\\.enc)?\\.[0-9a-z]+\\.(partial|tmp)$"));
    return pattern;
}

QStringList regularFileNames(const QString& folder)
{
    QStringList names;
    fileops::Fd dir;
    try {
        dir = fileops::openFolder(folder);
    } catch (const std::system_error& e) {
        qCWarning(lcStorage, "Meeting audio folder not swept: %s", e.what());
        return names;
    }
    // The stream takes a descriptor of its own; `dir` stays for fstatat.
    const int listing = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
    DIR* stream = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!stream) {
        if (listing >= 0)
            ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        struct stat info {};
        // Never through a link: only the folder's own files count.
        if (::fstatat(dir.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(stream);
    return names;
}

std::optional<std::int64_t> sizeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::int64_t(info.st_size);
}

class Sweep {
public:
    Sweep(Database& database, const QString& folder, const std::optional<SegmentCipher>& cipher, bool keepAudio)
        : m_database(database)
        , m_folder(folder)
        , m_cipher(cipher)
        , m_keepAudio(keepAudio)
    {
    }

    MeetingAudioSweepResult run()
    {
        m_result.meetingsEnded = int(m_database.meetings().endUnendedMeetings().size());
        for (const QString& name : regularFileNames(m_folder)) {
            const QString path = m_folder + QLatin1Char('/') + name;
            if (temporaryName().match(name).hasMatch()) {
                remove(path);
                continue;
            }
            const QRegularExpressionMatch plain = plainName().match(name);
            if (plain.hasMatch())
                sweepPlain(plain.captured(1).toLongLong(), path);
        }
        return m_result;
    }

private:
    void sweepPlain(std::int64_t id, const QString& path)
    {
        const std::optional<MeetingRecord> meeting = m_database.meetings().meeting(id);
        if (!meeting || !m_keepAudio) {
            remove(path);
            return;
        }
        const QString sealed = SegmentCipher::sealedPath(path);
        if (SegmentCipher::isEncryptedFile(sealed) && sizeOf(sealed)) {
            // A seal cut off after its sealed file was in place (it is
            // written whole, then renamed), before the plain one went.
            if (!meeting->audioPath)
                m_database.meetings().setMeetingAudio(id, sealed, sizeOf(sealed));
            remove(path);
            return;
        }
        if (!m_cipher) {
            qCWarning(lcStorage, "Meeting %lld audio left unsealed: storage has no cipher", static_cast<long long>(id));
            ++m_result.kept;
            return;
        }
        if (meetingAudioFile::isFragmented(path)) {
            try {
                if (meetingAudioFile::defragment(path) == 0) {
                    remove(path);
                    return;
                }
            } catch (const meetingAudioFile::Error& e) {
                // Sealed as it is: the fragmented form plays as well.
                qCInfo(lcStorage, "Meeting %lld audio not rewritten: %s", static_cast<long long>(id), e.what());
            }
        }
        if (!meetingAudioFile::hasAudio(path)) {
            remove(path);
            return;
        }
        QString sealedPath;
        try {
            sealedPath = m_cipher->encryptFile(path, SegmentCipher::meetingAudioID(id));
        } catch (const std::exception& e) {
            qCWarning(lcStorage, "Meeting %lld audio left unsealed: %s", static_cast<long long>(id), e.what());
            ++m_result.kept;
            return;
        }
        m_database.meetings().setMeetingAudio(id, sealedPath, sizeOf(sealedPath));
        ++m_result.sealed;
    }

    void remove(const QString& path)
    {
        if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
            ++m_result.removed;
        else
            qCWarning(lcStorage, "Meeting audio leftover not removed: %s", std::strerror(errno));
    }

    Database& m_database;
    const QString m_folder;
    const std::optional<SegmentCipher>& m_cipher;
    const bool m_keepAudio;
    MeetingAudioSweepResult m_result;
};

} // namespace

MeetingAudioSweepResult sweepMeetingAudio(Database& database, const QString& meetingsFolder, const std::optional<SegmentCipher>& cipher,
                                          bool keepAudio)
{
    Sweep sweep(database, meetingsFolder, cipher, keepAudio);
    MeetingAudioSweepResult result;
    try {
        result = sweep.run();
    } catch (const std::exception& e) {
        qCWarning(lcStorage, "Meeting audio sweep stopped: %s", e.what());
        return result;
    }
    if (result.sealed + result.removed + result.kept + result.meetingsEnded > 0)
        qCInfo(lcStorage, "Meeting audio after a crash: %d sealed, %d removed, %d kept, %d meetings ended", result.sealed, result.removed,
               result.kept, result.meetingsEnded);
    return result;
}

} // namespace tavrik
