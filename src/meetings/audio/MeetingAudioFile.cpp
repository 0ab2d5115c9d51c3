#include "meetings/audio/MeetingAudioFile.h"

#include "meetings/audio/M4aOutput.h"
#include "storage/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik::meetingAudioFile {

namespace {

using fileops::Fd;

// One box header read at `offset`: its type and total size (0 when malformed).
struct Box {
    std::array<char, 4> type{};
    std::uint64_t size = 0;
    std::uint64_t header = 0;
};

Box readBox(int fd, std::uint64_t offset, std::uint64_t end)
{
    Box box;
    unsigned char bytes[16] = {};
    if (end - offset < 8 || ::pread(fd, bytes, 8, off_t(offset)) != 8)
        return box;
    std::memcpy(box.type.data(), bytes + 4, 4);
    std::uint64_t size = (std::uint64_t(bytes[0]) << 24) | (std::uint64_t(bytes[1]) << 16) | (std::uint64_t(bytes[2]) << 8) | bytes[3];
    box.header = 8;
    if (size == 1) {
        if (end - offset < 16 || ::pread(fd, bytes + 8, 8, off_t(offset + 8)) != 8)
            return box;
        size = 0;
        for (int i = 8; i < 16; ++i)
            size = (size << 8) | bytes[i];
        box.header = 16;
    } else if (size == 0) {
        size = end - offset; // to the end of its container
    }
    if (size < box.header || size > end - offset)
        return box;
    box.size = size;
    return box;
}

bool isType(const Box& box, const char* type)
{
    return std::memcmp(box.type.data(), type, 4) == 0;
}

bool containsMovieExtends(int fd, std::uint64_t begin, std::uint64_t end)
{
    for (std::uint64_t offset = begin; offset < end;) {
        const Box box = readBox(fd, offset, end);
        if (box.size == 0)
            return false;
        if (isType(box, "mvex"))
            return true;
        offset += box.size;
    }
    return false;
}

struct OpenedInput {
    ffmpeg::InputFormat format;
    AVStream* audio = nullptr;
};

// Throws Error when FFmpeg cannot read the file or it has no audio track.
OpenedInput openInput(const QString& path)
{
    OpenedInput input;
    AVFormatContext* raw = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (const int rc = avformat_open_input(&raw, name.constData(), av_find_input_format("mov"), nullptr); rc < 0)
        throw Error("cannot read the meeting audio file: " + ffmpeg::errorText(rc));
    input.format.reset(raw);
    if (const int rc = avformat_find_stream_info(raw, nullptr); rc < 0)
        throw Error("cannot read the meeting audio's tracks: " + ffmpeg::errorText(rc));
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        throw Error("the meeting audio file has no audio track");
    input.audio = raw->streams[index];
    return input;
}

} // namespace

bool isFragmented(const QString& path)
{
    const Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto end = std::uint64_t(info.st_size);
    for (std::uint64_t offset = 0; offset < end;) {
        const Box box = readBox(fd.get(), offset, end);
        if (box.size == 0)
            return false;
        if (isType(box, "moof"))
            return true;
        if (isType(box, "moov") && containsMovieExtends(fd.get(), offset + box.header, offset + box.size))
            return true;
        offset += box.size;
    }
    return false;
}

bool hasAudio(const QString& path)
{
    try {
        const OpenedInput input = openInput(path);
        ffmpeg::Packet packet(av_packet_alloc());
        if (!packet)
            return false;
        while (av_read_frame(input.format.get(), packet.get()) >= 0) {
            const bool audio = packet->stream_index == input.audio->index && packet->size > 0;
            av_packet_unref(packet.get());
            if (audio)
                return true;
        }
    } catch (const Error&) {
    }
    return false;
}

std::int64_t defragment(const QString& path)
{
    OpenedInput input = openInput(path);
    ffmpeg::Packet packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    // A read error ends the audio: a file cut off by a crash may end in a
    // torn fragment, and everything before it is kept.
    auto nextAudio = [&]() -> bool {
        for (;;) {
            if (av_read_frame(input.format.get(), packet.get()) < 0)
                return false;
            if (packet->stream_index == input.audio->index)
                return true;
            av_packet_unref(packet.get());
        }
    };
    // Without a packet the muxer would leave the track out altogether; the
    // file stays as it is, describing its empty audio track.
    if (!nextAudio())
        return 0;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString name = info.fileName();

    Fd dir;
    Fd file;
    QString temporary;
    try {
        dir = fileops::openFolder(folder);
        file = fileops::createTemporaryAt(dir.get(), name, temporary, folder);
    } catch (const std::system_error& e) {
        throw Error(e.what());
    }

    std::int64_t packets = 0;
    try {
        m4a::Output output(file.get(), path);
        AVStream* stream = avformat_new_stream(output.format(), nullptr);
        if (!stream)
            throw Error("cannot add the audio track");
        if (avcodec_parameters_copy(stream->codecpar, input.audio->codecpar) < 0)
            throw Error("cannot describe the audio track");
        stream->codecpar->codec_tag = 0;
        stream->time_base = input.audio->time_base;
        if (const int rc = avformat_write_header(output.format(), nullptr); rc < 0)
            throw Error("cannot start the audio file: " + ffmpeg::errorText(rc));
        do {
            av_packet_rescale_ts(packet.get(), input.audio->time_base, stream->time_base);
            packet->stream_index = stream->index;
            packet->pos = -1;
            const int written = av_write_frame(output.format(), packet.get());
            av_packet_unref(packet.get());
            if (written < 0)
                throw Error("cannot write the audio file: " + ffmpeg::errorText(written));
            ++packets;
        } while (nextAudio());
        if (const int rc = av_write_trailer(output.format()); rc < 0)
            throw Error("cannot finish the audio file: " + ffmpeg::errorText(rc));
        if (!output.flush())
            throw Error("cannot write the audio file");
        fileops::syncFile(file.get(), folder);
        file.close(folder);
        if (::renameat(dir.get(), QFile::encodeName(temporary).constData(), dir.get(), QFile::encodeName(name).constData()) != 0)
            fileops::throwErrno(errno, "cannot replace", path);
        // The rewrite is in place now; a lost folder sync can only bring
        // back the fragmented original, which reads as well.
        ::fsync(dir.get());
    } catch (const std::system_error& e) {
        ::unlinkat(dir.get(), QFile::encodeName(temporary).constData(), 0);
        throw Error(e.what());
    } catch (...) {
        ::unlinkat(dir.get(), QFile::encodeName(temporary).constData(), 0);
        throw;
    }
    return packets;
}

} // namespace tavrik::meetingAudioFile
