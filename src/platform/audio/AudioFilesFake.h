#pragma once

#include "platform/audio/AudioFiles.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tavrik {

// For tests: files that exist only in memory, each with its whole sound, the
// length it declares and, when asked, a read error from a given frame on.
class AudioFilesFake final : public AudioFiles {
public:
    struct File {
        PcmBuffer sound; // Float32
        std::optional<std::int64_t> declaredLength; // nothing: the sound's own
        std::optional<std::int64_t> failAt; // frames; read() throws from here
        std::optional<QStringList> metadata;
    };

    void add(const QString& path, File file)
    {
        std::lock_guard lock(m_mutex);
        m_files.insert(path, std::move(file));
    }

    std::unique_ptr<AudioFileReader> openForReading(const QString& path) override
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_files.constFind(path);
        if (found == m_files.constEnd() || found->sound.frameCount() == 0)
            return nullptr;
        return std::make_unique<Reader>(*found);
    }

    std::optional<QStringList> metadata(const QString& path, const QString&) override
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_files.constFind(path);
        return found == m_files.constEnd() ? std::nullopt : found->metadata;
    }

private:
    class Reader final : public AudioFileReader {
    public:
        explicit Reader(File file)
            : m_file(std::move(file))
        {
        }
        PcmFormat processingFormat() const override { return m_file.sound.format; }
        std::int64_t length() const override { return m_file.declaredLength.value_or(std::int64_t(m_file.sound.frameCount())); }
        std::int64_t framePosition() const override { return m_position; }
        PcmBuffer read(std::int64_t maxFrames) override
        {
            if (m_file.failAt && m_position >= *m_file.failAt)
                throw AudioFileError("fake read error");
            std::int64_t end = std::min<std::int64_t>(m_position + std::max<std::int64_t>(maxFrames, 0), m_file.sound.frameCount());
            if (m_file.failAt)
                end = std::min(end, *m_file.failAt);
            const std::size_t frameBytes = m_file.sound.format.bytesPerFrame();
            PcmBuffer out{m_file.sound.format, std::vector<std::byte>(std::size_t(end - m_position) * frameBytes)};
            if (!out.data.empty())
                std::memcpy(out.data.data(), m_file.sound.data.data() + std::size_t(m_position) * frameBytes, out.data.size());
            m_position = end;
            return out;
        }

    private:
        File m_file;
        std::int64_t m_position = 0;
    };

    std::mutex m_mutex;
    QHash<QString, File> m_files;
};

} // namespace tavrik
