#pragma once

// What the recordings tests share: a real keyed store in a temporary data
// folder with its "recordings" folder, rows and movie files made on demand,
// and the recordings model over them.
#include "database/DatabaseFixture.h"

#include "common/Clock.h"
#include "database/RecordingStore.h"
#include "support/MediaFixtures.h"
#include "ui/recorder/RecordingsModel.h"
#include "ui/sharing/LibraryShareSite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace tavrik::test {

class RecordingsFixture : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(recordingsFolder()));
    }

    QString recordingsFolder() const { return folder() + QStringLiteral("/recordings"); }

    // A file of `bytes` bytes in the recordings folder (or at an absolute path).
    QString writeFile(const QString& name, const QByteArray& bytes = QByteArray(1000, 'm'))
    {
        const QString path = name.startsWith(u'/') ? name : recordingsFolder() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A small real movie: `seconds` of a moving test picture.
    QString writeMovie(const QString& name, QSize size = {640, 360}, double seconds = 1)
    {
        const QString path = recordingsFolder() + u'/' + name;
        const QString source = QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3").arg(size.width()).arg(size.height()).arg(seconds);
        const QString error = runFfmpeg(
            QStringLiteral("-f lavfi -i %1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -movflags +faststart").arg(source).split(u' ')
            << path);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    }

    RecordingRecord insertRecording(const QString& title, const QString& path, int minutes, std::optional<QString> slug = std::nullopt,
                                    double duration = 65)
    {
        RecordingRecord record;
        record.title = title;
        record.path = path;
        record.duration = duration;
        record.bytes = 1000;
        record.slug = std::move(slug);
        record.createdAt = at(minutes);
        return db().recordings().insertRecording(record);
    }

    std::optional<RecordingRecord> stored(const RecordingRecord& record) { return db().recordings().recording(*record.id); }
    bool linkStored(const QString& slug)
    {
        for (const SharedLinkRecord& link : db().recordings().allSharedLinks()) {
            if (link.slug == slug)
                return true;
        }
        return false;
    }
    void saveLink(const QString& slug)
    {
        SharedLinkRecord link;
        link.slug = slug;
        link.title = QStringLiteral("Demo");
        link.url = QStringLiteral("https://library.example.com/r/") + slug;
        link.createdAt = at(0);
        db().recordings().saveSharedLink(link);
    }

    RecordingsModel::Services services()
    {
        RecordingsModel::Services services;
        services.database = [this] { return m_storageOpen ? &db() : nullptr; };
        services.recordingsFolder = [this] { return recordingsFolder(); };
        services.clock = &m_clock;
        return services;
    }

    ManualClock m_clock{at(30)};
    bool m_storageOpen = true;
};

} // namespace tavrik::test
