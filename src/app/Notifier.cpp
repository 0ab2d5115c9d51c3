#include "app/Notifier.h"

#include "app/AppSettings.h"
#include "common/MainThread.h"

#include <atomic>

namespace tavrik {

namespace {
std::atomic<Notifier*> g_shared{nullptr};
}

Notifier::Notifier(AppSettings& settings, NotificationCenter& center, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_center(center)
{
    connect(&m_center, &NotificationCenter::responseReceived, this, &Notifier::responded);
    Notifier* expected = nullptr;
    g_shared.compare_exchange_strong(expected, this);
}

Notifier::~Notifier()
{
    Notifier* self = this;
    g_shared.compare_exchange_strong(self, nullptr);
}

Notifier* Notifier::shared()
{
    return g_shared.load();
}

QList<NotificationCategory> Notifier::categories()
{
    return {
        {QString(kMeetingCategory),
         {{QString(kMeetingRecordAction), QStringLiteral("Record")}, {QString(kMeetingNotNowAction), QStringLiteral("Not now")}}},
        {QString(kWatchCategory), {}},
        {QString(kErrorCategory), {}},
        {QString(kLoopsCategory), {}},
        {QString(kFirstHourCategory), {}},
        {QString(kPhoneInboxCategory),
         {{QString(kPhoneInboxImportAction), QStringLiteral("Import")}, {QString(kPhoneInboxNotNowAction), QStringLiteral("Not now")}}},
    };
}

void Notifier::registerCategories()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_center.setCategories(categories());
}

bool Notifier::isEnabled() const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return m_settings.notifications();
}

void Notifier::post(const QString& title, const QString& body, const QString& identifier, const std::optional<QString>& category,
                    const QMap<QString, QString>& userInfo)
{
    NotificationRequest request{identifier, title, body, category, userInfo};
    if (isMainThread()) {
        postOnMain(request);
        return;
    }
    runOnMain(QPointer<Notifier>(this), [this, request = std::move(request)] { postOnMain(request); });
}

void Notifier::postShared(const QString& title, const QString& body, const QString& identifier, const std::optional<QString>& category,
                          const QMap<QString, QString>& userInfo)
{
    const auto deliver = [request = NotificationRequest{identifier, title, body, category, userInfo}] {
        if (Notifier* notifier = shared())
            notifier->postOnMain(request);
    };
    if (isMainThread())
        deliver();
    else
        runOnMain(deliver);
}

void Notifier::postOnMain(const NotificationRequest& request)
{
    if (!isEnabled())
        return;
    m_center.isAvailable([self = QPointer<Notifier>(this), request](bool available) {
        // The setting is read again: it may have been switched off meanwhile.
        if (self && available && self->isEnabled())
            self->m_center.add(request);
    });
}

void Notifier::isAuthorized(std::function<void(bool)> answer)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_center.isAvailable(std::move(answer));
}

} // namespace tavrik
