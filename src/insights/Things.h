#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QRegularExpression;

namespace tavrik {

class Connection;

// What passed over the screen in a period: web links, file paths, names of
// people and e-mail addresses, each with the captures it was seen in. Plain
// text analysis of the stored captures, no model.
struct Things {
    enum class Kind { links, files, people, emails };
    static constexpr std::array<Kind, 4> kKinds{Kind::links, Kind::files, Kind::people, Kind::emails};
    static QString kindName(Kind kind); // "links", "files", "people", "emails"

    struct Source {
        std::int64_t id = 0;
        QDateTime at;
        QString appName;
        QString title;
        std::optional<QString> url;
        QString text;
        bool operator==(const Source&) const = default;
    };

    struct Item {
        QString value; // what is shown and acted on
        QString detail; // may be empty
        int count = 0; // captures it was seen in
        QDateTime lastSeen;
        std::int64_t captureID = 0; // the capture of lastSeen
        bool operator==(const Item&) const = default;
    };

    QList<Item> links;
    QList<Item> files;
    QList<Item> people;
    QList<Item> emails;

    bool operator==(const Things&) const = default;

    const QList<Item>& list(Kind kind) const;

    static constexpr int kMaxItems = 60;
    // Characters of a capture's text the name scan reads: about a screenful,
    // so the people further down a page of names are found too.
    static constexpr qsizetype kNameScanLength = 4000;

    // The captures of [from, to], newest row first, at most `limit`; throws
    // the database's error unchanged.
    static QList<Source> sources(Connection& reader, const QDateTime& from, const QDateTime& to, int limit);
    static Things extract(const QList<Source>& sources);

    // "example.com/docs?id=3": host without "www.", path and the query
    // without tracking items; nothing for what is no http(s) link with a
    // dotted host.
    static std::optional<QString> normalizeLink(const QString& text);
    static bool looksLikeFilePath(const QString& path);
    static bool looksLikePersonName(const QString& name);
    static QList<Item> ranked(const QHash<QString, Item>& items, int minimumCount);

    // Our own link scanner: http(s) addresses and bare "www." hosts, and
    // e-mail addresses (reported as "mailto:" links).
    struct Link {
        QString url; // "https://…", "http://www.…" or "mailto:…"
        bool operator==(const Link&) const = default;
    };
    static QList<Link> scanLinks(const QString& text);
    // Runs of 2 to 4 capitalised words in the first kNameScanLength characters, apart
    // by one space. A run right after an article or a possessive ("the User
    // Product", "our General Public Licenses") is how a document names its
    // own terms: it is a term, not a name.
    struct NameScan {
        QStringList names;
        QStringList terms;
        bool operator==(const NameScan&) const = default;
    };
    static NameScan scanNames(const QString& text);
    static QStringList nameCandidates(const QString& text) { return scanNames(text).names; }

    static const QRegularExpression& filePathPattern();
    // Lower-case words that never name people or organizations.
    static const QSet<QString>& nameStopWords();
    // Lower-case words that end a run of capitalised words and are never
    // part of a name: articles, pronouns, prepositions, "copyright".
    static const QSet<QString>& nameBreakWords();
    // Lower-case words of documents' own terms and of organizations
    // ("license", "section", "foundation"): a phrase with one is no person.
    static const QSet<QString>& documentWords();
};

} // namespace tavrik
