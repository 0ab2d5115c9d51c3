#pragma once

#include "ui/home/HomeModel.h"

#include <functional>
#include <memory>

namespace tavrik {

class ClipboardWriter;
class UrlOpener;

// What carrying out a confirmed chat action uses. `send` delivers to a
// connected app and blocks on the network; the opener and the clipboard are
// main-thread services and must be set.
struct ChatActionPerformers {
    std::function<QString(ConnectorKind kind, const QString& title, const QString& text)> send;
    std::shared_ptr<UrlOpener> urls;
    std::shared_ptr<ClipboardWriter> clipboard;
    // Runs work off the main thread (the shared pool by default).
    std::function<void(std::function<void()>)> background;
};

// The home model's `perform`: an app send off the main thread, an e-mail
// draft or a copy on it; the outcome reaches `done` on the main thread, a
// failure as its user-facing sentence.
HomeModel::Perform chatActionPerformer(ChatActionPerformers performers);

} // namespace tavrik
