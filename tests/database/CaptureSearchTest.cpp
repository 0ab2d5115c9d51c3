#include "DatabaseFixture.h"
#include "database/CaptureStore.h"
#include "database/FtsQuery.h"

#include <QTimeZone>

#include <limits>
#include <random>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

QList<std::int64_t> ids(const QList<SearchHit>& hits)
{
    QList<std::int64_t> out;
    for (const SearchHit& hit : hits)
        out.append(hit.id);
    return out;
}

QString marked(const QString& word)
{
    return QChar(SearchHit::kMatchStart) + word + QChar(SearchHit::kMatchEnd);
}

class CaptureSearchTest : public test::DatabaseFixture {};

} // namespace

TEST_F(CaptureSearchTest, TypedSearchMatchesAllTermsNewestFirstWithMarkedSnippet)
{
    const auto older = insert(captureAt(at(0), u"quarterly budget review with the team"_s));
    insert(captureAt(at(1), u"budget only"_s));
    const auto newer = insert(captureAt(at(2), u"review of the budget"_s));

    const QList<SearchHit> hits = db().captures().searchCaptures(u"budget rev"_s, {}, 10);
    EXPECT_EQ(ids(hits), (QList<std::int64_t>{newer, older}));
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits[0].snippet, marked(u"review"_s) + u" of the "_s + marked(u"budget"_s));
    EXPECT_FALSE(hits[0].related);

    EXPECT_EQ(ids(db().captures().searchCaptures(u"budget"_s, {}, 2)).size(), 2);
    EXPECT_TRUE(db().captures().searchCaptures(u"-- ??"_s, {}, 10).isEmpty());

    // Typed as a question: its question words need not stand in the moment.
    EXPECT_EQ(ids(db().captures().searchCaptures(u"what is the budget review about"_s, {}, 10)), (QList<std::int64_t>{newer, older}));
    EXPECT_EQ(ids(db().captures().searchCaptures(u"quarterly budget review?"_s, {}, 10)), (QList<std::int64_t>{older}));
}

TEST_F(CaptureSearchTest, LongTextSnippetIsCutAroundTheMatchWithAnEllipsis)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += u"filler%1 "_s.arg(i);
    text += u"needle and then more words after it"_s;
    insert(captureAt(at(0), text));

    const QList<SearchHit> hits = db().captures().searchCaptures(u"needle"_s, {}, 10);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_TRUE(hits[0].snippet.startsWith(u"…"_s)) << hits[0].snippet.toStdString();
    EXPECT_TRUE(hits[0].snippet.contains(marked(u"needle"_s)));
    EXPECT_LE(hits[0].snippet.split(u' ').size(), 14);
}

TEST_F(CaptureSearchTest, HitCarriesTheRowAndReadsUnknownSourcesAsOcr)
{
    CaptureRecord record = captureAt(at(0), u"alpha text"_s, u"com.apple.Safari"_s, u"Docs"_s);
    record.url = u"https://example.org/a"_s;
    record.segmentID = 7;
    record.frameTime = 2.5;
    const auto id = insert(record);
    db().captures().setNote(id, u"remember this"_s);
    db().captures().setPinned(id, true);

    const SearchHit hit = db().captures().searchCaptures(u"alpha"_s, {}, 10).value(0);
    EXPECT_EQ(hit.id, id);
    EXPECT_EQ(hit.capturedAt, at(0));
    EXPECT_EQ(hit.bundleID, u"com.apple.Safari"_s);
    EXPECT_EQ(hit.appName, u"Safari"_s);
    EXPECT_EQ(hit.windowTitle, u"Docs"_s);
    EXPECT_EQ(hit.url, u"https://example.org/a"_s);
    EXPECT_EQ(hit.source, TextSource::accessibility);
    EXPECT_EQ(hit.segmentID, 7);
    EXPECT_EQ(hit.frameTime, 2.5);
    EXPECT_TRUE(hit.pinned);
    EXPECT_EQ(hit.note, u"remember this"_s);

    for (const auto& [raw, expected] : {std::pair{u"clipboard"_s, TextSource::clipboard}, std::pair{u"ocr"_s, TextSource::ocr},
                                        std::pair{u"AX"_s, TextSource::ocr}, std::pair{u"screenshot"_s, TextSource::ocr}}) {
        SCOPED_TRACE(raw.toStdString());
        db().write([&](Connection& w) { w.execute("UPDATE capture SET source = ? WHERE id = ?", raw, id); });
        EXPECT_EQ(db().captures().searchCaptures(u"alpha"_s, {}, 10).value(0).source, expected);
        EXPECT_EQ(db().captures().recentCaptures({}, 10).value(0).source, expected);
    }
}

TEST_F(CaptureSearchTest, TypedSearchFilters)
{
    const auto safari = insert(captureAt(at(0), u"shared words"_s, u"com.apple.Safari"_s, u"Budget 2025 - Sheets"_s));
    const auto webApp = insert(captureAt(at(1), u"shared words"_s, u"com.apple.Safari.WebApp.abc"_s, u"Inbox"_s));
    const auto chrome = insert(captureAt(at(2), u"shared words"_s, u"com.google.Chrome"_s, u"Budgeting"_s));
    CaptureRecord clip = captureAt(at(3), u"shared words"_s, u"com.google.Chrome"_s, u"Notes"_s);
    clip.source = TextSource::clipboard;
    const auto clipboard = insert(clip);
    db().captures().setPinned(webApp, true);
    db().captures().setNote(chrome, u"n"_s);

    const auto filter = [](auto&& change) {
        SearchFilter f;
        change(f);
        return f;
    };
    const struct {
        const char* name;
        SearchFilter filter;
        QList<std::int64_t> expected;
    } cases[] = {
        {"no filter", {}, {clipboard, chrome, webApp, safari}},
        // consecutive words of the identifier, not an exact comparison
        {"bundle", filter([](SearchFilter& f) { f.bundleID = u"com.apple.Safari"_s; }), {webApp, safari}},
        {"bundle case", filter([](SearchFilter& f) { f.bundleID = u"COM.Google.chrome"_s; }), {clipboard, chrome}},
        {"bundle without words", filter([](SearchFilter& f) { f.bundleID = u"..."_s; }), {}},
        {"meetings are not captures", filter([](SearchFilter& f) { f.bundleID = SearchHit::kMeetingBundleID; }), {}},
        {"title prefix", filter([](SearchFilter& f) { f.titleTerms = {u"budget"_s}; }), {chrome, safari}},
        {"two titles",
         filter([](SearchFilter& f) {
             f.titleTerms = {u"budget"_s, u"sheets"_s};
         }),
         {safari}},
        {"title quotes removed", filter([](SearchFilter& f) { f.titleTerms = {u"\"inbox\""_s}; }), {webApp}},
        {"title of quotes ignored", filter([](SearchFilter& f) { f.titleTerms = {u"\"\""_s}; }), {clipboard, chrome, webApp, safari}},
        {"title and bundle",
         filter([](SearchFilter& f) {
             f.bundleID = u"com.google.Chrome"_s;
             f.titleTerms = {u"budg"_s};
         }),
         {chrome}},
        {"source", filter([](SearchFilter& f) { f.source = TextSource::clipboard; }), {clipboard}},
        {"pinned", filter([](SearchFilter& f) { f.pinnedOnly = true; }), {webApp}},
        {"noted", filter([](SearchFilter& f) { f.notedOnly = true; }), {chrome}},
        {"bounds",
         filter([](SearchFilter& f) {
             f.bounds = SearchFilter::Bounds{at(1), at(2)};
         }),
         {chrome, webApp}},
        {"bounds after the newest",
         filter([](SearchFilter& f) {
             f.bounds = SearchFilter::Bounds{at(10), at(20)};
         }),
         {}},
        {"bounds before the oldest",
         filter([](SearchFilter& f) {
             f.bounds = SearchFilter::Bounds{at(-20), at(-10)};
         }),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(db().captures().searchCaptures(u"shared"_s, c.filter, 10)), c.expected);
    }
}

TEST_F(CaptureSearchTest, TypedTextCannotReachQuerySyntax)
{
    const auto id = insert(captureAt(at(0), u"C++ NEAR the AND operator windowTitle"_s));
    for (const QString& text : {u"C++ NEAR"_s, u"AND operator"_s, u"windowTitle: operator"_s, u"near( \"and"_s, u"operator*"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_NO_THROW(db().captures().searchCaptures(text, {}, 10));
    }
    EXPECT_EQ(ids(db().captures().searchCaptures(u"AND operator"_s, {}, 10)), QList<std::int64_t>{id});
}

// Identifiers are what people search a screen memory for; their punctuation
// cuts them into words the index keeps in a row.
TEST_F(CaptureSearchTest, IdentifiersAsTypedFindTheMomentThatShowedThem)
{
    const QStringList shown{
        u"JIRA-5521"_s, u"feature/login-fix"_s, u"a3f9c2e1"_s, u"0x7f3a9c"_s, u"ABC-1234"_s, u"anna.kowalski@example.com"_s, u"v2.3.1"_s,
    };
    QList<std::int64_t> captures;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        captures.append(insert(captureAt(at(int(i)), u"Open the review of %1 before the meeting, then reply to the team"_s.arg(shown[i]))));
        insert(captureAt(at(int(i) + 100), u"the review and the team meeting, nothing else"_s));
    }
    const auto nearby = insert(captureAt(at(200), u"ABC 1234 JIRA 5522 login fix feature v2.3 anna@example.com 0x7f3a9d"_s));

    const struct {
        const char16_t* typed;
        QList<std::int64_t> expected;
        bool asked; // a question of these words finds it too
    } cases[] = {
        {u"JIRA-5521", {captures[0]}, true},
        {u"jira-5521", {captures[0]}, true},
        {u"feature/login-fix", {captures[1]}, true},
        {u"a3f9c2e1", {captures[2]}, true},
        {u"a3f9c", {captures[2]}, false}, // still typing
        {u"0x7f3a9c", {captures[3]}, true},
        // The hyphen separates words as a space does.
        {u"ABC-1234", {nearby, captures[4]}, true},
        {u"anna.kowalski@example.com", {captures[5]}, true},
        {u"v2.3.1", {captures[6]}, false}, // pieces too short for a question
        {u"review JIRA-5521", {captures[0]}, true},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(ids(db().captures().searchCaptures(typed, {}, 10)), c.expected);
        if (c.asked) {
            EXPECT_TRUE(ids(db().captures().searchCapturesRanked(typed, {}, {}, 10)).contains(c.expected.back()));
        }
    }
}

// Screen text read from pixels is stored as read; the words typed right find it.
TEST_F(CaptureSearchTest, TypedWordsFindTheirMisreadForms)
{
    const auto hex = insert(captureAt(at(0), u"Segfault at Ox7f3a9c in the render thread"_s));
    const auto ticket = insert(captureAt(at(1), u"JlRA-5521 Login page crashes on submit"_s));
    const auto branch = insert(captureAt(at(2), u"git checkout feature/1ogin-fix"_s));
    const auto commit = insert(captureAt(at(3), u"commit a3f9c2el merged into main"_s));
    const auto art = insert(captureAt(at(4), u"rnodern art museum opening hours"_s));
    const auto unrelated = insert(captureAt(at(5), u"quarterly budget review with the team"_s));

    const struct {
        const char16_t* typed;
        QList<std::int64_t> expected;
    } cases[] = {
        {u"0x7f3a9c", {hex}},
        {u"JIRA-5521", {ticket}},
        {u"JIRA-5521 login", {ticket}},
        {u"feature/login-fix", {branch}},
        {u"a3f9c2e1", {commit}},
        {u"modern", {art}},
        {u"modern museum", {art}},
        {u"budget", {unrelated}},
        {u"mortgage", {}},
        {u"JIRA-5527", {}},
        {u"feature/logout-fix", {}},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(ids(db().captures().searchCaptures(typed, {}, 10)), c.expected);
        // A bundle or title filter goes in front of the alternatives.
        SearchFilter filter;
        filter.bundleID = u"org.mozilla.firefox"_s;
        filter.titleTerms = {u"Win"_s};
        EXPECT_EQ(ids(db().captures().searchCaptures(typed, filter, 10)), c.expected);
    }
    // The snippet marks what the screen showed.
    EXPECT_EQ(db().captures().searchCaptures(u"0x7f3a9c"_s, {}, 10).value(0).snippet,
              u"Segfault at "_s + marked(u"Ox7f3a9c"_s) + u" in the render thread"_s);
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"where did I see the modern museum?"_s, {}, {}, 10)), QList<std::int64_t>{art});
    // Spoken words are not read from pixels.
    const auto meeting = insertMeeting(u"Sync"_s, at(0));
    insertLine(meeting, at(1), u"others"_s, u"the rnodern plan"_s);
    const auto line = insertLine(meeting, at(2), u"others"_s, u"the modern plan"_s);
    EXPECT_EQ(ids(db().captures().searchTranscripts(u"modern"_s, {}, 10)), QList<std::int64_t>{-line});
    EXPECT_EQ(ids(db().captures().searchTranscriptsRanked(u"modern"_s, {}, 10)), QList<std::int64_t>{-line});
}

TEST_F(CaptureSearchTest, RankedSearchPutsWordsAsTypedAboveTheirMisreadings)
{
    // The misreading is rare, so bm25 alone would weigh it above the common word.
    const auto plain = insert(captureAt(at(0), u"modern design of the lobby and other rooms"_s));
    const auto strong = insert(captureAt(at(1), u"modern design modern"_s));
    const auto another = insert(captureAt(at(2), u"a modern kitchen with a view over the river"_s));
    const auto misread = insert(captureAt(at(3), u"rnodern design rnodern"_s));
    for (int i = 0; i < 4; ++i)
        insert(captureAt(at(10 + i), u"unrelated words about the garden"_s));

    // A word that finds itself is not looked for as misread: "modem" would be listed too.
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"modern"_s, {}, {}, 10)), (QList<std::int64_t>{strong, plain, another}));
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"modern"_s, {}, {}, 1)), QList<std::int64_t>{strong});
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"modern design"_s, {}, {}, 2)), (QList<std::int64_t>{strong, plain}));
    // Only misread forms match: they count then, scored among themselves.
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"modern"_s, at(3), at(3), 10)), QList<std::int64_t>{misread});
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"museum modern"_s, at(3), {}, 10)), QList<std::int64_t>{misread});
    // The newest candidates of a period are scored the same way.
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"modern"_s, at(1), at(3), 10)), (QList<std::int64_t>{strong, another}));
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"modern"_s, {}, {}, 10, 2)), (QList<std::int64_t>{strong, another}));

    // An identifier's misreadings follow it, and however many there are they
    // never take the candidates' places of the identifier as typed.
    const auto shown = insert(captureAt(at(20), u"crash at 0x7f3a9c in the renderer"_s));
    QList<std::int64_t> misreadings;
    for (int i = 0; i < 3; ++i)
        misreadings.append(insert(captureAt(at(21 + i), u"crash at Ox7f3a9c again"_s)));
    const QList<std::int64_t> found = ids(db().captures().searchCapturesRanked(u"where was 0x7f3a9c"_s, {}, {}, 10, 2));
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found.front(), shown);
    EXPECT_EQ(ids(db().captures().searchCaptures(u"0x7f3a9c"_s, {}, 10)),
              (QList<std::int64_t>{shown, misreadings[2], misreadings[1], misreadings[0]}));
}

// Many ordinary words are one misreading from another: where the word typed
// is found, its look-alikes are not listed; a prefix still typed matches as
// typed only.
TEST_F(CaptureSearchTest, TypedWordsDoNotListTheirLookAlikes)
{
    const auto corn = insert(captureAt(at(0), u"Corn prices rose four percent"_s));
    for (int i = 0; i < 3; ++i)
        insert(captureAt(at(1 + i), u"Read the report at www.example.com today"_s, u"com.slack.Slack"_s));
    const auto mail = insert(captureAt(at(10), u"sent by mail this morning"_s));
    insert(captureAt(at(11), u"malloc failed: out of memory"_s));
    insert(captureAt(at(12), u"meet at the mall"_s));
    insert(captureAt(at(13), u"the point of the story"_s));

    EXPECT_EQ(ids(db().captures().searchCaptures(u"corn"_s, {}, 10)), QList<std::int64_t>{corn});
    EXPECT_EQ(ids(db().captures().searchCaptures(u"mail"_s, {}, 10)), QList<std::int64_t>{mail});
    EXPECT_TRUE(db().captures().searchCaptures(u"pol"_s, {}, 10).isEmpty());
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"what about corn?"_s, {}, {}, 10)), QList<std::int64_t>{corn});
}

TEST_F(CaptureSearchTest, RecentCapturesFilterExactlyAndTakeTitleTermsLiterally)
{
    const auto a = insert(captureAt(at(0), u"one"_s, u"com.apple.Safari"_s, u"100% done"_s));
    const auto b = insert(captureAt(at(1), u"two"_s, u"com.apple.Safari.WebApp"_s, u"1000 done"_s));
    const auto c = insert(captureAt(at(2), u"three"_s, u"org.gnome.Terminal"_s, u"file_name.txt"_s));
    const auto d = insert(captureAt(at(3), u"four"_s, u"org.gnome.Terminal"_s, u"filexname.txt"_s));
    const auto e = insert(captureAt(at(4), u"five"_s, u"org.gnome.Terminal"_s, u"C:\\temp"_s));

    const struct {
        const char* name;
        std::optional<QString> bundleID;
        QStringList titleTerms;
        QList<std::int64_t> expected;
    } cases[] = {
        {"all", std::nullopt, {}, {e, d, c, b, a}},
        {"bundle is exact", u"com.apple.Safari"_s, {}, {a}},
        {"percent is literal", std::nullopt, {u"100%"_s}, {a}},
        {"underscore is literal", std::nullopt, {u"file_name"_s}, {c}},
        {"backslash is literal", std::nullopt, {u":\\t"_s}, {e}},
        {"substring, ASCII case ignored", std::nullopt, {u"DONE"_s}, {b, a}},
        {"every term", std::nullopt, {u"done"_s, u"1000"_s}, {b}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SearchFilter filter;
        filter.bundleID = t.bundleID;
        filter.titleTerms = t.titleTerms;
        EXPECT_EQ(ids(db().captures().recentCaptures(filter, 10)), t.expected);
    }
    EXPECT_EQ(ids(db().captures().recentCaptures({}, 2)), (QList<std::int64_t>{e, d}));
    EXPECT_EQ(db().captures().recentCaptures({}, 1).value(0).snippet, u"five"_s);
}

TEST_F(CaptureSearchTest, RecentSnippetIsTheOpeningCutAtAWord)
{
    const QString text = QString(200, u'a') + u"\U0001F642"_s;
    QString astral;
    for (int i = 0; i < 170; ++i)
        astral += u"\U0001D49C"_s;
    const QString words = u"pelican ledger entry "_s.repeated(10); // 210 characters; the eighth "ledger" runs past the 160th
    const QString whole = u"pelican ledger entry "_s.repeated(7) + u"pelican ledger entry"_s; // 167 characters
    insert(captureAt(at(0), text));
    insert(captureAt(at(1), astral));
    insert(captureAt(at(2), words));
    insert(captureAt(at(3), whole.left(160)));
    const QList<SearchHit> hits = db().captures().recentCaptures({}, 10);
    ASSERT_EQ(hits.size(), 4);
    EXPECT_EQ(hits[0].snippet, whole.left(160)) << "a text that fits is shown whole";
    EXPECT_EQ(hits[1].snippet, words.left(154) + u'\u2026') << "cut after the last whole word";
    EXPECT_EQ(hits[2].snippet, astral.left(320) + u'\u2026'); // one word of 170 code points, two UTF-16 units each
    EXPECT_EQ(hits[3].snippet, QString(160, u'a') + u'\u2026');
}

TEST_F(CaptureSearchTest, PresetRangesCountFromTheClockInLocalDays)
{
    // Half past midnight local time: yesterday evening is not "today".
    const QDateTime now(QDate(2025, 3, 10), QTime(0, 30), Qt::LocalTime);
    ManualClock clock(now.toUTC());
    const auto eightDaysAgo = insert(captureAt(now.addDays(-8), u"entry"_s));
    const auto evening = insert(captureAt(now.addSecs(-40 * 60), u"entry"_s));
    const auto midnight = insert(captureAt(now.addSecs(-20 * 60), u"entry"_s));

    SearchFilter today;
    today.range = DateRange::today;
    EXPECT_EQ(ids(db().captures().searchCaptures(u"entry"_s, today, 10, clock)), QList<std::int64_t>{midnight});
    EXPECT_EQ(ids(db().captures().recentCaptures(today, 10, clock)), QList<std::int64_t>{midnight});

    SearchFilter week;
    week.range = DateRange::week;
    EXPECT_EQ(ids(db().captures().searchCaptures(u"entry"_s, week, 10, clock)), (QList<std::int64_t>{midnight, evening}));

    SearchFilter month;
    month.range = DateRange::month;
    EXPECT_EQ(ids(db().captures().recentCaptures(month, 10, clock)), (QList<std::int64_t>{midnight, evening, eightDaysAgo}));

    // Explicit bounds win over the preset range.
    week.bounds = SearchFilter::Bounds{now.addDays(-9), now.addSecs(-30 * 60)};
    EXPECT_EQ(ids(db().captures().searchCaptures(u"entry"_s, week, 10, clock)), (QList<std::int64_t>{evening, eightDaysAgo}));

    db().read([&](Connection& reader) {
        const auto all = CaptureStore::captureIDRange(reader, SearchFilter{}, clock.now());
        ASSERT_TRUE(all);
        EXPECT_EQ(all->first, 0);
        EXPECT_EQ(all->second, std::numeric_limits<std::int64_t>::max());
    });
}

TEST_F(CaptureSearchTest, DateRangeRawValues)
{
    EXPECT_EQ(allDateRanges(), (QList<DateRange>{DateRange::today, DateRange::week, DateRange::month, DateRange::all}));
    for (const DateRange range : allDateRanges())
        EXPECT_EQ(dateRangeFromRaw(rawValue(range)), range);
    EXPECT_EQ(dateRangeFromRaw(u"Today"_s), std::nullopt);
    EXPECT_EQ(dateRangeFromRaw(u"year"_s), std::nullopt);
}

TEST_F(CaptureSearchTest, RankedSearchOrdersByRelevanceThenNewest)
{
    const auto weak = insert(captureAt(at(0), u"the budget was mentioned once among many many other unrelated words here"_s));
    const auto strong = insert(captureAt(at(1), u"budget decide budget decide"_s));
    const auto tieOld = insert(captureAt(at(2), u"roadmap"_s));
    const auto tieNew = insert(captureAt(at(3), u"roadmap"_s));

    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"What did we decide about the budget?"_s, {}, {}, 10)),
              (QList<std::int64_t>{strong, weak}));
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"roadmap"_s, {}, {}, 10)), (QList<std::int64_t>{tieNew, tieOld}));
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"roadmap"_s, at(3), {}, 10)), QList<std::int64_t>{tieNew});
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"budget"_s, {}, at(0), 10)), QList<std::int64_t>{weak});

    // Without meaningful words: nothing, or the newest captures of the period.
    EXPECT_TRUE(db().captures().searchCapturesRanked(u"what did we do?"_s, {}, at(3), 10).isEmpty());
    const QList<SearchHit> period = db().captures().searchCapturesRanked(u"what did we do?"_s, at(1), at(2), 10);
    EXPECT_EQ(ids(period), (QList<std::int64_t>{tieOld, strong}));
    EXPECT_EQ(period.value(0).snippet, u"roadmap"_s);
}

TEST_F(CaptureSearchTest, RankedSearchScoresOnlyTheNewestMatchesOfThePeriod)
{
    const auto strongOld = insert(captureAt(at(0), u"budget budget budget"_s));
    const auto weakOld = insert(captureAt(at(1), u"the budget among other words"_s));
    const auto weakNew = insert(captureAt(at(2), u"the budget among other words"_s));
    insert(captureAt(at(3), u"nothing to see"_s));
    const auto newest = insert(captureAt(at(4), u"budget twice budget"_s));

    // Ranked in full, the oldest capture is the best match.
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"budget"_s, {}, {}, 10)),
              (QList<std::int64_t>{strongOld, newest, weakNew, weakOld}));
    // Only the newest three matches are scored, still by bm25 and newer first among equals.
    const QList<SearchHit> bounded = db().captures().searchCapturesRanked(u"budget"_s, {}, {}, 10, 3);
    EXPECT_EQ(ids(bounded), (QList<std::int64_t>{newest, weakNew, weakOld}));
    EXPECT_EQ(bounded.value(0).snippet, marked(u"budget"_s) + u" twice "_s + marked(u"budget"_s));
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"budget"_s, {}, {}, 1, 3)), QList<std::int64_t>{newest});
    // The period applies before the newest matches are taken.
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"budget"_s, {}, at(1), 10, 1)), QList<std::int64_t>{weakOld});
    EXPECT_EQ(ids(db().captures().searchCapturesRanked(u"budget"_s, at(0), at(3), 10, 2)), (QList<std::int64_t>{weakNew, weakOld}));

    const auto meeting = insertMeeting(u"Sync"_s, at(0));
    const auto strongLine = insertLine(meeting, at(1), u"others"_s, u"deadline deadline deadline"_s);
    const auto weakLine = insertLine(meeting, at(2), u"others"_s, u"the deadline among other words"_s);
    EXPECT_EQ(ids(db().captures().searchTranscriptsRanked(u"deadline?"_s, {}, 10)), (QList<std::int64_t>{-strongLine, -weakLine}));
    EXPECT_EQ(ids(db().captures().searchTranscriptsRanked(u"deadline?"_s, {}, 10, Clock::system(), 1)), QList<std::int64_t>{-weakLine});
}

// The ranked search bounds its period by capture ids; checking every match's
// capture time, as it once did, must give the same hits in the same order.
TEST_F(CaptureSearchTest, RankedSearchOverAPeriodMatchesTheTimeCheckedReference)
{
    // Four days of captures three minutes apart, words drawn unevenly from a
    // small vocabulary, so common words match hundreds of rows and scores tie.
    const QStringList vocabulary = u"budget roadmap invoice deploy server review meeting draft the of and release notes plan"_s.split(u' ');
    std::mt19937 rng(11);
    const QDateTime first(QDate(2025, 3, 1), QTime(8, 0), QTimeZone::utc());
    constexpr int kCaptures = 4 * 480;
    QList<CaptureRecord> records;
    for (int i = 0; i < kCaptures; ++i) {
        QStringList words;
        const int count = 3 + int(rng() % 10);
        for (int w = 0; w < count; ++w) {
            const double u = double(rng() % 1000) / 1000.0;
            words.append(vocabulary[qsizetype(u * u * double(vocabulary.size()))]);
        }
        records.append(captureAt(first.addSecs(i * 180), words.join(u' ')));
    }
    db().captures().insertCapture(records);
    // Stored after the rest with earlier times (a clock set back, a late
    // write): their ids do not follow time, and periods still find them.
    db().captures().insertCapture({captureAt(first.addSecs(7 * 180 + 30), u"budget review"_s),
                                   captureAt(first.addDays(1).addSecs(600 + 30), u"budget plan"_s),
                                   captureAt(first.addDays(3).addSecs(90), u"roadmap budget"_s)});

    const auto reference = [&](const QString& question, const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                               std::int64_t limit, std::int64_t candidates) {
        std::string sql = "WITH candidate AS MATERIALIZED (SELECT capture_ft.rowid AS id, bm25(capture_ft) AS score FROM capture_ft "
                          "CROSS JOIN capture ON capture.id = capture_ft.rowid WHERE capture_ft MATCH ?";
        if (from)
            sql += " AND capture.capturedAt >= ?";
        if (to)
            sql += " AND capture.capturedAt <= ?";
        sql += " ORDER BY capture_ft.rowid DESC LIMIT ?) SELECT id FROM candidate ORDER BY score, id DESC LIMIT ?";
        return db().read([&](Connection& reader) {
            Statement statement = reader.prepareUncached(sql);
            int index = 0;
            statement.bind(++index, *ftsAnyTermQuery(question));
            if (from)
                statement.bind(++index, *from);
            if (to)
                statement.bind(++index, *to);
            statement.bind(++index, candidates);
            statement.bind(++index, limit);
            QList<std::int64_t> out;
            while (statement.step())
                out.append(statement.get<std::int64_t>("id"));
            return out;
        });
    };

    const QDateTime day2 = first.addDays(1);
    const QDateTime last = first.addSecs((kCaptures - 1) * 180);
    const QDateTime now = last.addSecs(60);
    const QDateTime yesterday(now.date().addDays(-1), QTime(0, 0), QTimeZone::utc());
    const struct {
        const char* name;
        std::optional<QDateTime> from;
        std::optional<QDateTime> to;
        bool empty; // no capture lies in the period
    } periods[] = {
        {"first day", QDateTime(first.date(), QTime(0, 0), QTimeZone::utc()), day2.addSecs(-1), false},
        {"yesterday", yesterday, yesterday.addSecs(24 * 3600 - 1), false},
        {"a week", now.addDays(-7), now, false},
        {"all", std::nullopt, std::nullopt, false},
        {"from only, between captures", day2.addSecs(90), std::nullopt, false},
        {"to only", std::nullopt, day2.addSecs(7 * 3600), false},
        {"bounds between two captures", day2.addSecs(10), day2.addSecs(170), true},
        {"before any capture", first.addDays(-2), first.addDays(-1), true},
        {"after the last capture", now, now.addDays(1), true},
    };
    const QStringList questions{u"budget"_s, u"What did the review say about the roadmap and invoice?"_s, u"deploy server"_s, u"release"_s};
    for (const auto& period : periods) {
        for (const QString& question : questions) {
            // Few candidates, the answer's few hits of all matches, and every match (so the period's edges show).
            for (const auto& [limit, candidates] : {std::pair<std::int64_t, std::int64_t>{12, 25},
                                                    {12, CaptureStore::kRankedCandidates},
                                                    {kCaptures, CaptureStore::kRankedCandidates}}) {
                SCOPED_TRACE(testing::Message()
                             << period.name << " / " << question.toStdString() << " / " << limit << " of " << candidates);
                const QList<std::int64_t> expected = reference(question, period.from, period.to, limit, candidates);
                EXPECT_EQ(ids(db().captures().searchCapturesRanked(question, period.from, period.to, limit, candidates)), expected);
                EXPECT_EQ(expected.isEmpty(), period.empty);
            }
        }
    }
}

TEST_F(CaptureSearchTest, TranscriptHitsAreNegatedLinesOfMeetings)
{
    const auto planning = insertMeeting(u"Planning"_s, at(0));
    const auto untitled = insertMeeting(u""_s, at(10));
    const auto mine = insertLine(planning, at(1), u"you"_s, u"we ship the release friday"_s);
    const auto theirs = insertLine(planning, at(2), u"others"_s, u"release notes are ready"_s);
    const auto named = insertLine(untitled, at(11), u"Ayşe"_s, u"release blockers"_s);

    const QList<SearchHit> hits = db().captures().searchTranscripts(u"release"_s, {}, 10);
    EXPECT_EQ(ids(hits), (QList<std::int64_t>{-named, -theirs, -mine}));
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[2].snippet, u"You: we ship the "_s + marked(u"release"_s) + u" friday"_s);
    EXPECT_EQ(hits[1].snippet, marked(u"release"_s) + u" notes are ready"_s);
    EXPECT_EQ(hits[2].bundleID, u"tavrik.meeting"_s);
    EXPECT_EQ(hits[2].appName, u"Meeting"_s);
    EXPECT_EQ(hits[2].windowTitle, u"Planning"_s);
    EXPECT_EQ(hits[0].windowTitle, u"Meeting"_s);
    EXPECT_EQ(hits[2].url, u"meeting:%1"_s.arg(planning));
    EXPECT_EQ(hits[2].source, TextSource::accessibility);
    EXPECT_EQ(hits[2].capturedAt, at(1));
    EXPECT_FALSE(hits[2].segmentID || hits[2].frameTime || hits[2].note || hits[2].pinned || hits[2].related);

    SearchFilter meetings;
    meetings.bundleID = SearchHit::kMeetingBundleID;
    meetings.bounds = SearchFilter::Bounds{at(2), at(5)};
    EXPECT_EQ(ids(db().captures().searchTranscripts(u"release"_s, meetings, 10)), QList<std::int64_t>{-theirs});

    // Another app's filter asks for no meetings, but does not restrict questions.
    SearchFilter safari;
    safari.bundleID = u"com.apple.Safari"_s;
    EXPECT_TRUE(db().captures().searchTranscripts(u"release"_s, safari, 10).isEmpty());
    EXPECT_EQ(db().captures().searchTranscriptsRanked(u"which release?"_s, safari, 10).size(), 3);
}

TEST_F(CaptureSearchTest, RankedTranscriptSearchBreaksTiesByNewerLine)
{
    const auto meeting = insertMeeting(u"Sync"_s, at(0));
    const auto first = insertLine(meeting, at(1), u"others"_s, u"deadline"_s);
    const auto second = insertLine(meeting, at(2), u"others"_s, u"deadline"_s);
    insertLine(meeting, at(3), u"others"_s, u"nothing relevant"_s);
    EXPECT_EQ(ids(db().captures().searchTranscriptsRanked(u"When is the deadline?"_s, {}, 10)), (QList<std::int64_t>{-second, -first}));
    EXPECT_TRUE(db().captures().searchTranscriptsRanked(u"what is it"_s, {}, 10).isEmpty());
}
