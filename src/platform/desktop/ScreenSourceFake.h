#pragma once

#include "platform/desktop/ScreenSource.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

// A screen source for unit tests: displays and failures are whatever the test
// sets, and every stream created is recorded (its record outlives the stream).
class ScreenSourceFake final : public ScreenSource {
public:
    struct StreamRecord {
        ContentFilter filter;
        StreamConfiguration configuration;
        ScreenStreamOutput* output = nullptr;
        bool started = false;
        bool stopped = false;
        bool destroyed = false;
        int configurationUpdates = 0;
        int filterUpdates = 0;
    };

    std::vector<DisplayInfo> displayList;
    std::optional<QString> displaysError; // displays() throws it
    std::optional<QString> startError; // every start() throws it
    std::optional<QString> updateError; // every update throws it
    std::vector<std::shared_ptr<StreamRecord>> streams; // in creation order

    std::vector<DisplayInfo> displays() override;
    std::unique_ptr<ScreenStream> createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                               ScreenStreamOutput& output) override;
    void setScreensChangedHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

    // As if the screen arrangement changed.
    void changeScreens()
    {
        if (m_changed)
            m_changed();
    }
    // Streams started and not stopped.
    std::vector<std::shared_ptr<StreamRecord>> liveStreams() const;

private:
    std::function<void()> m_changed;
};

} // namespace tavrik
