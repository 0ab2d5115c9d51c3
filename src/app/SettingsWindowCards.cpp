// The settings cards whose models belong to other windows' subsystems: the
// insights reports, the known voices of the meetings and the screen for AI
// tools. Each showing of a page gets new models over the state as it is then.
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/HomeServices.h"
#include "app/SettingsServices.h"
#include "app/WindowManager.h"
#include "capture/ClipboardWatcher.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "ui/connect/ScreenForAICardModel.h"
#include "ui/search/SearchViewModel.h"
#include "ui/settings/FocusReportCardModel.h"
#include "ui/settings/ThingsCardModel.h"
#include "ui/settings/TimeReportCardModel.h"
#include "ui/voices/KnownVoicesModel.h"

#include <QPointer>
#include <QQmlEngine>

namespace tavrik {

namespace {

// A card over a model made for this one showing: no parent and JavaScript
// ownership, so the page takes it and it goes with the page.
SettingsCardView card(const char* module, const char* type, QObject* model)
{
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return {QString::fromLatin1(module), QString::fromLatin1(type),
            QVariantMap{{QStringLiteral("model"), QVariant::fromValue(model)}}};
}

template<typename Services>
Services reportServices(AppState& state)
{
    Services services;
    services.database = [self = QPointer<AppState>(&state)] { return self ? self->database() : nullptr; };
    services.clock = &state.clock();
    return services;
}

} // namespace

void addWindowSettingsCards(SettingsPages& pages, AppState& state)
{
    AppState* self = &state;

    pages.add(SettingsTab::insights, 10, [self] {
        auto services = reportServices<ThingsCardModel::Services>(*self);
        const AppEnvironment& environment = self->environment();
        services.fileManager = environment.fileManager.get();
        services.search = [state = QPointer<AppState>(self)](const QString& query) {
            if (!state)
                return;
            state->searchModel().setQuery(query);
            state->windows().open(WindowManager::Kind::search);
        };
        services.copyText = [clipboard = environment.clipboardWriter](const QString& text) {
            if (clipboard)
                clipboard->write(ClipboardWatcher::ownText(text));
        };
        return card("Tavrik.Settings", "ThingsCard", new ThingsCardModel(std::move(services)));
    });
    pages.add(SettingsTab::insights, 20, [self] {
        return card("Tavrik.Settings", "TimeReportCard", new TimeReportCardModel(reportServices<TimeReportCardModel::Services>(*self)));
    });
    pages.add(SettingsTab::insights, 30, [self] {
        auto services = reportServices<FocusReportCardModel::Services>(*self);
        services.openRewindAt = [state = QPointer<AppState>(self)](const QDateTime& start) {
            if (state)
                state->home().showRewindAt(start);
        };
        return card("Tavrik.Settings", "FocusReportCard", new FocusReportCardModel(std::move(services)));
    });

    pages.add(SettingsTab::meetings, 20, [self] {
        return card("Tavrik.Voices", "KnownVoicesCard", new KnownVoicesModel([state = QPointer<AppState>(self)] {
                        return state ? state->database() : nullptr;
                    }));
    });

    pages.add(SettingsTab::connect, 30, [self] {
        return card("Tavrik.Connect", "ScreenForAICard", makeScreenForAICardModel(self->settings()));
    });
}

} // namespace tavrik
