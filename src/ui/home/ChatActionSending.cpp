#include "ui/home/ChatActionSending.h"

#include "common/MainThread.h"
#include "common/UserFacingError.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"

#include <exception>

namespace tavrik {
namespace {

HomeModel::PerformResult attempt(const ChatAction& action, const ChatActionPerformers& performers)
{
    try {
        const ChatActions::Performers with{performers.send, *performers.urls, *performers.clipboard};
        return {true, ChatActions::perform(action, with)};
    } catch (const UserFacingError& error) {
        return {false, error.sentence()};
    } catch (const std::exception& error) {
        return {false, QString::fromUtf8(error.what())};
    }
}

} // namespace

HomeModel::Perform chatActionPerformer(ChatActionPerformers performers)
{
    auto shared = std::make_shared<const ChatActionPerformers>(std::move(performers));
    return [shared](const ChatAction& action, std::function<void(HomeModel::PerformResult)> done) {
        if (action.target.kind != ChatAction::Target::Kind::app) {
            done(attempt(action, *shared));
            return;
        }
        runInBackground(shared->background, [shared, action, done = std::move(done)] {
            HomeModel::PerformResult result = attempt(action, *shared);
            runOnMain([done, result = std::move(result)] { done(result); });
        });
    };
}

} // namespace tavrik
