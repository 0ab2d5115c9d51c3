// How much of what the typed search lists is what the person typed: a store of
// real text (the licences every Debian system installs, a screenful each), a
// few everyday lines whose words are each other's misread forms (mail and
// mall, corn and "com"), and the identifier pictures' lines with misreadings
// of the kinds recognition makes planted in half of their identifiers.
//
// A result is right when it holds the typed word (as a word's start: the last
// word typed is still being typed) or a planted misreading of it.

#include "DatabaseFixture.h"
#include "database/CaptureStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <iostream>
#include <map>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

// Share of the first ten results that are right, over all the common words.
constexpr double kWordsPrecisionPercent = 95;
// Identifiers, shown as they are or misread, found by typing them: all of them.
constexpr double kIdentifiersFoundPercent = 100;

constexpr qsizetype kFirstResults = 10;

const QString kLicences = u"/usr/share/common-licenses"_s;

// Lines a person meets on an ordinary day; several pairs are one misreading apart.
const char16_t* const kEverydayLines[] = {
    u"Your order confirmation was sent by mail, check the inbox",
    u"The new mall opens downtown this weekend with a food court",
    u"The modem lights are blinking orange again after the storm",
    u"A modern kitchen with an island and two ovens",
    u"Build fail on the release branch: three tests timed out",
    u"Leaves fall early in October up north",
    u"Corn prices rose four percent this week",
    u"A stern warning from the landlord about the heating",
    u"Stem cell research funding was approved",
    u"A flat white and a croissant, please",
    u"Fiat money explained in five minutes",
    u"Old photos from the trip to the coast",
    u"All hands meeting moved to noon on Thursday",
    u"Tickets for the lion enclosure tour at the zoo",
    u"Feeling ill today, working from home",
    u"Quarterly budget review with the team on Monday",
    u"The printer on the second floor is out of toner",
    u"Calendar invite: design review, room 4",
    u"Invoice 2291 is due at the end of the month",
    u"Garden centre opening hours over the holidays",
};

// Pages of one site and chats of one app, whose address and id hold "com".
const char16_t* const kSiteLines[] = {
    u"Read the full report on the quarterly figures",
    u"Sign in to continue to your account",
    u"Latest news and weather for your area",
    u"Compare plans and pricing for teams",
    u"Lunch anyone? The place on the corner",
    u"Deploy is green, merging now",
};

const char16_t* const kCommonWords[] = {
    // One misreading away from another common word.
    u"mail", u"mall", u"modern", u"modem", u"fail", u"fall", u"corn", u"stern", u"stem", u"flat", u"fiat", u"old", u"all", u"lion",
    u"ill",
    // Words of the licences and of an ordinary day.
    u"software", u"license", u"copyright", u"warranty", u"program", u"source", u"code", u"free", u"distribute", u"permission",
    u"patent", u"notice", u"work", u"library", u"version", u"terms", u"conditions", u"public", u"general", u"file", u"modify",
    u"copy", u"rights", u"covered", u"contributor", u"object", u"form", u"section", u"holder", u"liability", u"damages",
    u"purpose", u"agreement", u"budget", u"meeting", u"review", u"team", u"printer", u"calendar", u"invoice", u"garden",
    u"kitchen", u"morning", u"mind", u"limit", u"import", u"example", u"model", u"simple", u"interest",
};

// What recognition does to an identifier: the first of these its characters allow.
QString misread(const QString& identifier)
{
    static const std::pair<QString, QString> kinds[] = {{u"0"_s, u"O"_s}, {u"rn"_s, u"m"_s}, {u"l"_s, u"1"_s},
                                                        {u"i"_s, u"l"_s}, {u"1"_s, u"l"_s}, {u"m"_s, u"rn"_s},
                                                        {u"o"_s, u"0"_s}};
    for (const auto& [from, to] : kinds) {
        const qsizetype at = identifier.indexOf(from);
        if (at >= 0)
            return QString(identifier).replace(at, from.size(), to);
    }
    return identifier;
}

// Letters and digits only, lower case, one space between runs: how the index
// cuts text, so "fix/answer-leader-936" is "fix answer leader 936".
QString words(const QString& text)
{
    static const QRegularExpression separators(u"[^\\p{L}\\p{N}]+"_s);
    return u' ' + text.toLower().replace(separators, u" "_s).trimmed() + u' ';
}

class SearchPrecisionTest : public test::DatabaseFixture {
protected:
    struct Stored {
        QString words; // every indexed column, cut as the index cuts it
        QStringList planted; // identifiers shown misread
    };

    void store(const QString& text, const QString& bundleID, const QString& title, const std::optional<QString>& url = std::nullopt,
               const QStringList& planted = {})
    {
        CaptureRecord record = captureAt(at(m_minutes++), text, bundleID, title);
        record.url = url;
        const std::int64_t id = insert(record);
        m_stored[id] = {words(text + u' ' + title + u' ' + record.appName + u' ' + bundleID + u' ' + url.value_or(QString())), planted};
    }

    // A screenful of each licence: a few paragraphs at a time.
    qsizetype storeLicences()
    {
        const QDir folder(kLicences);
        qsizetype files = 0;
        const QString bundles[] = {u"org.gnome.TextEditor"_s, u"org.mozilla.firefox"_s, u"com.slack.Slack"_s};
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++files;
            const QStringList paragraphs = QString::fromUtf8(file.readAll()).split(QRegularExpression(u"\\n\\s*\\n"_s), Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < paragraphs.size(); i += 4) {
                const QString screen = paragraphs.mid(i, 4).join(u'\n').simplified();
                store(screen, bundles[(i / 4) % 3], name);
            }
        }
        return files;
    }

    // Each picture's lines as one moment, every other identifier misread.
    std::vector<QString> storeIdentifiers()
    {
        QFile list(QStringLiteral(TAVRIK_WINDOW_PICTURES_DIR) + u"/texts.json"_s);
        if (!list.open(QIODevice::ReadOnly))
            return {};
        std::vector<QString> identifiers;
        bool plant = false;
        for (const QJsonValue picture : QJsonDocument::fromJson(list.readAll()).object().value(u"pictures"_s).toArray()) {
            QString text;
            for (const QJsonValue line : picture[u"lines"_s].toArray())
                text += line.toString() + u'\n';
            QStringList planted;
            for (const QJsonValue value : picture[u"identifiers"_s].toArray()) {
                const QString identifier = value.toString();
                identifiers.push_back(identifier);
                plant = !plant;
                if (plant && misread(identifier) != identifier) {
                    text.replace(identifier, misread(identifier));
                    planted.append(identifier);
                }
            }
            store(text, u"org.gnome.Terminal"_s, picture[u"file"_s].toString(), std::nullopt, planted);
        }
        return identifiers;
    }

    void storeEveryday()
    {
        for (const char16_t* line : kEverydayLines)
            store(QString::fromUtf16(line), u"org.gnome.TextEditor"_s, u"Notes"_s);
        for (const char16_t* line : kSiteLines) {
            store(QString::fromUtf16(line), u"org.mozilla.firefox"_s, u"Example"_s, u"https://www.example.com/page"_s);
            store(QString::fromUtf16(line), u"com.slack.Slack"_s, u"general"_s);
        }
    }

    bool holdsWord(std::int64_t id, const QString& word) const
    {
        return m_stored.at(id).words.contains(u' ' + word.toLower());
    }

    bool holdsIdentifier(std::int64_t id, const QString& identifier) const
    {
        const Stored& stored = m_stored.at(id);
        return stored.words.contains(words(identifier)) || stored.planted.contains(identifier);
    }

    std::map<std::int64_t, Stored> m_stored;
    int m_minutes = 0;
};

} // namespace

TEST_F(SearchPrecisionTest, TheFirstResultsHoldWhatWasTyped)
{
    if (storeLicences() == 0)
        GTEST_SKIP() << "no licence texts in " << kLicences.toStdString() << " (Debian package base-files)";
    const std::vector<QString> identifiers = storeIdentifiers();
    ASSERT_FALSE(identifiers.empty()) << "the identifier pictures' list could not be read";
    storeEveryday();

    qsizetype listed = 0;
    qsizetype right = 0;
    for (const char16_t* typed : kCommonWords) {
        const QString word = QString::fromUtf16(typed);
        const QList<SearchHit> hits = db().captures().searchCaptures(word, {}, kFirstResults);
        QStringList wrong;
        for (const SearchHit& hit : hits) {
            if (holdsWord(hit.id, word))
                ++right;
            else
                wrong << m_stored.at(hit.id).words.trimmed().left(40);
        }
        listed += hits.size();
        if (!wrong.isEmpty())
            std::cout << word.toStdString() << ": " << wrong.size() << " of " << hits.size() << " wrong, e.g. \"" << wrong.front().toStdString()
                      << "\"\n";
    }
    ASSERT_GT(listed, 0);
    const double wordsPrecision = 100.0 * double(right) / double(listed);

    qsizetype found = 0;
    qsizetype identifierListed = 0;
    qsizetype identifierRight = 0;
    QStringList missed;
    for (const QString& identifier : identifiers) {
        const QList<SearchHit> hits = db().captures().searchCaptures(identifier, {}, kFirstResults);
        bool shown = false;
        for (const SearchHit& hit : hits) {
            const bool holds = holdsIdentifier(hit.id, identifier);
            identifierRight += holds ? 1 : 0;
            shown = shown || holds;
        }
        identifierListed += hits.size();
        found += shown ? 1 : 0;
        if (!shown)
            missed << identifier;
    }
    const double identifiersFound = 100.0 * double(found) / double(identifiers.size());
    std::cout << "common words: " << right << " of " << listed << " first results right (" << wordsPrecision << " %)\n"
              << "identifiers: " << found << " of " << identifiers.size() << " found (" << identifiersFound << " %), " << identifierRight
              << " of " << identifierListed << " first results right\n";
    EXPECT_GE(wordsPrecision, kWordsPrecisionPercent);
    EXPECT_GE(identifiersFound, kIdentifiersFoundPercent) << "not found: " << missed.join(u' ').toStdString();
}
