#include "ui/search/SearchPreview.h"

#include "common/DateText.h"
#include "ui/search/FrameImageProvider.h"
#include "ui/search/SearchViewModel.h"

#include <QDir>

namespace tavrik {

namespace {

// A document's stored address as a file URL: a URL with a scheme or an
// absolute path; nothing for text that does not parse.
std::optional<QUrl> documentURL(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (!url.scheme().isEmpty())
        return url;
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    return std::nullopt;
}

QString abbreviateHome(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QVariantMap hint(QStringList keys, const QString& label)
{
    return {{QStringLiteral("keys"), keys}, {QStringLiteral("label"), label}};
}

} // namespace

SearchPreview::SearchPreview(SearchViewModel& search, QObject* parent)
    : QObject(parent)
    , m_search(search)
{
    for (auto changed : {&SearchViewModel::groupsChanged, &SearchViewModel::selectedIDChanged})
        connect(&m_search, changed, this, &SearchPreview::hitChanged);
    connect(m_search.actions(), &SearchActions::copiedAtChanged, this, &SearchPreview::hitChanged);
}

void SearchPreview::reveal()
{
    m_search.actions()->reveal();
}

QVariantMap SearchPreview::hit() const
{
    const std::optional<SearchHit> hit = m_search.selectedHit();
    if (!hit)
        return {{QStringLiteral("present"), false},
                {QStringLiteral("frame"), QUrl()},
                {QStringLiteral("file"), QUrl()},
                {QStringLiteral("pictureTooltip"), QStringLiteral("Show this moment in Rewind (⇧↵)")}};
    const bool document = hit->bundleID == SearchHit::kFileBundleID;
    const bool meeting = hit->bundleID == SearchHit::kMeetingBundleID;
    const QString url = hit->url.value_or(QString());
    const std::optional<QUrl> file = document ? documentURL(url) : std::nullopt;

    std::optional<FrameRef> frame;
    if (hit->segmentID && hit->frameTime)
        frame = FrameRef{*hit->segmentID, *hit->frameTime};

    QString badge;
    if (document)
        badge = QStringLiteral("File");
    else if (meeting)
        badge = QStringLiteral("Meeting");
    else if (hit->source == TextSource::accessibility)
        badge = QStringLiteral("AX");
    else if (hit->source == TextSource::ocr)
        badge = QStringLiteral("OCR");
    else
        badge = QStringLiteral("Copied");

    QString address;
    if (!url.isEmpty()) {
        if (document)
            address = abbreviateHome(file && file->isLocalFile() ? file->toLocalFile() : file ? file->path() : url);
        else
            address = url;
    }

    const QLocale locale;
    const QString time = abbreviatedDateTimeText(hit->capturedAt, locale, m_search.calendar().timeZone);

    const QStringList enter{QStringLiteral("↵")};
    const QStringList shiftEnter{QStringLiteral("⇧"), QStringLiteral("↵")};
    QVariantList hints;
    if (document) {
        hints << hint(enter, QStringLiteral("Open file")) << hint(shiftEnter, QStringLiteral("Show in folder"));
    } else if (meeting) {
        hints << hint(enter, QStringLiteral("Open in the meetings window")) << hint(shiftEnter, QStringLiteral("Open the meeting"));
    } else {
        hints << hint(enter, hit->url ? QStringLiteral("Open in browser") : QStringLiteral("Open ") + hit->appName)
              << hint(shiftEnter, QStringLiteral("Show in Rewind"));
    }
    const std::optional<QDateTime>& copiedAt = m_search.actions()->copiedAt();
    const bool copied = copiedAt && copiedAt->msecsTo(m_search.clock().now()) < SearchActions::kCopiedHintFor.count();
    hints << hint({QStringLiteral("Ctrl"), QStringLiteral("↵")}, copied ? QStringLiteral("Copied") : QStringLiteral("Copy text"));
    if (!document && !meeting) {
        hints << hint({QStringLiteral("Ctrl"), QStringLiteral("P")},
                      hit->pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin (kept past retention)"));
        if (m_search.actions()->canNote())
            hints << hint({QStringLiteral("Ctrl"), QStringLiteral("N")},
                          hit->note ? QStringLiteral("Edit note") : QStringLiteral("Add a note"));
        hints << hint({QStringLiteral("Ctrl"), QStringLiteral("⌫")}, QStringLiteral("Forget this memory"));
    }
    hints << hint({QStringLiteral("esc")}, QStringLiteral("Close"));

    QString tooltip = QStringLiteral("Show this moment in Rewind (⇧↵)");
    if (file)
        tooltip = QStringLiteral("Show in folder (⇧↵)");
    else if (meeting)
        tooltip = QStringLiteral("Open the meeting (⇧↵)");

    return {
        {QStringLiteral("present"), true},
        {QStringLiteral("id"), QVariant::fromValue(qint64(hit->id))},
        {QStringLiteral("bundleID"), hit->bundleID},
        {QStringLiteral("appName"), hit->appName},
        {QStringLiteral("windowTitle"), hit->windowTitle},
        {QStringLiteral("badge"), badge},
        {QStringLiteral("address"), address},
        {QStringLiteral("time"), time},
        {QStringLiteral("frame"), file ? QUrl() : FrameImageProvider::source(frame)},
        {QStringLiteral("file"), file.value_or(QUrl())},
        {QStringLiteral("pictureTooltip"), tooltip},
        {QStringLiteral("hints"), hints},
    };
}

} // namespace tavrik
