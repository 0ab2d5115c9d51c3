// Audio and movie files made by the ffmpeg tool, read back; and files that
// must be refused at once without FFmpeg opening anything they name.
#include "platform/audio/AudioFilesFfmpeg.h"

#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

class AudioFilesFfmpegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveFfmpeg())
            GTEST_SKIP() << "the ffmpeg tool is not installed (Debian package ffmpeg)";
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString make(const QString& name, const QStringList& arguments)
    {
        const QString error = test::runFfmpeg(arguments + QStringList{path(name)});
        EXPECT_TRUE(error.isEmpty()) << name.toStdString() << ": " << error.toStdString();
        return path(name);
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // A FIFO nobody writes to: opening it for reading the ordinary way would
    // block for ever.
    QString makeFifo(const QString& name)
    {
        EXPECT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0);
        return path(name);
    }

    // Whether anything holds the FIFO open for reading; a blocked reader is
    // let go by this open.
    static bool fifoHasReader(const QString& fifo)
    {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno != ENXIO;
        ::close(fd);
        return true;
    }

    AudioFilesFfmpeg m_files;
    QTemporaryDir m_dir;
};

TEST_F(AudioFilesFfmpegTest, ReadsEveryKindOfFileToTheEndInItsOwnFormat)
{
    struct Case {
        const char* name;
        QStringList arguments;
        int rate;
        int channels;
    };
    const QStringList mono{QStringLiteral("-ac"), QStringLiteral("1")};
    const QStringList stereo{QStringLiteral("-ac"), QStringLiteral("2")};
    const QStringList picture{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=64x48:rate=10:duration=3"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")};
    const Case cases[] = {
        {"tone.m4a", test::tone(3) + stereo + QStringList{"-c:a", "aac"}, 44'100, 2},
        {"tone.mp3", test::tone(3) + mono + QStringList{"-c:a", "libmp3lame"}, 44'100, 1},
        {"tone.wav", test::tone(3, 16'000) + mono + QStringList{"-c:a", "pcm_s16le"}, 16'000, 1},
        {"movie.mov", picture + test::tone(3, 48'000) + stereo + QStringList{"-c:a", "aac"}, 48'000, 2},
        {"tone.flac", test::tone(3, 22'050) + mono + QStringList{"-c:a", "flac"}, 22'050, 1},
        {"tone.ogg", test::tone(3) + stereo + QStringList{"-c:a", "libvorbis"}, 44'100, 2},
        {"tone.webm", test::tone(3, 48'000) + mono + QStringList{"-c:a", "libopus"}, 48'000, 1},
        // The name does not decide: an MP3 called .m4a is still read.
        {"mp3-named.m4a", test::tone(3) + mono + QStringList{"-c:a", "libmp3lame", "-f", "mp3"}, 44'100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = make(QString::fromLatin1(c.name), c.arguments);
        const std::unique_ptr<AudioFileReader> reader = m_files.openForReading(file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->processingFormat(), (PcmFormat{SampleFormat::Float32, c.rate, c.channels}));
        EXPECT_NEAR(double(reader->length()) / c.rate, 3.0, 0.1);

        std::int64_t frames = 0;
        double energy = 0;
        for (PcmBuffer buffer = reader->read(c.rate); !buffer.isEmpty(); buffer = reader->read(c.rate)) {
            ASSERT_LE(std::int64_t(buffer.frameCount()), c.rate);
            frames += std::int64_t(buffer.frameCount());
            for (float sample : buffer.floats())
                energy += double(sample) * sample;
            EXPECT_EQ(reader->framePosition(), frames);
        }
        EXPECT_NEAR(double(frames) / c.rate, 3.0, 0.06);
        EXPECT_EQ(reader->length(), frames); // exact once read to the end
        // lavfi's sine has amplitude 1/8 (RMS 0.088), spread over the channels.
        EXPECT_NEAR(std::sqrt(energy / double(frames)), 0.088, 0.01);
    }
}

TEST_F(AudioFilesFfmpegTest, DamagedStretchCostsOnlyItsOwnSound)
{
    const QString file = make(QStringLiteral("damaged.m4a"), test::tone(10) + QStringList{"-c:a", "aac"});
    QFile damage(file);
    ASSERT_TRUE(damage.open(QIODevice::ReadWrite));
    // The sound sits between a small header and the index at the end.
    ASSERT_TRUE(damage.seek(damage.size() / 3));
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) & 0xff);
    damage.write(noise);
    damage.close();

    const std::unique_ptr<AudioFileReader> reader = m_files.openForReading(file);
    ASSERT_TRUE(reader);
    std::int64_t frames = 0;
    for (PcmBuffer buffer = reader->read(44'100); !buffer.isEmpty(); buffer = reader->read(44'100))
        frames += std::int64_t(buffer.frameCount());
    EXPECT_GT(double(frames) / 44'100, 9.0);
}

TEST_F(AudioFilesFfmpegTest, RefusesWhatIsNotSoundAtOnceWithoutOpeningWhatItNames)
{
    const QString fifo = makeFifo(QStringLiteral("segment.ts"));
    const QString hls = write(QStringLiteral("playlist.m4a"),
                              "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" + QFile::encodeName(fifo)
                                  + "\n#EXTINF:10.0,\nsegment.ts\n#EXT-X-ENDLIST\n");
    const QString concat = write(QStringLiteral("list.mp3"), "ffconcat version 1.0\nfile '" + QFile::encodeName(fifo) + "'\nfile 'segment.ts'\n");
    const QString pictureOnly =
        make(QStringLiteral("picture-only.mp4"), {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4"});
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.m4a"));
    const QString pipe = makeFifo(QStringLiteral("pipe.m4a"));
    const QString cases[] = {
        write(QStringLiteral("notes.m4a"), "These are my meeting notes, not a recording.\n"),
        write(QStringLiteral("empty.m4a"), {}),
        pipe,
        hls,
        concat,
        pictureOnly,
        path(QStringLiteral("folder.m4a")),
        path(QStringLiteral("missing.m4a")),
    };
    const auto promptly = [&](const std::function<bool()>& refused) {
        auto opening = std::async(std::launch::async, refused);
        if (opening.wait_for(20s) != std::future_status::ready) {
            // Lets a blocked open go, so the test can end.
            fifoHasReader(fifo);
            fifoHasReader(pipe);
            return false;
        }
        return opening.get();
    };
    for (const QString& file : cases) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(promptly([&] { return m_files.openForReading(file) == nullptr; }));
        if (file != pictureOnly) {
            EXPECT_TRUE(promptly([&] { return m_files.metadata(file, QString::fromLatin1(AudioFiles::kMpeg4Audio)) == std::nullopt; }));
        }
    }
    EXPECT_FALSE(fifoHasReader(fifo));
}

TEST_F(AudioFilesFfmpegTest, MetadataAsMpeg4WhateverTheNameContainerItemsFirst)
{
    QFile metadata(path(QStringLiteral("meta.txt")));
    ASSERT_TRUE(metadata.open(QIODevice::WriteOnly));
    metadata.write(";FFMETADATA1\ntitle=Weekly\ncomment=" + QByteArray(AudioFilesFfmpeg::kMetadataLimit + 1, 'x') + "\ndescription=second\n");
    metadata.close();
    const QString recording = make(QStringLiteral("phone.tavrik"), test::tone(1) + QStringList{"-f", "ffmetadata", "-i", metadata.fileName(),
                                                                                               "-map_metadata", "1", "-metadata:s:a:0",
                                                                                               "handler_name=stream item", "-c:a", "aac", "-f", "ipod"});
    const std::optional<QStringList> items = m_files.metadata(recording, QString::fromLatin1(AudioFiles::kMpeg4Audio));
    ASSERT_TRUE(items);
    // The item above the limit is left out, the ones after it still read.
    EXPECT_FALSE(items->join(QString()).contains(QStringLiteral("xxxx")));
    const qsizetype title = items->indexOf(QStringLiteral("Weekly"));
    const qsizetype second = items->indexOf(QStringLiteral("second"));
    const qsizetype stream = items->indexOf(QStringLiteral("stream item"));
    EXPECT_GE(title, 0);
    EXPECT_GT(second, title);
    EXPECT_GT(stream, second);

    const QString mp3 = make(QStringLiteral("tagged.mp3"), test::tone(1) + QStringList{"-metadata", "comment=tagged", "-c:a", "libmp3lame"});
    EXPECT_EQ(m_files.metadata(mp3, QString::fromLatin1(AudioFiles::kMpeg4Audio)), std::nullopt);
    ASSERT_TRUE(m_files.metadata(mp3, QString()));
    EXPECT_TRUE(m_files.metadata(mp3, QString())->contains(QStringLiteral("tagged")));
}

} // namespace
} // namespace tavrik
