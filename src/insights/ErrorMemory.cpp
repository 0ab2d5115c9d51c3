#include "insights/ErrorMemory.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "common/SerialQueue.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/ErrorStore.h"
#include "database/Records.h"
#include "platform/identity/AppIdentity.h"

#include <QLocale>
#include <QRegularExpression>

namespace tavrik {

namespace {

// \w, \d, \s and \b over all of Unicode, not only ASCII.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& errorPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?ix)\n"
                       "( \\berror\\b\\s*[:\\[(] | ^\\s*error\\b | \\b[A-Z][a-zA-Z]+(Error|Exception)\\b | \\bexception\\b | "
                       "\\btraceback\\b |\n"
                       "  \\bfatal\\b | \\bpanic: | npm\\ ERR! | \\bUncaught\\b | \\bsegmentation\\ fault\\b | \\bundefined\\ is\\ not\\b |\n"
                       "  \\bcannot\\ find\\b | \\bcould\\ not\\ (find|resolve|load|open|connect)\\b | "
                       "\\bnot\\ found\\b.*\\b(module|file|command|symbol)\\b |\n"
                       "  \\bfailed\\ with\\ exit\\ code\\ [1-9] | \\bBUILD\\ FAILED\\b | \\bcompilation\\ failed\\b | "
                       "\\bexit\\ (code|status)\\ [1-9] )"),
        kUnicode);
    return pattern;
}

const QRegularExpression& successPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?ix)\n"
                       "( \\bbuild\\ succeeded\\b | \\bcompiled\\ successfully\\b | \\bcompiled\\ in\\ [0-9.]+\\s?m?s\\b | "
                       "\\bsuccessfully\\ (built|compiled|deployed)\\b |\n"
                       "  \\ball\\ tests?\\ passed\\b | \\btests?\\ passed\\b | \\b0\\ (failed|failures|errors)\\b | "
                       "\\bTest\\ Suite\\ .+\\ passed\\b |\n"
                       "  \\bready\\ in\\ [0-9.]+\\s?m?s\\b | \\bdeployment\\ (ready|complete)\\b | \\bno\\ (errors|issues)\\ found\\b )"),
        kUnicode);
    return pattern;
}

struct Normalizer {
    QRegularExpression pattern;
    QString replacement;
};

const QList<Normalizer>& normalizers()
{
    static const QList<Normalizer> list = {
        {QRegularExpression(QStringLiteral(R"((?:~|/)[\w.@+\-]+(?:/[\w.@+\-]+)+)"), kUnicode), QStringLiteral("<path>")},
        {QRegularExpression(QStringLiteral(R"(\b[a-z][\w+.-]*://\S+)"), kUnicode), QStringLiteral("<url>")},
        {QRegularExpression(QStringLiteral(R"(\b0x[0-9a-fA-F]+\b)"), kUnicode), QStringLiteral("<hex>")},
        {QRegularExpression(QStringLiteral(R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)"), kUnicode),
         QStringLiteral("<id>")},
        {QRegularExpression(QStringLiteral(R"(\b[0-9a-f]{7,40}\b)"), kUnicode), QStringLiteral("<hash>")},
        {QRegularExpression(QStringLiteral("(['\"`\\x{2018}\\x{201C}])[^\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]{1,80}?(['\"`"
                                           "\\x{2019}\\x{201D}])"),
                            kUnicode),
         QStringLiteral("<text>")},
        {QRegularExpression(QStringLiteral(R"(\d+)"), kUnicode), QStringLiteral("#")},
        {QRegularExpression(QStringLiteral(R"(\s+)"), kUnicode), QStringLiteral(" ")},
    };
    return list;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QSet<QString> linuxIDs(std::initializer_list<const char*> foreignIDs)
{
    QSet<QString> ids;
    for (const char* foreign : foreignIDs)
        for (const QString& id : AppIdentity::translateForeignID(QString::fromLatin1(foreign)))
            ids.insert(id);
    return ids;
}

} // namespace

ErrorMemory::ErrorMemory(std::shared_ptr<Database> database, Post post, const Clock& clock)
    : m_database(std::move(database))
    , m_post(std::move(post))
    , m_clock(clock)
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.tavrik.errors")))
{
}

ErrorMemory::~ErrorMemory()
{
    m_queue->stop();
}

const QSet<QString>& ErrorMemory::developerApps()
{
    static const QSet<QString> ids = linuxIDs({"com.apple.Terminal", "com.googlecode.iterm2", "com.mitchellh.ghostty", "dev.warp.Warp-Stable",
                                               "net.kovidgoyal.kitty", "org.alacritty", "com.github.wez.wezterm", "com.apple.dt.Xcode",
                                               "com.microsoft.VSCode", "com.todesktop.230313mzl4w4u92", "dev.zed.Zed",
                                               "com.exafunction.windsurf", "com.sublimetext.4", "com.panic.Nova", "com.apple.iphonesimulator",
                                               "com.jetbrains.intellij", "com.jetbrains.pycharm", "com.jetbrains.WebStorm",
                                               "com.google.android.studio"});
    return ids;
}

const QSet<QString>& ErrorMemory::browsers()
{
    static const QSet<QString> ids = linuxIDs({"com.apple.Safari", "com.google.Chrome", "com.brave.Browser", "company.thebrowser.Browser",
                                               "org.mozilla.firefox", "com.microsoft.edgemac", "com.vivaldi.Vivaldi", "com.operasoftware.Opera",
                                               // The browser most Linux developers have at hand.
                                               "org.chromium.Chromium"});
    return ids;
}

bool ErrorMemory::isExamined(const CaptureRecord& capture)
{
    if (!capture.id)
        return false;
    if (developerApps().contains(capture.bundleID) || AppIdentity::isJetBrainsID(capture.bundleID))
        return true;
    if (!browsers().contains(capture.bundleID))
        return false;
    const QString url = capture.url.value_or(QString()).toLower();
    if (url.contains(u"localhost") || url.contains(u"127.0.0.1") || url.contains(u"0.0.0.0:"))
        return true;
    const QString title = capture.windowTitle.toLower();
    return title.contains(u"devtools") || title.contains(u"console");
}

QStringList ErrorMemory::errorLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size() && lines.size() < kMaxErrorLines; ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        const QStringView line = trimmedSpacesAndTabs(text.mid(start, i - start));
        start = i + 1;
        // Cheap tests first: most lines are neither short enough nor errors.
        if (line.size() < kMinLineLength || line.contains(u"[REDACTED]"))
            continue;
        const qsizetype length = graphemeCount(line);
        if (length < kMinLineLength || length > kMaxLineLength)
            continue;
        if (!errorPattern().match(line).hasMatch() || successPattern().match(line).hasMatch())
            continue;
        lines.append(line.toString());
    }
    return lines;
}

QString ErrorMemory::signature(QStringView line)
{
    QString result = line.toString();
    for (const Normalizer& normalizer : normalizers())
        result.replace(normalizer.pattern, normalizer.replacement);
    result = trimmedSpacesAndTabs(result.toLower()).toString();
    return graphemePrefix(result, kSignatureLength);
}

bool ErrorMemory::showsSuccess(QStringView text)
{
    return successPattern().match(text).hasMatch();
}

void ErrorMemory::observe(const QList<std::int64_t>& ids)
{
    if (ids.isEmpty())
        return;
    m_queue->async([this, ids] { process(ids); });
}

void ErrorMemory::waitUntilIdle()
{
    m_queue->waitUntilIdle();
}

void ErrorMemory::process(const QList<std::int64_t>& ids)
{
    QList<CaptureRecord> captures;
    try {
        captures = m_database->captures().captures(ids);
    } catch (const std::exception&) {
        return;
    }
    for (const CaptureRecord& capture : captures) {
        if (!isExamined(capture))
            continue;
        if (showsSuccess(capture.text)) {
            try {
                const int closed = m_database->errors().markErrorsFixed(capture.capturedAt, *capture.id, capture.bundleID);
                if (closed >= 1)
                    qCInfo(lcStorage, "Errors marked fixed: %ld", long(closed));
            } catch (const std::exception& error) {
                // The moment's own error lines still count.
                qCDebug(lcStorage, "Errors not marked fixed: %s", error.what());
            }
        }
        for (const QString& line : errorLines(capture.text)) {
            ErrorOutcome outcome;
            try {
                outcome = m_database->errors().recordError(signature(line), line, capture.bundleID, capture.appName, capture.capturedAt,
                                                           *capture.id);
            } catch (const std::exception&) {
                continue;
            }
            if (outcome.outcome == ErrorOutcome::Case::cameBack && outcome.fixedAt)
                announce(signature(line), capture.appName, *outcome.fixedAt);
        }
    }
}

void ErrorMemory::announce(const QString& signature, const QString& appName, const QDateTime& fixedAt)
{
    const QDateTime now = m_clock.now();
    const auto last = m_announced.constFind(signature);
    if (last != m_announced.constEnd() && last->secsTo(now) < kAnnounceQuietSeconds)
        return;
    m_announced.insert(signature, now);
    if (!m_post)
        return;
    const QString day = QLocale().toString(fixedAt.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
    m_post({QStringLiteral("You fixed this error before"),
            QStringLiteral("An error in ") + appName + QStringLiteral(" you fixed on ") + day
                + QStringLiteral(" is back. Open Tavrik to see what fixed it."),
            QStringLiteral("error-") + QString::number(fnv1a64(signature)), QStringLiteral("tavrik.error")});
}

} // namespace tavrik
