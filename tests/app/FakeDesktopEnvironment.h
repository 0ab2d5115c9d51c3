#pragma once

#include "app/AppState.h"
#include "capture/WindowContext.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/desktop/GlobalHotkeys.h"
#include "platform/desktop/ScreenSourceFake.h"
#include "platform/desktop/WindowList.h"
#include "platform/files/FileManager.h"
#include "platform/mdns/ServiceAdvertiser.h"

#include <functional>
#include <memory>

namespace tavrik::test {

// The desktop half of an application environment, all fakes: a screen source
// without displays, no activity sources, the window list given, a clipboard, a
// file manager and hotkeys. Tests set what they watch or need on top.
inline AppEnvironment fakeDesktopEnvironment(Clock& clock, SecretStore& secrets, std::function<QString()> dataRoot,
                                             std::shared_ptr<AccessibilitySwitch> accessibilitySwitch,
                                             std::shared_ptr<WindowList> windows = std::make_shared<WindowListFake>())
{
    AppEnvironment environment;
    environment.clock = &clock;
    environment.secrets = &secrets;
    environment.dataRoot = std::move(dataRoot);
    environment.makeScreenSource = [] { return std::make_unique<ScreenSourceFake>(); };
    environment.makeActivitySources = [] { return ActivitySources{}; };
    environment.windowList = windows;
    environment.contextProvider =
        std::make_shared<ContextProvider>(windows, std::make_shared<AccessibilityFake>(), std::move(accessibilitySwitch));
    environment.clipboard = std::make_shared<ClipboardFake>();
    environment.fileManager = std::make_shared<FileManagerFake>();
    environment.hotkeys = std::make_shared<GlobalHotkeysFake>();
    // Phone sync is not announced on the network.
    environment.makeServiceAdvertiser = [] { return std::unique_ptr<ServiceAdvertiser>(); };
    return environment;
}

} // namespace tavrik::test
