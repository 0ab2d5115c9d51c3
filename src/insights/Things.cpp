#include "insights/Things.h"

#include "database/Connection.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace tavrik {

namespace {

const QSet<QString>& trackingItems()
{
    static const QSet<QString> names{
        QStringLiteral("fbclid"), QStringLiteral("gclid"),   QStringLiteral("ref"),    QStringLiteral("ref_src"), QStringLiteral("si"),
        QStringLiteral("sca_esv"), QStringLiteral("ved"),    QStringLiteral("ei"),     QStringLiteral("sxsrf"),   QStringLiteral("oq"),
        QStringLiteral("gs_lp"),  QStringLiteral("sclient"), QStringLiteral("sourceid"), QStringLiteral("ie"),
    };
    return names;
}

// An address runs to white space, <>"' or a bracket; sentence punctuation at
// its end is not part of it. A bare "www." must start a word.
const QRegularExpression& linkPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?i:https?://|(?<![\w.@/-])www\.)[^\s<>"'()\[\]{}]+)"
                                                           R"(|(?<![\w.+%-])[\w.+%-]+@[\w-]+(?:\.[\w-]+)*\.[^\W\d_]{2,}(?![\w@-]))"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isUpperInitial(QChar c)
{
    return (c.toLower() != c && c.toUpper() == c) || c.isUpper();
}

// Articles and possessives: a run of capitalised words right after one is a
// document's term ("the Corresponding Source"), not a person.
const QSet<QString>& determiners()
{
    static const QSet<QString> words{
        QStringLiteral("the"), QStringLiteral("this"), QStringLiteral("that"), QStringLiteral("these"), QStringLiteral("those"),
        QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("our"), QStringLiteral("your"), QStringLiteral("its"),
        QStringLiteral("their"), QStringLiteral("his"), QStringLiteral("her"), QStringLiteral("my"), QStringLiteral("any"),
        QStringLiteral("each"), QStringLiteral("every"), QStringLiteral("such"), QStringLiteral("no"), QStringLiteral("all"),
        QStringLiteral("some"), QStringLiteral("another"), QStringLiteral("either"), QStringLiteral("neither"),
    };
    return words;
}

// Separators between the words of a name: one space, as text and
// recognised lines put them. Anything else (a line end, a tab, a column's
// run of spaces) stands between two things on screen.
bool isNameGap(QStringView gap)
{
    return gap.size() == 1 && (gap.front() == QLatin1Char(' ') || gap.front() == QChar(0x00A0));
}

// A word of the app's own name is never part of a person's: a title bar
// reads the browser's name beside the page's first word ("Chromium
// Kestrel").
bool namesTheApp(const QString& candidate, const QString& appName)
{
    const QStringList appWords = appName.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList words = candidate.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return word.size() >= 3 && appWords.contains(word); });
}

// A letter, a lower-case letter, then letters, apostrophes and hyphens:
// "Okafor", "O'Neil", "Kaya-Öz"; never "iPhone", "ALL" or "2Pac".
bool isCapitalisedWord(QStringView word)
{
    if (word.size() < 2 || !word[0].isLetter() || word[1].category() != QChar::Letter_Lowercase)
        return false;
    return std::all_of(word.begin() + 2, word.end(),
                       [](QChar c) { return c.isLetter() || c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('-'); });
}

void record(QHash<QString, Things::Item>& map, const QString& key, const QString& value, const QString& detail, const Things::Source& source)
{
    auto found = map.find(key);
    if (found == map.end()) {
        map.insert(key, {value, detail, 1, source.at, source.id});
        return;
    }
    found->count += 1;
    if (source.at > found->lastSeen) {
        found->lastSeen = source.at;
        found->captureID = source.id;
        if (!detail.isEmpty())
            found->detail = detail;
    }
}

} // namespace

QString Things::kindName(Kind kind)
{
    switch (kind) {
    case Kind::links:
        return QStringLiteral("links");
    case Kind::files:
        return QStringLiteral("files");
    case Kind::people:
        return QStringLiteral("people");
    case Kind::emails:
        return QStringLiteral("emails");
    }
    return {};
}

const QList<Things::Item>& Things::list(Kind kind) const
{
    switch (kind) {
    case Kind::files:
        return files;
    case Kind::people:
        return people;
    case Kind::emails:
        return emails;
    case Kind::links:
        break;
    }
    return links;
}

const QSet<QString>& Things::nameStopWords()
{
    static const QSet<QString> words{
        QStringLiteral("code"),     QStringLiteral("studio"),   QStringLiteral("browser"),   QStringLiteral("app"),
        QStringLiteral("apps"),     QStringLiteral("pro"),      QStringLiteral("ai"),        QStringLiteral("chat"),
        QStringLiteral("gpt"),      QStringLiteral("cloud"),    QStringLiteral("docs"),      QStringLiteral("drive"),
        QStringLiteral("store"),    QStringLiteral("music"),    QStringLiteral("mail"),      QStringLiteral("news"),
        QStringLiteral("desktop"),  QStringLiteral("online"),   QStringLiteral("web"),       QStringLiteral("search"),
        QStringLiteral("settings"), QStringLiteral("haberler"), QStringLiteral("haber"),     QStringLiteral("home"),
        QStringLiteral("team"),     QStringLiteral("teams"),    QStringLiteral("meet"),      QStringLiteral("zoom"),
        QStringLiteral("slack"),    QStringLiteral("notion"),   QStringLiteral("figma"),     QStringLiteral("github"),
        QStringLiteral("google"),   QStringLiteral("apple"),    QStringLiteral("microsoft"), QStringLiteral("claude"),
        QStringLiteral("chromium"), QStringLiteral("chrome"),   QStringLiteral("firefox"),   QStringLiteral("mozilla"),
        QStringLiteral("safari"),   QStringLiteral("vivaldi"),
    };
    return words;
}

const QSet<QString>& Things::nameBreakWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> all = determiners();
        all.unite(QSet<QString>{
            QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("but"), QStringLiteral("nor"), QStringLiteral("if"),
            QStringLiteral("of"), QStringLiteral("in"), QStringLiteral("on"), QStringLiteral("at"), QStringLiteral("to"),
            QStringLiteral("for"), QStringLiteral("from"), QStringLiteral("by"), QStringLiteral("with"), QStringLiteral("as"),
            QStringLiteral("into"), QStringLiteral("onto"), QStringLiteral("upon"), QStringLiteral("than"),
            QStringLiteral("then"), QStringLiteral("so"), QStringLiteral("when"), QStringLiteral("where"),
            QStringLiteral("while"), QStringLiteral("whether"), QStringLiteral("which"), QStringLiteral("who"),
            QStringLiteral("whom"), QStringLiteral("whose"), QStringLiteral("what"), QStringLiteral("why"),
            QStringLiteral("how"), QStringLiteral("is"), QStringLiteral("are"), QStringLiteral("was"), QStringLiteral("were"),
            QStringLiteral("be"), QStringLiteral("been"), QStringLiteral("being"), QStringLiteral("do"), QStringLiteral("does"),
            QStringLiteral("did"), QStringLiteral("has"), QStringLiteral("have"), QStringLiteral("had"), QStringLiteral("shall"),
            QStringLiteral("should"), QStringLiteral("would"), QStringLiteral("might"), QStringLiteral("must"),
            QStringLiteral("can"), QStringLiteral("could"), QStringLiteral("not"), QStringLiteral("it"), QStringLiteral("we"),
            QStringLiteral("you"), QStringLiteral("they"), QStringLiteral("she"), QStringLiteral("i"),
            QStringLiteral("me"), QStringLiteral("us"), QStringLiteral("him"), QStringLiteral("them"), QStringLiteral("there"),
            QStringLiteral("here"), QStringLiteral("also"), QStringLiteral("only"), QStringLiteral("because"),
            QStringLiteral("although"), QStringLiteral("unless"), QStringLiteral("until"), QStringLiteral("after"),
            QStringLiteral("before"), QStringLiteral("since"), QStringLiteral("about"), QStringLiteral("above"),
            QStringLiteral("below"), QStringLiteral("under"), QStringLiteral("over"), QStringLiteral("between"),
            QStringLiteral("through"), QStringLiteral("during"), QStringLiteral("without"), QStringLiteral("within"),
            QStringLiteral("against"), QStringLiteral("among"), QStringLiteral("via"),
            QStringLiteral("copyright"),
            // Greetings and sign-offs open or close a line to someone: "Hi Maria".
            QStringLiteral("hi"), QStringLiteral("hello"), QStringLiteral("hey"), QStringLiteral("dear"),
            QStringLiteral("thanks"), QStringLiteral("thank"), QStringLiteral("regards"), QStringLiteral("cheers"),
        });
        return all;
    }();
    return words;
}

const QSet<QString>& Things::documentWords()
{
    static const QSet<QString> words{
        QStringLiteral("license"), QStringLiteral("licence"), QStringLiteral("licenses"), QStringLiteral("licences"),
        QStringLiteral("licensed"), QStringLiteral("licensing"), QStringLiteral("licensor"), QStringLiteral("licensors"),
        QStringLiteral("licensee"), QStringLiteral("licensees"), QStringLiteral("sublicense"), QStringLiteral("source"),
        QStringLiteral("sources"), QStringLiteral("section"), QStringLiteral("sections"), QStringLiteral("version"),
        QStringLiteral("versions"), QStringLiteral("work"), QStringLiteral("works"), QStringLiteral("software"),
        QStringLiteral("program"), QStringLiteral("programs"), QStringLiteral("library"), QStringLiteral("libraries"),
        QStringLiteral("text"), QStringLiteral("texts"), QStringLiteral("document"), QStringLiteral("documents"),
        QStringLiteral("documentation"), QStringLiteral("product"), QStringLiteral("products"), QStringLiteral("information"),
        QStringLiteral("definition"), QStringLiteral("definitions"), QStringLiteral("permission"), QStringLiteral("permissions"),
        QStringLiteral("term"), QStringLiteral("terms"), QStringLiteral("condition"), QStringLiteral("conditions"),
        QStringLiteral("notice"), QStringLiteral("notices"), QStringLiteral("claim"), QStringLiteral("claims"),
        QStringLiteral("right"), QStringLiteral("rights"), QStringLiteral("copyrights"), QStringLiteral("patent"),
        QStringLiteral("patents"), QStringLiteral("warranty"), QStringLiteral("warranties"), QStringLiteral("disclaimer"),
        QStringLiteral("disclaimers"), QStringLiteral("foundation"), QStringLiteral("corporation"), QStringLiteral("inc"),
        QStringLiteral("ltd"), QStringLiteral("llc"), QStringLiteral("gmbh"), QStringLiteral("street"), QStringLiteral("floor"),
        QStringLiteral("avenue"), QStringLiteral("road"), QStringLiteral("suite"), QStringLiteral("public"),
        QStringLiteral("general"), QStringLiteral("form"), QStringLiteral("forms"), QStringLiteral("file"),
        QStringLiteral("files"), QStringLiteral("title"), QStringLiteral("cover"), QStringLiteral("chapter"),
        QStringLiteral("appendix"), QStringLiteral("article"), QStringLiteral("articles"), QStringLiteral("clause"),
        QStringLiteral("clauses"), QStringLiteral("agreement"), QStringLiteral("agreements"), QStringLiteral("contract"),
        QStringLiteral("policy"), QStringLiteral("interface"), QStringLiteral("interfaces"), QStringLiteral("component"),
        QStringLiteral("components"), QStringLiteral("system"), QStringLiteral("systems"), QStringLiteral("data"),
        QStringLiteral("entity"), QStringLiteral("contributor"), QStringLiteral("contributors"), QStringLiteral("contribution"),
        QStringLiteral("contributions"), QStringLiteral("distribution"), QStringLiteral("distributions"),
        QStringLiteral("commons"), QStringLiteral("header"), QStringLiteral("headers"), QStringLiteral("modification"),
        QStringLiteral("modifications"), QStringLiteral("obligations"), QStringLiteral("mechanism"), QStringLiteral("property"),
        QStringLiteral("matters"), QStringLiteral("party"), QStringLiteral("parties"), QStringLiteral("use"),
        QStringLiteral("usage"), QStringLiteral("application"), QStringLiteral("applications"), QStringLiteral("materials"),
        QStringLiteral("material"), QStringLiteral("package"), QStringLiteral("packages"), QStringLiteral("edition"),
        QStringLiteral("release"), QStringLiteral("releases"), QStringLiteral("project"), QStringLiteral("projects"),
        QStringLiteral("attribution"), QStringLiteral("attributions"), QStringLiteral("exception"), QStringLiteral("exceptions"),
        QStringLiteral("company"), QStringLiteral("companies"), QStringLiteral("university"), QStringLiteral("institute"),
        QStringLiteral("limited"), QStringLiteral("corp"), QStringLiteral("incorporated"), QStringLiteral("group"),
        QStringLiteral("authors"), QStringLiteral("developers"), QStringLiteral("consortium"), QStringLiteral("laboratories"),
        QStringLiteral("laboratory"), QStringLiteral("technologies"), QStringLiteral("electronics"),
        QStringLiteral("communications"), QStringLiteral("society"), QStringLiteral("association"),
        // Words of a program's report: "Total Test time".
        QStringLiteral("total"), QStringLiteral("test"), QStringLiteral("tests"), QStringLiteral("summary"),
        QStringLiteral("results"),
        // A page of people heads its sections and names their roles in
        // capitals too: "Budget Review", "Status Report", "Staff Engineer".
        QStringLiteral("review"), QStringLiteral("reviews"), QStringLiteral("planning"), QStringLiteral("plan"),
        QStringLiteral("report"), QStringLiteral("reports"), QStringLiteral("update"), QStringLiteral("updates"),
        QStringLiteral("updated"), QStringLiteral("meeting"), QStringLiteral("meetings"), QStringLiteral("notes"),
        QStringLiteral("agenda"), QStringLiteral("status"), QStringLiteral("support"), QStringLiteral("contact"),
        QStringLiteral("overview"), QStringLiteral("roadmap"), QStringLiteral("budget"), QStringLiteral("schedule"),
        QStringLiteral("calendar"), QStringLiteral("dashboard"), QStringLiteral("account"), QStringLiteral("accounts"),
        QStringLiteral("office"), QStringLiteral("department"), QStringLiteral("service"), QStringLiteral("services"),
        QStringLiteral("request"), QStringLiteral("requests"), QStringLiteral("pipeline"), QStringLiteral("privacy"),
        QStringLiteral("security"), QStringLiteral("help"), QStringLiteral("items"), QStringLiteral("directory"),
        QStringLiteral("manager"), QStringLiteral("engineer"), QStringLiteral("engineering"), QStringLiteral("designer"),
        QStringLiteral("design"), QStringLiteral("director"), QStringLiteral("officer"), QStringLiteral("executive"),
        QStringLiteral("scientist"), QStringLiteral("analyst"), QStringLiteral("developer"), QStringLiteral("consultant"),
        QStringLiteral("specialist"), QStringLiteral("coordinator"), QStringLiteral("assistant"), QStringLiteral("intern"),
        QStringLiteral("president"), QStringLiteral("founder"), QStringLiteral("chief"), QStringLiteral("staff"),
        QStringLiteral("research"), QStringLiteral("sales"), QStringLiteral("marketing"), QStringLiteral("operations"),
        // Days and the first words of places: "Last Updated Monday", "San Francisco".
        QStringLiteral("monday"), QStringLiteral("tuesday"), QStringLiteral("wednesday"), QStringLiteral("thursday"),
        QStringLiteral("friday"), QStringLiteral("saturday"), QStringLiteral("sunday"), QStringLiteral("today"),
        QStringLiteral("yesterday"), QStringLiteral("tomorrow"), QStringLiteral("new"), QStringLiteral("san"),
        QStringLiteral("santa"), QStringLiteral("los"), QStringLiteral("las"), QStringLiteral("saint"),
        QStringLiteral("north"), QStringLiteral("south"), QStringLiteral("east"), QStringLiteral("west"),
        QStringLiteral("united"), QStringLiteral("city"),
    };
    return words;
}

const QRegularExpression& Things::filePathPattern()
{
    // Linux's own top folders beside the other systems' ones.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\w/~.])(?:~|/Users|/Applications|/Volumes|/Library|/opt|/usr|/etc|/var|/tmp|/private)"
                       R"(|/home|/mnt|/media|/srv|/run/media)/[^\s"'<>|:;,()\[\]{}]*[^\s"'<>|:;,()\[\]{}.])"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QList<Things::Source> Things::sources(Connection& reader, const QDateTime& from, const QDateTime& to, int limit)
{
    // Ids follow capture time: the period's ids are bounded through the time
    // index, and the newest rows are then walked backwards by id, so a busy
    // period never sorts its texts.
    const std::optional<std::int64_t> lowest =
        reader.queryValue<std::int64_t>("SELECT id FROM capture WHERE capturedAt >= ? ORDER BY capturedAt LIMIT 1", from);
    const std::optional<std::int64_t> highest =
        reader.queryValue<std::int64_t>("SELECT id FROM capture WHERE capturedAt <= ? ORDER BY capturedAt DESC LIMIT 1", to);
    QList<Source> sources;
    if (!lowest || !highest)
        return sources;
    Statement statement = reader.prepare("SELECT id, capturedAt, appName, windowTitle, url, text FROM capture WHERE id BETWEEN ? AND ? "
                                         "AND +capturedAt >= ? AND +capturedAt <= ? ORDER BY id DESC LIMIT ?");
    statement.bindAll(std::min(*lowest, *highest), std::max(*lowest, *highest), from, to, std::int64_t(limit));
    while (statement.step()) {
        sources.append({statement.get<std::int64_t>(0), statement.get<QDateTime>(1), statement.get<QString>(2), statement.get<QString>(3),
                        statement.get<std::optional<QString>>(4), statement.get<QString>(5)});
    }
    return sources;
}

std::optional<QString> Things::normalizeLink(const QString& text)
{
    const QString full = text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text;
    if (std::any_of(full.begin(), full.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }))
        return std::nullopt;
    QUrl url(full, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    QString host = url.host().toLower();
    if (host.isEmpty() || !host.contains(QLatin1Char('.')) || host.endsWith(QLatin1Char('.')))
        return std::nullopt;

    QString query;
    if (url.hasQuery()) {
        QStringList kept;
        for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const QString name = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8()).toLower();
            if (!name.startsWith(QLatin1String("utm_")) && !trackingItems().contains(name))
                kept.append(item);
        }
        query = kept.join(QLatin1Char('&'));
    }
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);

    QString result = host + url.path(QUrl::FullyEncoded);
    if (!query.isEmpty())
        result += QLatin1Char('?') + query;
    if (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    if (result.size() > 300)
        result.truncate(300);
    return result;
}

bool Things::looksLikeFilePath(const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 2 || path.size() > 260)
        return false;
    const QString& last = pieces.last();
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QString extension = last.mid(dot + 1);
    return !extension.isEmpty() && extension.size() <= 8
           && std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

bool Things::looksLikePersonName(const QString& name)
{
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || words.size() > 4 || name.size() > 40)
        return false;
    QSet<QString> seen;
    for (const QString& word : words) {
        const QString lowered = word.toLower();
        if (seen.contains(lowered) || nameStopWords().contains(lowered) || documentWords().contains(lowered))
            return false;
        seen.insert(lowered);
        if (word.size() < 2 || !isUpperInitial(word.front()))
            return false;
        if (!std::all_of(word.begin(), word.end(), [](QChar c) {
                return c.isLetter() || c == QLatin1Char('-') || c == QLatin1Char('\'') || c == QLatin1Char('.');
            }))
            return false;
    }
    return true;
}

QList<Things::Item> Things::ranked(const QHash<QString, Item>& items, int minimumCount)
{
    QList<Item> list;
    for (const Item& item : items) {
        if (item.count >= minimumCount)
            list.append(item);
    }
    std::sort(list.begin(), list.end(), [](const Item& a, const Item& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.lastSeen != b.lastSeen)
            return a.lastSeen > b.lastSeen;
        return a.value < b.value; // a steady order between loads
    });
    if (list.size() > kMaxItems)
        list.resize(kMaxItems);
    return list;
}

QList<Things::Link> Things::scanLinks(const QString& text)
{
    QList<Link> links;
    auto matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        QString found = matches.next().captured(0);
        if (found.contains(QLatin1Char('@')) && !found.contains(QLatin1String("://")) && !found.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
            links.append({QStringLiteral("mailto:") + found});
            continue;
        }
        while (!found.isEmpty() && QStringLiteral(".,;:!?").contains(found.back()))
            found.chop(1);
        if (found.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            found.prepend(QStringLiteral("http://"));
        else if (found.endsWith(QLatin1String("://")))
            continue;
        links.append({found});
    }
    return links;
}

Things::NameScan Things::scanNames(const QString& text)
{
    static const QString opening = QStringLiteral("(\"'“‘[{<");
    static const QString closing = QStringLiteral(".,;:!?)\"'”’]}>");

    const QString head = text.left(kNameScanLength);
    NameScan scan;
    QStringList run;
    bool runIsTerm = false;
    bool afterDeterminer = false;
    qsizetype lastEnd = -1;
    const auto close = [&] {
        if (run.size() >= 2 && run.size() <= 4)
            (runIsTerm ? scan.terms : scan.names).append(run.join(QLatin1Char(' ')));
        run.clear();
    };
    // Words split at white space by hand: a regular expression per word cost
    // three quarters of a whole extraction once a screenful is scanned.
    const QStringView view(head);
    qsizetype at = 0;
    while (true) {
        while (at < view.size() && view[at].isSpace())
            ++at;
        if (at >= view.size())
            break;
        const qsizetype start = at;
        while (at < view.size() && !view[at].isSpace())
            ++at;
        // A name never runs on over a line end or a wider gap.
        if (lastEnd >= 0 && !isNameGap(view.mid(lastEnd, start - lastEnd))) {
            close();
            afterDeterminer = false;
        }
        lastEnd = at;
        QString core = view.mid(start, at - start).toString();
        const bool opens = opening.contains(core.front());
        while (!core.isEmpty() && opening.contains(core.front()))
            core.remove(0, 1);
        bool closes = false;
        while (!core.isEmpty() && closing.contains(core.back())) {
            core.chop(1);
            closes = true;
        }
        if (opens)
            close(); // 'the "User Product"' is still after its article
        const QString lowered = core.toLower();
        if (nameBreakWords().contains(lowered)) {
            close();
            afterDeterminer = !closes && determiners().contains(lowered);
            continue;
        }
        if (core.size() >= 2 && isUpperInitial(core.front()) && isCapitalisedWord(core)) {
            if (run.isEmpty())
                runIsTerm = afterDeterminer;
            run.append(core);
        } else {
            close();
        }
        afterDeterminer = false;
        if (closes)
            close();
    }
    close();
    return scan;
}

Things Things::extract(const QList<Source>& sources)
{
    QHash<QString, Item> links;
    QHash<QString, Item> files;
    QHash<QString, Item> people;
    QHash<QString, Item> emails;
    QHash<QString, int> termCaptures; // captures in which a phrase stands as a term
    const QRegularExpression& paths = filePathPattern();

    for (const Source& source : sources) {
        QSet<QString> seen;
        std::optional<QString> own;
        if (source.url)
            own = normalizeLink(*source.url);
        if (own)
            record(links, own->toLower(), *own, source.title, source);

        for (const Link& link : scanLinks(source.text)) {
            if (link.url.startsWith(QLatin1String("mailto:"))) {
                const QString address = link.url.mid(7).toLower();
                if (address.contains(QLatin1Char('@')) && !seen.contains(QStringLiteral("m:") + address)) {
                    seen.insert(QStringLiteral("m:") + address);
                    record(emails, address, address, source.appName, source);
                }
                continue;
            }
            const std::optional<QString> normal = normalizeLink(link.url);
            if (!normal)
                continue;
            const QString key = normal->toLower();
            if (seen.contains(QStringLiteral("l:") + key))
                continue;
            seen.insert(QStringLiteral("l:") + key);
            if (own && own->toLower() == key)
                continue;
            record(links, key, *normal, QStringLiteral("in ") + source.appName, source);
        }

        if (paths.isValid()) {
            auto matches = paths.globalMatch(source.text);
            while (matches.hasNext()) {
                const QString path = matches.next().captured(0);
                if (!looksLikeFilePath(path) || seen.contains(QStringLiteral("f:") + path))
                    continue;
                seen.insert(QStringLiteral("f:") + path);
                record(files, path, path, source.appName, source);
            }
        }

        const NameScan scan = scanNames(source.text);
        for (const QString& term : scan.terms) {
            const QString key = term.toLower();
            if (!seen.contains(QStringLiteral("t:") + key)) {
                seen.insert(QStringLiteral("t:") + key);
                termCaptures[key] += 1;
            }
        }
        for (const QString& candidate : scan.names) {
            const QString trimmed = candidate.trimmed();
            const QString key = trimmed.toLower();
            if (!looksLikePersonName(trimmed) || namesTheApp(trimmed, source.appName) || seen.contains(QStringLiteral("p:") + key))
                continue;
            seen.insert(QStringLiteral("p:") + key);
            record(people, key, trimmed, source.appName, source);
        }
    }

    // A phrase written as a term in at least half the captures it is seen in
    // is the document's own word; a stray "the" before a name is not.
    for (auto it = people.begin(); it != people.end();) {
        if (2 * termCaptures.value(it.key()) >= it->count)
            it = people.erase(it);
        else
            ++it;
    }

    Things things;
    things.links = ranked(links, 1);
    things.files = ranked(files, 1);
    things.people = ranked(people, 2);
    things.emails = ranked(emails, 1);
    return things;
}

} // namespace tavrik
