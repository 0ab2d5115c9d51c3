#pragma once

#include "platform/desktop/ScreenSource.h"

#include <QString>

#include <memory>

namespace tavrik {

class AppIdentity;
class Clock;

// The screens of an X11 display. Displays are the RandR monitors (primary
// first; the whole screen when the server has no monitors). Each stream grabs
// its monitor through MIT-SHM at the configured interval, learns from XDamage
// which parts changed since the previous grab (none: an idle sample, and no
// grab at all, except for one full look every tenth quiet interval), paints the windows of excluded apps and of this process black,
// and scales the picture down to the configured size with libswscale.
//
// An X11 grab cannot leave windows out the way a compositor can, so the
// filter's safe form is blackout: every window (frame included) of an excluded
// app or of this process, minus what lies above it, is painted black in the
// grabbed picture before anyone else sees it. The window tree is read before
// and after the grab and both regions are painted, so a window that moves
// during the grab is covered at both places.
//
// Changes of the screen arrangement (RandR notifications, root resizes, monitor
// changes) are reported on the main thread.
class ScreenSourceX11 final : public ScreenSource {
public:
    // `displayName` empty: $DISPLAY. The clock drives the streams' intervals.
    explicit ScreenSourceX11(Clock& clock, std::shared_ptr<const AppIdentity> identity = nullptr, QString displayName = {});
    ~ScreenSourceX11() override;

    std::vector<DisplayInfo> displays() override;
    std::unique_ptr<ScreenStream> createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                               ScreenStreamOutput& output) override;
    void setScreensChangedHandler(std::function<void()> handler) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
