// Every "Settings → Page → Card" the program's texts name leads somewhere:
// the page is one of the settings window's pages and the card, when one is
// named, is a card on that page (a quoted name is a control of one of them).
// Pages and cards are read from where the window is built: the page titles
// from the tab table, each page's cards from the `pages.add` calls of src/app,
// and each card's title from the view it places (a literal, or its model's
// title). The texts are every C++ and QML file of src and of the companions.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kSource = QStringLiteral(TAVRIK_SOURCE_DIR);

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The files under `folder` (relative to the source tree) with one of `suffixes`.
QStringList filesUnder(const QString& folder, const QStringList& suffixes)
{
    QStringList files;
    QDirIterator it(kSource + u'/' + folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (suffixes.contains(QFileInfo(path).suffix()))
            files << path;
    }
    files.sort();
    return files;
}

// Base name -> path, for the views and view models of src/ui.
QHash<QString, QString> byBaseName(const QString& suffix)
{
    QHash<QString, QString> map;
    for (const QString& path : filesUnder(u"src/ui"_s, {suffix}))
        map.insert(QFileInfo(path).completeBaseName(), path);
    return map;
}

// What a page holds: its cards' titles, and the sources of its cards (the
// views and their models) where a quoted control must appear.
struct Page {
    QStringList cards;
    QStringList sources;
};

// The model's title as its header spells it, for a view whose title is `model.title`.
QString modelTitle(const QString& view, const QHash<QString, QString>& headers)
{
    static const QRegularExpression modelType(uR"re(required property (\w+) model)re"_s);
    static const QRegularExpression constant(uR"re(kTitle\s*=\s*(?:QStringLiteral\()?"([^"]+)")re"_s);
    static const QRegularExpression getter(uR"re(QString title\(\) const\s*\{\s*return QStringLiteral\("([^"]+)"\))re"_s);
    const QRegularExpressionMatch type = modelType.match(view);
    if (!type.hasMatch())
        return {};
    const QString header = readText(headers.value(type.captured(1)));
    QRegularExpressionMatch title = constant.match(header);
    if (!title.hasMatch())
        title = getter.match(header);
    return title.hasMatch() ? title.captured(1) : QString();
}

// The titles of a view's cards: the `label` or `title` of its root and of each
// group in it (a view may hold several, as the General page does).
QStringList cardTitles(const QString& view, const QHash<QString, QString>& headers)
{
    static const QRegularExpression opening(uR"re(^(?:[ \t]+(?:DSGroup|DSCard|SettingsCard)|[A-Z]\w*)\s*\{)re"_s,
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression nextElement(uR"re(\n\s*[A-Z]\w*(?:\.\w+)?\s*\{)re"_s);
    static const QRegularExpression title(uR"re(^\s*(?:label|title):\s*(.+?)\s*$)re"_s, QRegularExpression::MultilineOption);
    QStringList titles;
    for (QRegularExpressionMatchIterator it = opening.globalMatch(view); it.hasNext();) {
        const QRegularExpressionMatch element = it.next();
        QString body = view.mid(element.capturedEnd());
        if (const QRegularExpressionMatch next = nextElement.match(body); next.hasMatch())
            body.truncate(next.capturedStart());
        const QRegularExpressionMatch value = title.match(body);
        if (!value.hasMatch())
            continue;
        const QString text = value.captured(1);
        if (text.startsWith(u'"') && text.endsWith(u'"'))
            titles << text.mid(1, text.size() - 2);
        else if (text.endsWith(u"model.title"_s))
            titles << modelTitle(view, headers);
    }
    titles.removeAll(QString());
    return titles;
}

// Page title -> its cards, as the settings window is built.
QHash<QString, Page> settingsPages()
{
    static const QRegularExpression tab(uR"re(\{SettingsTab::(\w+), u"\w+", u"([^"]+)")re"_s);
    static const QRegularExpression add(uR"re(pages\.add\(\s*SettingsTab::(\w+)\s*,\s*\d+\s*,)re"_s);
    static const QRegularExpression card(
        uR"re(modelCard\("[\w.]+",\s*"(\w+)"|QStringLiteral\("Tavrik\.\w+"\),\s*QStringLiteral\("(\w+)"\)|cardView\("(\w+)")re"_s);

    QHash<QString, QString> titles; // "connect" -> "Connect"
    const QString tabs = readText(kSource + u"/src/ui/settings/SettingsTab.cpp"_s);
    for (QRegularExpressionMatchIterator it = tab.globalMatch(tabs); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        titles.insert(match.captured(1), match.captured(2));
    }
    EXPECT_FALSE(titles.isEmpty()) << "no page titles in the tab table";

    const QHash<QString, QString> views = byBaseName(u"qml"_s);
    const QHash<QString, QString> headers = byBaseName(u"h"_s);
    QHash<QString, Page> pages;
    for (const QString& path : filesUnder(u"src/app"_s, {u"cpp"_s})) {
        const QString text = readText(path);
        for (QRegularExpressionMatchIterator it = add.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QRegularExpressionMatch placed = card.match(text.mid(match.capturedEnd(), 4000));
            QString type;
            for (int group = 1; group <= 3 && type.isEmpty(); ++group)
                type = placed.captured(group);
            const QString where = QFileInfo(path).fileName() + u": "_s + match.captured(0);
            if (type.isEmpty() || !views.contains(type) || !titles.contains(match.captured(1))) {
                ADD_FAILURE() << "cannot tell which view " << where.toStdString() << " places";
                continue;
            }
            const QString view = readText(views.value(type));
            const QStringList cards = cardTitles(view, headers);
            EXPECT_FALSE(cards.isEmpty()) << "no card title in " << type.toStdString();
            Page& page = pages[titles.value(match.captured(1))];
            page.cards << cards;
            page.sources << view;
            for (const QString& suffix : {u"Model.h"_s, u"Model.cpp"_s})
                page.sources << readText(QFileInfo(views.value(type)).path() + u'/' + type + suffix);
        }
    }
    return pages;
}

TEST(SettingsPathsTest, EveryNamedSettingsPlaceExists)
{
    const QHash<QString, Page> pages = settingsPages();
    ASSERT_FALSE(pages.isEmpty());

    // "Settings → Page", then optionally " → Card…" or " → \"Control\"". A
    // path inside another program ("Linear → Settings → …", "System Settings
    // → …") is that program's, not ours.
    static const QRegularExpression path(uR"re((?:(\S+) → |(System) )?Settings → (\w+)(?: → ("[^"]+"|[^\n]*))?)re"_s);
    int found = 0;
    for (const QString& file : filesUnder(u"src"_s, {u"cpp"_s, u"h"_s, u"qml"_s}) + filesUnder(u"tools"_s, {u"cpp"_s, u"h"_s})) {
        const QStringList lines = readText(file).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = QString(lines[i]).replace(u"\\u2192"_s, u"→"_s).replace(u"\\\""_s, u"\""_s);
            for (QRegularExpressionMatchIterator it = path.globalMatch(line); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                if (!match.captured(2).isEmpty() || (!match.captured(1).isEmpty() && match.captured(1) != u"Tavrik"_s))
                    continue;
                ++found;
                const QString where = QDir(kSource).relativeFilePath(file) + u':' + QString::number(i + 1) + u": "_s + match.captured(0);
                SCOPED_TRACE(where.toStdString());
                const auto page = pages.constFind(match.captured(3));
                if (page == pages.constEnd()) {
                    ADD_FAILURE() << "no such settings page";
                    continue;
                }
                const QString rest = match.captured(4);
                if (rest.isEmpty())
                    continue;
                if (rest.startsWith(u'"')) {
                    const QString control = rest.mid(1, rest.size() - 2);
                    EXPECT_TRUE(std::any_of(page->sources.begin(), page->sources.end(),
                                            [&](const QString& source) { return source.contains(control); }))
                        << "no card on the page shows this control";
                    continue;
                }
                // The card's title, then anything but more of a word.
                EXPECT_TRUE(std::any_of(page->cards.begin(), page->cards.end(),
                                        [&](const QString& card) {
                                            return rest.startsWith(card) && (rest.size() == card.size() || !rest[card.size()].isLetterOrNumber());
                                        }))
                    << "no such card on the page; its cards: " << page->cards.join(u", "_s).toStdString();
            }
        }
    }
    EXPECT_GT(found, 0) << "no settings path found: the search itself is broken";
}

} // namespace
