#include "ui/settings/ExclusionListModel.h"

#include "capture/FrameProcessor.h"
#include "common/MainThread.h"
#include "common/Text.h"

#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace tavrik {

namespace {

using namespace Qt::Literals::StringLiterals;

// Equal letter for letter once case is ignored, canonical equivalents alike.
bool sameWordIgnoringCase(const QString& a, const QString& b)
{
    return a.normalized(QString::NormalizationForm_C).toCaseFolded() == b.normalized(QString::NormalizationForm_C).toCaseFolded();
}

} // namespace

ExclusionListModel::ExclusionListModel(Kind kind, Services services, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_services(std::move(services))
{
}

QStringList ExclusionListModel::list() const
{
    return m_services.list ? m_services.list() : QStringList();
}

void ExclusionListModel::store(const QStringList& list)
{
    if (m_services.setList)
        m_services.setList(list);
    emit rowsChanged();
}

bool ExclusionListModel::namesSameApp(const QString& a, const QString& b)
{
    // The pieces after the reverse-domain prefix name the app ("org.gnome" names its maker).
    const auto dottedHolds = [](const QString& dotted, const QString& piece) {
        return !piece.contains(u'.') && dotted.split(u'.').mid(2).contains(piece, Qt::CaseInsensitive);
    };
    return a.compare(b, Qt::CaseInsensitive) == 0 || dottedHolds(a, b) || dottedHolds(b, a);
}

QList<QStringList> ExclusionListModel::appGroups(const QStringList& ids) const
{
    QList<QStringList> groups;
    QList<std::optional<QString>> installed;
    for (const QString& id : ids) {
        const std::optional<QString> entry = m_services.installedID ? m_services.installedID(id) : std::nullopt;
        qsizetype found = -1;
        for (qsizetype i = 0; i < groups.size() && found < 0; ++i) {
            if (entry && installed[i] == entry)
                found = i;
            else if (!entry && !installed[i]
                     && std::any_of(groups[i].cbegin(), groups[i].cend(), [&](const QString& other) { return namesSameApp(other, id); }))
                found = i;
        }
        if (found >= 0) {
            groups[found].append(id);
        } else {
            groups.append({id});
            installed.append(entry);
        }
    }
    return groups;
}

QVariantList ExclusionListModel::rows() const
{
    QVariantList rows;
    if (m_kind == Kind::apps) {
        for (const QStringList& ids : appGroups(list())) {
            // The id the desktop knows gives the name and icon; without one
            // the shortest reads least like a raw id.
            QString value = ids.first();
            std::optional<QString> installed;
            for (const QString& id : ids) {
                installed = m_services.installedID ? m_services.installedID(id) : std::nullopt;
                if (installed) {
                    value = id;
                    break;
                }
            }
            if (!installed)
                value = *std::min_element(ids.cbegin(), ids.cend(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
            const QString shown = installed.value_or(value);
            rows.append(QVariantMap{{u"value"_s, value},
                                    {u"icon"_s, shown},
                                    {u"title"_s, m_services.appName ? m_services.appName(shown) : shown}});
        }
        return rows;
    }
    for (const QString& value : list()) {
        QString title = value;
        if (m_kind == Kind::sites)
            title = displayedSite(value);
        rows.append(QVariantMap{{u"value"_s, value}, {u"title"_s, title}});
    }
    return rows;
}

void ExclusionListModel::setDraft(const QString& draft)
{
    if (m_draft != draft) {
        m_draft = draft;
        emit draftChanged();
    }
}

bool ExclusionListModel::canAdd() const
{
    const QStringView trimmed = trimmedSpacesAndTabs(m_draft);
    return m_kind == Kind::titles ? graphemeCount(trimmed) >= 2 : !trimmed.isEmpty();
}

QString ExclusionListModel::normalizedSite(const QString& typed)
{
    QString text = trimmedWhiteSpace(typed).toString().toLower();
    if (text.contains(u"://"_s)) {
        const QUrl url(text);
        if (url.isValid() && !url.host().isEmpty())
            text = url.host();
    }
    const QStringList pieces = text.split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        text = pieces.first();
    if (text.startsWith(u"www."_s))
        text.remove(0, 4);
    // A port, query or fragment typed without a scheme names the same site:
    // only the host is kept (the capture side matches hosts, never ports).
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c == u':' || c == u'?' || c == u'#'; })) {
        const QUrl url(u"http://"_s + text, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            text = url.host();
    }
    return text.isEmpty() ? text : FrameProcessor::siteKey(text);
}

QString ExclusionListModel::displayedSite(const QString& stored)
{
    const QByteArray ace = QUrl::toAce(stored);
    // Every name in Unicode, whatever its top-level domain's rules.
    return ace.isEmpty() ? stored : QUrl::fromAce(ace, QUrl::IgnoreIDNWhitelist);
}

QString ExclusionListModel::normalizedWord(const QString& typed)
{
    const QString word = trimmedWhiteSpace(typed).toString();
    return graphemeCount(word) >= 2 ? word : QString();
}

bool ExclusionListModel::add()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QStringList entries = list();
    QString entry;
    if (m_kind == Kind::sites) {
        entry = normalizedSite(m_draft);
        // Older entries may be stored in Unicode: the same site either way.
        if (entry.isEmpty()
            || std::any_of(entries.cbegin(), entries.cend(), [&](const QString& e) { return FrameProcessor::siteKey(e) == entry; }))
            return false;
    } else if (m_kind == Kind::titles) {
        entry = normalizedWord(m_draft);
        if (entry.isEmpty()
            || std::any_of(entries.cbegin(), entries.cend(), [&](const QString& e) { return sameWordIgnoringCase(e, entry); }))
            return false;
    } else {
        return false;
    }
    entries.append(entry);
    store(entries);
    setDraft({});
    return true;
}

void ExclusionListModel::remove(const QString& value)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QStringList entries = list();
    QStringList doomed{value};
    if (m_kind == Kind::apps) {
        for (const QStringList& ids : appGroups(entries))
            if (ids.contains(value))
                doomed = ids;
    }
    qsizetype removed = 0;
    for (const QString& id : doomed)
        removed += entries.removeAll(id);
    if (removed > 0)
        store(entries);
}

void ExclusionListModel::addApps(const QStringList& ids)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QStringList entries = list();
    const qsizetype before = entries.size();
    for (const QString& id : ids)
        if (!id.isEmpty() && !entries.contains(id))
            entries.append(id);
    if (entries.size() != before)
        store(entries);
}

void ExclusionListModel::loadInstalledApps()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_installed.load(m_services.installedApps ? m_services.installedApps() : QList<InstalledApp>());
    emit installedAppsChanged();
}

QVariantList ExclusionListModel::filteredApps(const QString& filter) const
{
    return m_installed.filtered(filter);
}

void ExclusionListModel::refresh()
{
    emit rowsChanged();
}

} // namespace tavrik
