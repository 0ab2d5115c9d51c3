#include "meetings/audio/MeetingAudioWriter.h"

#include "common/Clock.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <stdexcept>

namespace tavrik {

// Placeholder until the AAC writer lands: creates the file and keeps nothing.
struct MeetingAudioWriter::Impl {
    std::mutex mutex;
    bool finished = false;
};

MeetingAudioWriter::MeetingAudioWriter(QString path, const Clock&)
    : m_path(std::move(path))
    , m_impl(std::make_unique<Impl>())
{
    QFile file(m_path);
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        throw std::runtime_error("The meeting audio file could not be created.");
}

MeetingAudioWriter::~MeetingAudioWriter() = default;

void MeetingAudioWriter::append(const PcmBuffer&, int) {}

std::int64_t MeetingAudioWriter::finish()
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->finished)
        return 0;
    m_impl->finished = true;
    return QFileInfo(m_path).size();
}

} // namespace tavrik
