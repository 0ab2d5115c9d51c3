// A sealed HEVC segment is decrypted in memory and decoded by FFmpeg without any
// plain bytes reaching the disk.
#include "platform/FfmpegHandles.h"
#include "storage/SegmentCipher.h"
#include "storage/SegmentLoader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace tavrik;

namespace {

// Decodes the first picture of the best video stream, from wherever the demuxer stands.
ffmpeg::Frame firstPicture(AVFormatContext* format)
{
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return nullptr;
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return nullptr;
    ffmpeg::CodecContext codec(avcodec_alloc_context3(decoder));
    if (avcodec_parameters_to_context(codec.get(), parameters) < 0 || avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return nullptr;

    ffmpeg::Packet packet(av_packet_alloc());
    ffmpeg::Frame frame(av_frame_alloc());
    bool draining = false;
    while (true) {
        if (!draining) {
            if (av_read_frame(format, packet.get()) < 0) {
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
            } else {
                const bool ours = packet->stream_index == stream;
                if (ours)
                    avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
                if (!ours)
                    continue;
            }
        }
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0)
            return frame;
        if (received != AVERROR(EAGAIN) || draining)
            return nullptr;
    }
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(SegmentPlayback, SealedHevcSegmentDecodesFromMemory)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "the ffmpeg tool is not installed (Debian package ffmpeg)";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString plain = temp.filePath(QStringLiteral("42.mov"));

    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=64x64:rate=5"),
                  QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("libx265"),
                  QStringLiteral("-x265-params"), QStringLiteral("log-level=error"), QStringLiteral("-tag:v"), QStringLiteral("hvc1"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), plain});
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0
        || !QFileInfo::exists(plain))
        GTEST_SKIP() << "ffmpeg could not make an HEVC movie (libx265 missing?): " << ffmpeg.readAllStandardError().toStdString();

    const SegmentCipher cipher([] {
        SecureBytes key(32);
        key.data()[0] = 7;
        return key;
    }());
    const QString sealedPath = cipher.encryptFile(plain, 42);
    const QStringList before = entriesOf(temp.path());
    ASSERT_EQ(before, QStringList{QStringLiteral("42.mov.enc")});

    QFile sealedFile(sealedPath);
    ASSERT_TRUE(sealedFile.open(QIODevice::ReadOnly));
    const SegmentLoader loader(cipher.open(sealedFile.readAll(), 42));
    sealedFile.close();

    const SegmentLoader::FormatContext format = loader.openFormat(42);
    EXPECT_STREQ(format->url, "tavrik-seg://segment/42.mov");
    auto picture = firstPicture(format.get());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 64);
    EXPECT_EQ(picture->height, 64);

    // Seeking goes through the same in-memory reader.
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    EXPECT_EQ(format->streams[stream]->codecpar->codec_id, AV_CODEC_ID_HEVC);
    ASSERT_GE(av_seek_frame(format.get(), -1, AV_TIME_BASE / 2, AVSEEK_FLAG_BACKWARD), 0);
    EXPECT_TRUE(firstPicture(format.get()));

    // A second demuxer over the same bytes reads independently, and outlives the loader.
    SegmentLoader::FormatContext second;
    {
        const SegmentLoader shortLived(loader.data());
        second = shortLived.openFormat(42);
    }
    EXPECT_TRUE(firstPicture(second.get()));

    EXPECT_EQ(entriesOf(temp.path()), before) << "no plain bytes may reach the disk";
}
