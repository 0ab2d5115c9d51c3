#pragma once

#include "api/AIAccess.h"
#include "api/ScreenEyes.h"
#include "common/Clock.h"
#include "platform/desktop/ScreenPictures.h"
#include "platform/desktop/WindowList.h"
#include "platform/ocr/TextRecognizerFake.h"

#include <memory>

namespace tavrik {

// One window of a fake desktop, owned by a process of its own.
inline DesktopWindow desktopWindow(std::uint32_t id, const QString& appID, const QString& appName, const QString& title,
                                   QRect bounds = QRect(100, 100, 400, 300))
{
    DesktopWindow w;
    w.id = id;
    w.pid = 4242;
    w.appID = appID;
    w.appName = appName;
    w.title = title;
    w.bounds = bounds;
    return w;
}

// Screen eyes over a fake desktop, its own policy and a manual clock.
struct FakeScreen {
    ManualClock clock;
    AIAccess access{clock};
    std::shared_ptr<WindowListFake> list = std::make_shared<WindowListFake>();
    std::shared_ptr<ScreenPicturesFake> pictures = std::make_shared<ScreenPicturesFake>();
    std::shared_ptr<TextRecognizerFake> ocr = std::make_shared<TextRecognizerFake>();
    ScreenEyes eyes{ScreenEyes::Seams{list, pictures, ocr}, access};
};

} // namespace tavrik
