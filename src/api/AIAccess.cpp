#include "api/AIAccess.h"

#include "capture/Redactor.h"
#include "common/DateForm.h"
#include "common/Json.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <unordered_map>

namespace tavrik {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// A finite number, or nothing: "nan", "inf" and the like count as absent.
std::optional<double> number(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    static const QLocale plain = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    bool ok = false;
    const double value = plain.toDouble(*text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> integer(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    qsizetype start = (text->front() == u'-' || text->front() == u'+') ? 1 : 0;
    if (start == text->size())
        return std::nullopt;
    for (qsizetype i = start; i < text->size(); ++i) {
        if (!text->at(i).isDigit() || text->at(i).unicode() > 0x7f)
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::int64_t(value);
}

int truncated(double value)
{
    return int(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

nlohmann::json texts(const QStringList& list)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString& text : list)
        array.push_back(utf8(text));
    return array;
}

QStringList textsOf(const std::vector<ScreenEyes::TextLine>& lines)
{
    QStringList result;
    for (const ScreenEyes::TextLine& line : lines)
        result.append(line.text);
    return result;
}

void merge(nlohmann::json& into, const nlohmann::json& more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        into[it.key()] = it.value();
}

// Window titles can carry secrets too (a token in a terminal's title); they
// leave only redacted, like the recognised text.
std::string redactedTitle(const QString& title)
{
    return utf8(Redactor::standard().redact(title).text);
}

std::pair<int, int> centre(const QRectF& frame)
{
    return {truncated(frame.x() + frame.width() / 2), truncated(frame.y() + frame.height() / 2)};
}

} // namespace

AIAccess::AIAccess(Clock& clock)
    : m_clock(clock)
{
}

AIAccess& AIAccess::shared()
{
    static AIAccess access;
    return access;
}

AIAccess::State AIAccess::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void AIAccess::setState(State state)
{
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
}

void AIAccess::applySettings(bool aiScreenAccess, bool localAPIEnabled, const QStringList& excludedBundleIDs,
                             const QStringList& excludedTitles, ScreenEyes* eyes)
{
    State next;
    next.see = aiScreenAccess && localAPIEnabled;
    next.excludedBundleIDs = QSet<QString>(excludedBundleIDs.begin(), excludedBundleIDs.end());
    next.excludedTitles = excludedTitles;
    const bool see = next.see;
    setState(std::move(next));
    if (see && eyes)
        eyes->warmUp();
}

APIRouter::Route AIAccess::route(std::shared_ptr<ScreenEyes> eyes)
{
    return route(std::move(eyes), shared());
}

APIRouter::Route AIAccess::route(std::shared_ptr<ScreenEyes> eyes, AIAccess& access)
{
    return [eyes = std::move(eyes), &access](const APIRouter::RouteContext& context) -> std::optional<APIResponse> {
        if (context.components.size() != 3 || context.components[0] != u"v1" || context.components[1] != u"screen")
            return std::nullopt;
        return access.handle(context.request, context.components[2], *eyes);
    };
}

std::optional<QString> AIAccess::param(const APIRequest& request, const nlohmann::json& body, const QString& name)
{
    const auto query = request.query.constFind(name);
    if (query != request.query.constEnd() && !query->isEmpty())
        return *query;
    if (!body.is_object())
        return std::nullopt;
    const auto member = body.find(utf8(name));
    if (member == body.end())
        return std::nullopt;
    if (member->is_string()) {
        const QString text = QString::fromStdString(member->get<std::string>());
        if (!text.isEmpty())
            return text;
        return std::nullopt;
    }
    if (member->is_boolean())
        return member->get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    if (member->is_number_unsigned())
        return QString::number(member->get<std::uint64_t>());
    if (member->is_number_integer())
        return QString::number(member->get<std::int64_t>());
    if (member->is_number_float())
        return QString::number(member->get<double>(), 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

nlohmann::json AIAccess::parseBody(const APIRequest& request)
{
    if (request.body.isEmpty())
        return nlohmann::json::object();
    std::optional<nlohmann::json> parsed = Json::parse(std::string_view(request.body.constData(), std::size_t(request.body.size())));
    if (!parsed || !parsed->is_object())
        return nlohmann::json::object();
    return std::move(*parsed);
}

std::optional<AIAccess::Snapshot> AIAccess::remember(const QString& key, const QStringList& texts) const
{
    const QDateTime now = m_clock.now();
    std::lock_guard lock(m_snapshotMutex);
    std::optional<Snapshot> previous;
    for (auto it = m_snapshots.begin(); it != m_snapshots.end();) {
        if (it->first == key) {
            if (!previous)
                previous = it->second;
            it = m_snapshots.erase(it);
        } else {
            ++it;
        }
    }
    m_snapshots.emplace_front(key, Snapshot{texts, now});
    while (m_snapshots.size() > std::size_t(kSnapshotLimit))
        m_snapshots.pop_back();
    return previous;
}

AIAccess::Diff AIAccess::diff(const QStringList& old, const QStringList& now)
{
    // Multisets in each list's own order: a moved line is no change, a line
    // seen twice and now once is removed once.
    const auto leftOver = [](const QStringList& from, const QStringList& against) {
        std::unordered_map<QString, int> counts;
        for (const QString& text : against)
            ++counts[text];
        QStringList rest;
        for (const QString& text : from) {
            int& count = counts[text];
            if (count > 0)
                --count;
            else
                rest.append(text);
        }
        return rest;
    };
    return Diff{leftOver(now, old), leftOver(old, now)};
}

nlohmann::json AIAccess::frameObject(const QRectF& frame)
{
    return {{"x", truncated(frame.x())},
            {"y", truncated(frame.y())},
            {"width", truncated(frame.width())},
            {"height", truncated(frame.height())}};
}

nlohmann::json AIAccess::lineObjects(const std::vector<ScreenEyes::TextLine>& lines, bool boxes)
{
    if (!boxes)
        return texts(textsOf(lines));
    nlohmann::json array = nlohmann::json::array();
    for (const ScreenEyes::TextLine& line : lines) {
        const auto [x, y] = centre(line.frame);
        array.push_back({{"text", utf8(line.text)}, {"x", x}, {"y", y}});
    }
    return array;
}

nlohmann::json AIAccess::shotObject(const ScreenEyes::Shot& shot)
{
    return {{"app", utf8(shot.app.value_or(QStringLiteral("screen")))},
            {"title", redactedTitle(shot.title.value_or(QString()))},
            {"frame", frameObject(shot.frame)}};
}

APIResponse AIAccess::handle(const APIRequest& request, const QString& subRoute, const ScreenEyes& eyes, const Cancellation& cancel) const
{
    if (!state().see)
        return APIResponse::error(kAccessOff, 403);
    try {
        const nlohmann::json body = parseBody(request);
        const auto get = [&](const char* name) { return param(request, body, QString::fromLatin1(name)); };
        const std::optional<QString> app = get("app");
        const std::optional<QString> title = get("title");
        const std::optional<std::int64_t> display = integer(get("display"));
        const std::optional<QString> boxesText = get("boxes");
        const bool boxes = boxesText && (*boxesText == u"1" || *boxesText == u"true");
        const QString key = app ? *app : QStringLiteral("display-") + QString::number(display.value_or(0));

        if (request.method == u"POST" && subRoute == u"wait") {
            const std::optional<QString> text = get("text");
            if (!text)
                return APIResponse::error(kTextRequired, 400);
            return waitRoute(eyes, *text, app, title, display, get("timeout"), cancel);
        }
        if (request.method != u"GET")
            return APIResponse::error(kUnknownRoute, 404);

        if (subRoute == u"windows")
            return windowsRoute(eyes);
        if (subRoute == u"text") {
            const ScreenEyes::Shot shot = eyes.shot(app, title, display);
            const ScreenEyes::Lines read = eyes.lines(shot);
            remember(key, textsOf(read.lines));
            nlohmann::json reply = shotObject(shot);
            merge(reply, {{"lines", lineObjects(read.lines, boxes)}, {"redacted", read.redacted}});
            return APIResponse::json(reply);
        }
        if (subRoute == u"changes") {
            const ScreenEyes::Shot shot = eyes.shot(app, title, display);
            const ScreenEyes::Lines read = eyes.lines(shot);
            const QStringList now = textsOf(read.lines);
            const std::optional<Snapshot> previous = remember(key, now);
            nlohmann::json reply = shotObject(shot);
            if (!previous) {
                merge(reply, {{"first", true}, {"lines", lineObjects(read.lines, boxes)}});
            } else {
                const Diff changes = diff(previous->texts, now);
                merge(reply,
                      {{"since", utf8(DateForm::toApiText(previous->at))},
                       {"unchanged", changes.added.isEmpty() && changes.removed.isEmpty()},
                       {"added", texts(changes.added)},
                       {"removed", texts(changes.removed)}});
            }
            return APIResponse::json(reply);
        }
        if (subRoute == u"find") {
            const std::optional<QString> text = get("text");
            if (!text)
                return APIResponse::error(kTextRequired, 400);
            const ScreenEyes::Shot shot = eyes.shot(app, title, display);
            const ScreenEyes::Lines read = eyes.lines(shot);
            const std::optional<ScreenEyes::TextLine> line = ScreenEyes::find(*text, read.lines);
            if (!line)
                return APIResponse::json({{"found", false}});
            const auto [x, y] = centre(line->frame);
            return APIResponse::json(
                {{"found", true}, {"text", utf8(line->text)}, {"x", x}, {"y", y}, {"frame", frameObject(line->frame)}});
        }
        if (subRoute == u"errors") {
            const ScreenEyes::Shot shot = eyes.shot(app, title, display);
            const std::vector<ScreenEyes::TextLine> kept = ScreenEyes::errorLines(eyes.lines(shot).lines);
            nlohmann::json reply = shotObject(shot);
            merge(reply, {{"count", kept.size()}, {"lines", lineObjects(kept, boxes)}});
            return APIResponse::json(reply);
        }
        if (subRoute == u"shot") {
            ScreenEyes::Shot shot = eyes.shot(app, title, display);
            const std::optional<double> x = number(get("x"));
            const std::optional<double> y = number(get("y"));
            const std::optional<double> width = number(get("width"));
            const std::optional<double> height = number(get("height"));
            if (x && y && width && height)
                shot = ScreenEyes::crop(shot, QRectF(*x, *y, *width, *height));
            const ScreenEyes::Lines read = eyes.lines(shot);
            nlohmann::json reply = shotObject(shot);
            if (read.redacted >= 1) {
                merge(reply, {{"picture", nullptr}, {"withheld", utf8(kWithheld)}, {"lines", texts(textsOf(read.lines))}});
                return APIResponse::json(reply);
            }
            const int maxWidth = int(std::clamp<std::int64_t>(integer(get("maxWidth")).value_or(1024), 320, 2048));
            const std::optional<QByteArray> picture = ScreenEyes::jpeg(shot.image, maxWidth);
            if (!picture)
                return APIResponse::error(kEncodeFailed, 500);
            merge(reply, {{"picture", picture->toBase64().toStdString()}, {"pictureWidth", std::min(shot.image.width(), maxWidth)}});
            return APIResponse::json(reply);
        }
        return APIResponse::error(kUnknownRoute, 404);
    } catch (const ScreenEyes::Failure& failure) {
        return APIResponse::error(failure.message, failure.status);
    } catch (const std::exception& e) {
        return APIResponse::error(QString::fromUtf8(e.what()), 500);
    }
}

APIResponse AIAccess::windowsRoute(const ScreenEyes& eyes) const
{
    nlohmann::json windows = nlohmann::json::array();
    for (const ScreenEyes::WindowInfo& info : eyes.windows()) {
        if (!info.blocked)
            windows.push_back({{"app", utf8(info.app)}, {"title", redactedTitle(info.title)}, {"frame", frameObject(QRectF(info.frame))}});
    }
    return APIResponse::json({{"frontApp", utf8(eyes.frontApp())}, {"displays", eyes.displayCount()}, {"windows", windows}});
}

APIResponse AIAccess::waitRoute(const ScreenEyes& eyes, const QString& text, const std::optional<QString>& app,
                                const std::optional<QString>& title, std::optional<std::int64_t> display,
                                const std::optional<QString>& timeout, const Cancellation& cancel) const
{
    const double seconds = std::min(number(timeout).value_or(15.0), 120.0); // seconds, no lower bound
    const Clock::MonotonicTime start = m_clock.monotonicNow();
    QString lastProblem;
    for (;;) {
        try {
            const ScreenEyes::Shot shot = eyes.shot(app, title, display);
            const ScreenEyes::Lines read = eyes.lines(shot);
            if (const std::optional<ScreenEyes::TextLine> line = ScreenEyes::find(text, read.lines)) {
                const auto [x, y] = centre(line->frame);
                return APIResponse::json({{"found", true}, {"text", utf8(line->text)}, {"x", x}, {"y", y}});
            }
        } catch (const ScreenEyes::Failure& failure) {
            // A window that is not (yet) there may still come; anything else ends the wait.
            if (failure.status != 404)
                throw;
            lastProblem = failure.message;
        }
        if (!pause(std::chrono::seconds(1), cancel))
            return APIResponse::error(QString::fromUtf8(CancelledError().what()), 500);
        const double waited = std::chrono::duration<double>(m_clock.monotonicNow() - start).count();
        if (!(waited < seconds))
            return APIResponse::json({{"found", false}, {"waitedSeconds", truncated(seconds)}, {"lastProblem", utf8(lastProblem)}});
    }
}

bool AIAccess::pause(Clock::Duration duration, const Cancellation& cancel) const
{
    struct Wake {
        std::mutex mutex;
        std::condition_variable condition;
        bool fired = false;
    };
    auto wake = std::make_shared<Wake>();
    TimerHandle timer = m_clock.schedule(duration, [wake] {
        std::lock_guard lock(wake->mutex);
        wake->fired = true;
        wake->condition.notify_all();
    });
    std::unique_lock lock(wake->mutex);
    while (!wake->fired) {
        if (cancel.isCancelled() || m_stopping.isCancelled())
            return false;
        // Cancellation has no signal of its own: look at it now and then.
        wake->condition.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace tavrik
