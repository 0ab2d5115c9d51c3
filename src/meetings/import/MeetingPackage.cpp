#include "meetings/import/MeetingPackage.h"

#include "common/DateForm.h"
#include "common/Json.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavrik {

namespace {

using nlohmann::json;

// Thrown inside decoding only: any bad key rejects the whole package.
struct Rejected {};

const json* member(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

QString requiredText(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_string())
        throw Rejected{};
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<QString> optionalText(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw Rejected{};
    return QString::fromStdString(value->get_ref<const std::string&>());
}

double requiredNumber(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_number())
        throw Rejected{};
    return value->get<double>();
}

// The date, "T", the time to the second, then "Z" or an offset with a colon.
QDateTime startTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        throw Rejected{};
    const std::optional<QDateTime> moment = DateForm::fromApiText(text);
    if (!moment)
        throw Rejected{};
    return *moment;
}

QUuid markerID(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$)"));
    if (!form.match(text).hasMatch())
        throw Rejected{};
    return QUuid::fromString(text);
}

MeetingPackage decode(const json& root)
{
    if (!root.is_object())
        throw Rejected{};
    MeetingPackage package;
    package.title = optionalText(root, "title");
    package.startedAt = startTime(requiredText(root, "startedAt"));
    package.duration = requiredNumber(root, "duration");
    package.template_ = optionalText(root, "template");
    package.notes = optionalText(root, "notes");
    const json* markers = member(root, "markers");
    if (!markers || !markers->is_array())
        throw Rejected{};
    for (const json& entry : *markers) {
        if (!entry.is_object())
            throw Rejected{};
        MeetingPackage::Marker marker;
        marker.id = markerID(requiredText(entry, "id"));
        marker.seconds = requiredNumber(entry, "seconds");
        marker.label = optionalText(entry, "label");
        package.markers.append(std::move(marker));
    }
    package.source = requiredText(root, "source");
    return package;
}

} // namespace

QString MeetingPackage::metadataValue() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (title)
        object["title"] = *title;
    object["startedAt"] = DateForm::toApiText(startedAt);
    object["duration"] = duration;
    if (template_)
        object["template"] = *template_;
    if (notes)
        object["notes"] = *notes;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Marker& marker : markers) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["id"] = marker.id.toString(QUuid::WithoutBraces).toUpper();
        entry["seconds"] = marker.seconds;
        if (marker.label)
            entry["label"] = *marker.label;
        list.push_back(std::move(entry));
    }
    object["markers"] = std::move(list);
    object["source"] = source;
    return QLatin1String(kPrefix) + QString::fromStdString(Json::write(object));
}

std::optional<MeetingPackage> MeetingPackage::fromMetadataValue(const QString& value)
{
    const QLatin1String prefix(kPrefix);
    if (!value.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    const QByteArray text = value.sliced(prefix.size()).toUtf8();
    const std::optional<json> root = Json::parse(std::string_view(text.constData(), std::size_t(text.size())), nullptr, kMaxDepth);
    if (!root)
        return std::nullopt;
    try {
        return decode(*root);
    } catch (const Rejected&) {
        return std::nullopt;
    }
}

QString MeetingPackage::markerTimeText(double seconds)
{
    const double whole = std::floor(seconds);
    std::int64_t s = 0;
    if (whole >= 9.2e18)
        s = std::numeric_limits<std::int64_t>::max();
    else if (whole > 0)
        s = std::int64_t(whole);
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600), static_cast<long long>((s / 60) % 60),
                             static_cast<long long>(s % 60));
}

std::optional<QString> MeetingPackage::noteText() const
{
    QStringList parts;
    if (notes) {
        const QString trimmed = notes->trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    if (!markers.isEmpty()) {
        QList<Marker> ordered = markers;
        std::stable_sort(ordered.begin(), ordered.end(), [](const Marker& a, const Marker& b) { return a.seconds < b.seconds; });
        QStringList lines;
        for (const Marker& marker : ordered) {
            const QString label = marker.label ? marker.label->trimmed() : QString();
            lines.append(QStringLiteral("- ") + markerTimeText(marker.seconds)
                         + (label.isEmpty() ? QStringLiteral(" (marked)") : QLatin1Char(' ') + label));
        }
        parts.append(QStringLiteral("Marked moments:\n") + lines.join(QLatin1Char('\n')));
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral("\n\n"));
}

size_t qHash(const MeetingPackage::Marker& marker, size_t seed)
{
    return qHashMulti(seed, marker.id, marker.seconds, marker.label.value_or(QString()), marker.label.has_value());
}

} // namespace tavrik
