// Feeds arbitrary bytes to the reader the phone inbox runs on a recording that
// lands in Downloads: the first byte picks whether the rest is the file itself
// (FFmpeg's metadata, then the first item that reads as a package, as the
// importer's readPackage does) or one metadata item's text, with or without
// the package prefix. A package that reads must read back the same after
// writing it again, and its note text must be made without fault, as the
// import makes it.
#include "meetings/import/MeetingPackage.h"
#include "platform/audio/AudioFilesFfmpeg.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QDir>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using tavrik::MeetingPackage;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void use(const std::optional<MeetingPackage>& package)
{
    if (!package)
        return;
    const std::optional<MeetingPackage> again = MeetingPackage::fromMetadataValue(package->metadataValue());
    check(again.has_value() && *again == *package);
    (void)package->noteText();
}

// One file for the whole run, rewritten for each input.
const QString& recordingPath()
{
    static const QString path = [] {
        QByteArray name = QDir::tempPath().toLocal8Bit() + "/tavrik-package-fuzz-XXXXXX.m4a";
        const int fd = mkstemps(name.data(), 4);
        check(fd >= 0);
        close(fd);
        std::atexit([] { unlink(recordingPath().toLocal8Bit().constData()); });
        return QString::fromLocal8Bit(name);
    }();
    return path;
}

void readRecording(const std::uint8_t* data, std::size_t size)
{
    const QByteArray path = recordingPath().toLocal8Bit();
    const int fd = open(path.constData(), O_WRONLY | O_TRUNC);
    check(fd >= 0);
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = write(fd, data + done, size - done);
        check(written > 0);
        done += std::size_t(written);
    }
    close(fd);
    static tavrik::AudioFilesFfmpeg files;
    std::optional<QStringList> items;
    try {
        items = files.metadata(recordingPath(), QString::fromLatin1(tavrik::AudioFiles::kMpeg4Audio));
    } catch (const std::exception&) {
    }
    if (!items)
        return;
    for (const QString& item : *items) {
        if (std::optional<MeetingPackage> package = MeetingPackage::fromMetadataValue(item)) {
            use(package);
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A damaged file is the normal case here, not news.
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char* rest = reinterpret_cast<const char*>(data) + 1;
    const qsizetype length = qsizetype(size - 1);
    switch (data[0] % 3) {
    case 0:
        readRecording(data + 1, size - 1);
        break;
    case 1:
        use(MeetingPackage::fromMetadataValue(QLatin1String(MeetingPackage::kPrefix) + QString::fromUtf8(rest, length)));
        break;
    case 2:
        use(MeetingPackage::fromMetadataValue(QString::fromUtf8(rest, length)));
        break;
    }
    return 0;
}
