// Links, file paths, people and e-mail addresses seen on screen: the scanner,
// the rules, the counting per capture and the ranking.
#include "insights/Things.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

const QDateTime kStart = QDateTime(QDate(2025, 3, 10), QTime(9, 0), QTimeZone::utc());

Things::Source source(std::int64_t id, int minute, const QString& text, const char* app = "Editor", std::optional<QString> url = {},
                      const char* title = "Title")
{
    return {id, kStart.addSecs(minute * 60), QString::fromUtf8(app), QString::fromUtf8(title), std::move(url), text};
}

TEST(ThingsTest, NormalizedLinks)
{
    const struct {
        const char* in;
        const char* out; // null: no link
    } table[] = {
        {"https://www.Example.com/docs/?utm_source=x&id=3#intro", "example.com/docs/?id=3"},
        {"https://example.com/", "example.com"},
        {"https://example.com:8443/a/", "example.com/a"},
        {"https://user:pw@example.com/a", "example.com/a"},
        {"http://example.com/a?fbclid=1&UTM_medium=2", "example.com/a"},
        {"example.com/path%20x", "example.com/path%20x"},
        {"localhost:3000", nullptr},
        {"http://intranet/a", nullptr},
        {"https://example.com./a", nullptr},
        {"ftp://example.com/file.txt", nullptr},
        {"https://exa mple.com", nullptr},
    };
    for (const auto& row : table) {
        const std::optional<QString> link = Things::normalizeLink(QString::fromUtf8(row.in));
        if (row.out)
            EXPECT_EQ(link, QString::fromUtf8(row.out)) << row.in;
        else
            EXPECT_FALSE(link) << row.in << " gave " << link->toStdString();
    }
    EXPECT_EQ(Things::normalizeLink(QStringLiteral("https://example.com/") + QString(400, QLatin1Char('a')))->size(), 300);
}

TEST(ThingsTest, LinkScannerFindsAddressesAndMail)
{
    const struct {
        const char* text;
        QStringList links;
    } table[] = {
        {"see https://example.com/a?b=1, then (http://x.org/y) and <https://q.io/z>.",
         {"https://example.com/a?b=1", "http://x.org/y", "https://q.io/z"}},
        {"go to www.example.com/docs! or \"www.x.org\"", {"http://www.example.com/docs", "http://www.x.org"}},
        {"not a link: foowww.example.com or https:// alone", {}},
        {"write to Ada.L+news@Example.COM; or bob@host", {"mailto:Ada.L+news@Example.COM"}},
        {"HTTPS://EXAMPLE.COM/Path?", {"HTTPS://EXAMPLE.COM/Path"}},
    };
    for (const auto& row : table) {
        QStringList found;
        for (const Things::Link& link : Things::scanLinks(QString::fromUtf8(row.text)))
            found.append(link.url);
        EXPECT_EQ(found, row.links) << row.text;
    }
}

TEST(ThingsTest, FilePaths)
{
    const struct {
        const char* text;
        QStringList paths; // found by the pattern and passing the test
    } table[] = {
        {"open ~/notes/plan.md now", {"~/notes/plan.md"}},
        {"(/home/ada/src/main.cpp:12) and /run/media/ada/USB/photo.JPG.", {"/home/ada/src/main.cpp", "/run/media/ada/USB/photo.JPG"}},
        {"/usr/bin/env ~/.zshrc /var/a.tar-gz /var/x.verylongext", {}},
        {"src/home/a.txt x/var/b.txt", {}}, // inside another path or word
        {"/srv/www/index.html, /mnt/data/a.csv; /media/cd/readme.txt", {"/srv/www/index.html", "/mnt/data/a.csv", "/media/cd/readme.txt"}},
    };
    for (const auto& row : table) {
        QStringList found;
        auto matches = Things::filePathPattern().globalMatch(QString::fromUtf8(row.text));
        while (matches.hasNext()) {
            const QString path = matches.next().captured(0);
            if (Things::looksLikeFilePath(path))
                found.append(path);
        }
        EXPECT_EQ(found, row.paths) << row.text;
    }
    EXPECT_TRUE(Things::looksLikeFilePath(QStringLiteral("/home/") + QString(250, QLatin1Char('a')) + QStringLiteral(".md")));
    EXPECT_FALSE(Things::looksLikeFilePath(QStringLiteral("/home/") + QString(252, QLatin1Char('a')) + QStringLiteral(".md")));
}

TEST(ThingsTest, PersonNames)
{
    const struct {
        const char* name;
        bool passes;
    } table[] = {
        {"Ada Lovelace", true},       {"Zeynep Kaya-Öz", true},   {"Jean-Luc O'Neil Picard", true}, {"Ada Docs", false},
        {"Ada ada", false},            {"Ada", false},             {"Ab Cd Ef Gh Ij", false},      {"Ada B", false},
        {"Ada 2Pac", false},           {"Ada lovelace", false},    {"Ada Love1ace", false},        {"Élodie Durand", true},
        // A document's own words make a term or an organization, not a person.
        {"Corresponding Source", false}, {"System Libraries", false}, {"Free Software Foundation", false},
        {"Franklin Street", false},      {"Red Hat Inc", false},      {"Will Grant", true},
        // Nor do the words of a program's report ("Total Test time").
        {"Total Test", false},
    };
    for (const auto& row : table)
        EXPECT_EQ(Things::looksLikePersonName(QString::fromUtf8(row.name)), row.passes) << row.name;

    const struct {
        const char* text;
        QStringList names;
    } candidates[] = {
        {"Meeting with Ada Lovelace, then Grace Brewster Hopper.", {"Ada Lovelace", "Grace Brewster Hopper"}},
        {"The Quick Brown Fox Jumps over", {}}, // five words: a title, not a name
        {"Ada\nLovelace", {}},
        {"ALL CAPS TEXT and iPhone Pro", {}},
        {"(Alan Turing) said", {"Alan Turing"}},
        {"Maria Lopez wrote to Sam Chen about it", {"Maria Lopez", "Sam Chen"}},
        {"Copyright Josh Davis", {"Josh Davis"}},
        // A greeting is not part of the name, nor a program's report a person.
        {"Hi Maria, see you at noon", {}},
        {"Hello Ana Ruiz, thanks", {"Ana Ruiz"}},
        // Two lines of a licence, joined or not, never make one name.
        {"                            Preamble\n\n  The GNU General", {}},
        {"Preamble The GNU General", {}},
        {"This License refers to version 3", {}},
        // Columns and tabs stand between two things on screen.
        {"Alice Smith  Bob Jones", {"Alice Smith", "Bob Jones"}},
        {"Ada\tLovelace", {}},
        {"Ada\u00A0Lovelace", {"Ada Lovelace"}},
    };
    for (const auto& row : candidates)
        EXPECT_EQ(Things::nameCandidates(QString::fromUtf8(row.text)), row.names) << row.text;

    // After an article or a possessive a run is the document's term, quoted or not.
    const Things::NameScan scan = Things::scanNames(
        QStringLiteral("the Corresponding Source for A \"User Product\", our General Public Licenses. The Board met Sam Chen"));
    EXPECT_EQ(scan.terms, (QStringList{"Corresponding Source", "User Product", "General Public Licenses"}));
    EXPECT_EQ(scan.names, (QStringList{"Sam Chen"}));
}

// Text as a licence and a chat put it on screen, each seen twice.
TEST(ThingsTest, PeopleFromALicenceAndAChat)
{
    const QString licence = QStringLiteral(
        "                            Preamble\n\n"
        "  The GNU General Public License is a free, copyleft license for\n"
        "software and other kinds of works.\n\n"
        "  \"This License\" refers to version 3 of the GNU General Public License.\n\n"
        "  The \"Corresponding Source\" for a work in object code form means all\n"
        "the source code needed to generate, install, and (for an executable\n"
        "work) run the object code and to modify the work, including scripts to\n"
        "control those activities.  However, it does not include the work's\n"
        "System Libraries, or general-purpose tools or generally available free\n");
    const QString product = QStringLiteral(
        "  A \"User Product\" is either (1) a \"consumer product\", which means any\n"
        "tangible personal property which is normally used for personal, family,\n"
        "or household purposes, or (2) anything designed or sold for incorporation\n"
        "into a dwelling.\n");
    const QString chat = QStringLiteral(
        "Maria Lopez wrote to Sam Chen about the release.\n"
        "Sam Chen: the Blue Harbor build is green\n"
        "Blue Harbor is where the Blue Harbor tests run, said Daniel Mantione\n");
    const QString more = QStringLiteral("Daniel Mantione and Maria Lopez joined the call");
    const QString stray = QStringLiteral("the Daniel Mantione patch landed");
    QList<Things::Source> sources;
    std::int64_t id = 9;
    for (const QString& text : {stray, chat, more, product, licence, chat, more, product, licence}) {
        sources.append(source(id, int(id), text, "Chat"));
        --id;
    }
    QStringList people;
    for (const Things::Item& item : Things::extract(sources).people)
        people.append(item.value);
    people.sort();
    // "Blue Harbor" stands after "the" in most of its sightings: a term. A
    // stray "the Daniel Mantione" does not make him one.
    EXPECT_EQ(people, (QStringList{"Daniel Mantione", "Maria Lopez", "Sam Chen"}));
}

// A team page as a browser's accessibility read stores it (one piece a
// line, table cells one a line), seen in two moments, judged by a list of
// its people written by hand: every person and nothing else.
TEST(ThingsTest, PeopleOnAPageOfNames)
{
    const QString page = QStringLiteral(
        "Team directory\n"
        "Quarterly kestrel review\n"
        "Attendees: Priya Raman, Hannah Okafor, Tomasz Wielgus and Beatrix Quennell.\n"
        "Notes taken by Diego Alvarez.\n"
        "Agenda\n"
        "Release Planning\n"
        "Budget Review for Kestrel Cloud\n"
        "Priya Raman presented the roadmap of Project Falcon for the third quarter, with the hiring plan "
        "for the platform group and the dates of the two launches that depend on it.\n"
        "Hannah Okafor asked about the New York office move and whether the design studio keeps its space.\n"
        "Tomasz Wielgus will review the Pull Request for the Data Pipeline before the freeze on the fourth.\n"
        "Action items\n"
        "Beatrix Quennell: send the Status Report to Marcus Lindqvist by Friday.\n"
        "Diego Alvarez: book the room in San Francisco for the offsite and share the travel budget.\n"
        "People\n"
        "Name\nRole\nLocation\n"
        "Priya Raman\nEngineering Manager\nLondon\n"
        "Hannah Okafor\nProduct Designer\nLagos\n"
        "Tomasz Wielgus\nStaff Engineer\nWarsaw\n"
        "Beatrix Quennell\nHead of Research\nDublin\n"
        "Marcus Lindqvist\nAccount Executive\nStockholm\n"
        "Aiko Tanaka\nData Scientist\nTokyo\n"
        "Contact Support\nPrivacy Policy\nLast Updated Monday\n");
    const QStringList people{"Aiko Tanaka",    "Beatrix Quennell", "Diego Alvarez", "Hannah Okafor",
                             "Marcus Lindqvist", "Priya Raman",      "Tomasz Wielgus"};
    // The browser's name beside the page's first word, as a title bar reads.
    const QString titled = QStringLiteral("Chromium Kestrel review\n") + page;
    const struct {
        const char* what;
        QString text;
    } cases[] = {{"the page", page}, {"under a title bar", titled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList found;
        for (const Things::Item& item :
             Things::extract({source(2, 2, c.text, "Chromium"), source(1, 1, c.text, "Chromium")}).people)
            found.append(item.value);
        found.sort();
        EXPECT_EQ(found.join(u',').toStdString(), people.join(u',').toStdString());
    }
}

TEST(ThingsTest, ExtractCountsEachThingOncePerCapture)
{
    const QString name = QStringLiteral("Ada Lovelace, ");
    const QList<Things::Source> sources{
        // Newest first, as the store gives them.
        source(4, 40, QStringLiteral("again https://example.com/docs and ") + name.repeated(5), "Chat"),
        source(3, 30, QStringLiteral("https://www.example.com/docs/ https://example.com/docs ~/notes/plan.md Mail@Example.com"), "Browser",
               QStringLiteral("https://example.com/docs"), "Docs page"),
        source(2, 20, name + QStringLiteral("mailto:nobody ") + QString(Things::kNameScanLength, QLatin1Char(' '))
                                + QStringLiteral("Grace Hopper")),
        source(1, 10, QString(Things::kNameScanLength + 1, QLatin1Char('x')) + QStringLiteral(" Grace Hopper")),
    };
    const Things things = Things::extract(sources);

    ASSERT_EQ(things.links.size(), 1);
    // Its own address counts once with the title; the newer text sighting
    // elsewhere counts again and brings its app.
    EXPECT_EQ(things.links[0], (Things::Item{"example.com/docs", "in Chat", 2, kStart.addSecs(40 * 60), 4}));
    EXPECT_EQ(things.files, (QList<Things::Item>{{"~/notes/plan.md", "Browser", 1, kStart.addSecs(30 * 60), 3}}));
    EXPECT_EQ(things.emails, (QList<Things::Item>{{"mail@example.com", "Browser", 1, kStart.addSecs(30 * 60), 3}}));
    // Five times in one capture counts once; Grace Hopper stands past the
    // scanned length every time, so she is never found.
    EXPECT_EQ(things.people, (QList<Things::Item>{{"Ada Lovelace", "Chat", 2, kStart.addSecs(40 * 60), 4}}));

    // A name of a single capture is never listed.
    EXPECT_TRUE(Things::extract({sources[0]}).people.isEmpty());
}

TEST(ThingsTest, RankingByCountThenNewestKeepsSixty)
{
    QHash<QString, Things::Item> items;
    for (int i = 0; i < 61; ++i)
        items.insert(QString::number(i), {QString::number(i), {}, i == 7 ? 3 : 1, kStart.addSecs(i), i});
    const QList<Things::Item> ranked = Things::ranked(items, 1);
    ASSERT_EQ(ranked.size(), 60);
    EXPECT_EQ(ranked[0].value, u"7");
    EXPECT_EQ(ranked[1].value, u"60");
    EXPECT_EQ(ranked[59].value, u"1"); // the oldest single sighting falls off
    EXPECT_EQ(Things::ranked(items, 2).size(), 1);
}

TEST(ThingsTest, SourcesReadNewestRowsFirstIncludingClipboard)
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    for (int i = 0; i < 4; ++i) {
        CaptureRecord record;
        record.capturedAt = kStart.addSecs(i * 60);
        record.bundleID = QStringLiteral("app");
        record.appName = QStringLiteral("App");
        record.windowTitle = QStringLiteral("T%1").arg(i);
        record.source = i == 2 ? TextSource::clipboard : TextSource::ocr;
        if (i == 1)
            record.url = QStringLiteral("https://example.com");
        record.text = QStringLiteral("text %1").arg(i);
        db.captures().insertCapture({record});
    }
    const QList<Things::Source> read =
        db.read([](Connection& reader) { return Things::sources(reader, kStart.addSecs(60), kStart.addSecs(600), 2); });
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].text, u"text 3");
    EXPECT_EQ(read[1].text, u"text 2");
    EXPECT_EQ(read[1].title, u"T2");
    EXPECT_FALSE(read[1].url);
}

} // namespace
} // namespace tavrik
