#include "api/AskRoute.h"

#include "api/APIObjects.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "insights/TimeRange.h"
#include "models/LocalModel.h"
#include "models/Summarizer.h"

#include <QLocale>

namespace tavrik::AskRoute {

namespace {

constexpr int kHits = 8;
constexpr int kSourceCharacters = 1200;

std::optional<QString> stringMember(const nlohmann::json& body, const char* key)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

APIRouter::Route route(LocalModel& model, std::shared_ptr<LanguageRecognizer> recognizer, std::function<Calendar()> calendar)
{
    return [&model, recognizer = std::move(recognizer),
            calendar = std::move(calendar)](const APIRouter::RouteContext& context) -> std::optional<APIResponse> {
        if (context.request.method != u"POST" || context.components.size() != 2 || context.components[1] != u"ask")
            return std::nullopt;
        const QByteArray& raw = context.request.body;
        const nlohmann::json body = nlohmann::json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
        const std::optional<QString> question = body.is_object() ? stringMember(body, "question") : std::nullopt;
        if (!question)
            return APIResponse::error(kBadBody, 400);

        const Calendar userCalendar = calendar();
        std::optional<std::pair<QDateTime, QDateTime>> window;
        if (const auto given = context.router.dateWindow(stringMember(body, "from"), stringMember(body, "to")))
            window = std::pair{given->lower, given->upper};
        else if (const std::optional<TimeRange> named = parseTimeRange(*question, context.router.clock().now(), userCalendar))
            window = std::pair{named->lowerBound, named->upperBound};
        const std::optional<QDateTime> from = window ? std::optional(window->first) : std::nullopt;
        const std::optional<QDateTime> to = window ? std::optional(window->second) : std::nullopt;

        QList<SearchHit> hits = context.database.captures().searchCapturesRanked(*question, from, to, kHits);
        if (hits.isEmpty() && window)
            hits = context.database.captures().searchCapturesRanked(QString(), from, to, kHits);

        const QLocale locale;
        QList<Summarizer::Memory> sources;
        for (qsizetype i = 0; i < hits.size(); ++i) {
            const SearchHit& hit = hits[i];
            const QDateTime local = hit.capturedAt.toTimeZone(userCalendar.timeZone);
            Summarizer::Memory source;
            source.number = int(i + 1);
            source.label = hit.appName + QStringLiteral(", ") + locale.toString(local.date(), QStringLiteral("MMM d, yyyy"))
                + QLatin1Char(' ') + locale.toString(local.time(), QLocale::ShortFormat);
            try {
                source.text = graphemePrefix(context.database.captures().captureText(hit.id).value_or(QString()), kSourceCharacters);
            } catch (...) {
            }
            sources.append(source);
        }

        const std::optional<QString> answer = Summarizer::answer(model, *recognizer, *question, sources, {}, std::nullopt);
        nlohmann::json memories = nlohmann::json::array();
        for (const SearchHit& hit : hits)
            memories.push_back(APIObjects::memoryJSON(hit));
        return APIResponse::json({{"answer", answer ? nlohmann::json(answer->toStdString()) : nlohmann::json(nullptr)},
                                  {"onDeviceModel", answer.has_value()},
                                  {"memories", memories}});
    };
}

} // namespace tavrik::AskRoute
