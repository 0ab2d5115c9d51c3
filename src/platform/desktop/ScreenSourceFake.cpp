#include "platform/desktop/ScreenSourceFake.h"

namespace tavrik {

namespace {

class ScreenStreamFake final : public ScreenStream {
public:
    ScreenStreamFake(ScreenSourceFake& source, std::shared_ptr<ScreenSourceFake::StreamRecord> record)
        : m_source(source)
        , m_record(std::move(record))
    {
    }
    ~ScreenStreamFake() override { m_record->destroyed = true; }

    void start() override
    {
        if (m_source.startError)
            throw ScreenCaptureError(m_source.startError->toStdString());
        m_record->started = true;
    }
    void stop() override { m_record->stopped = true; }
    void updateConfiguration(const StreamConfiguration& configuration) override
    {
        if (m_source.updateError)
            throw ScreenCaptureError(m_source.updateError->toStdString());
        m_record->configuration = configuration;
        m_record->configurationUpdates += 1;
    }
    void updateContentFilter(const ContentFilter& filter) override
    {
        if (m_source.updateError)
            throw ScreenCaptureError(m_source.updateError->toStdString());
        m_record->filter = filter;
        m_record->filterUpdates += 1;
    }

private:
    ScreenSourceFake& m_source;
    std::shared_ptr<ScreenSourceFake::StreamRecord> m_record;
};

} // namespace

std::vector<DisplayInfo> ScreenSourceFake::displays()
{
    if (displaysError)
        throw ScreenCaptureError(displaysError->toStdString());
    return displayList;
}

std::unique_ptr<ScreenStream> ScreenSourceFake::createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                                             ScreenStreamOutput& output)
{
    auto record = std::make_shared<StreamRecord>();
    record->filter = filter;
    record->configuration = configuration;
    record->output = &output;
    streams.push_back(record);
    return std::make_unique<ScreenStreamFake>(*this, record);
}

std::vector<std::shared_ptr<ScreenSourceFake::StreamRecord>> ScreenSourceFake::liveStreams() const
{
    std::vector<std::shared_ptr<StreamRecord>> live;
    for (const auto& s : streams) {
        if (s->started && !s->stopped && !s->destroyed)
            live.push_back(s);
    }
    return live;
}

} // namespace tavrik
