#include "DatabaseFixture.h"
#include "database/CaptureStore.h"
#include "database/ErrorStore.h"

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCode = u"com.microsoft.VSCode"_s;

class ErrorMemoryTest : public test::DatabaseFixture {
protected:
    ErrorOutcome see(const QString& signature, const QDateTime& when, std::int64_t captureID = 1, const QString& bundleID = kCode,
                     const QString& message = QString())
    {
        return db().errors().recordError(signature, message.isEmpty() ? signature : message, bundleID, u"Code"_s, when, captureID);
    }
    SeenErrorRecord row(const QString& signature) { return db().errors().seenError(signature).value(); }
};

TEST_F(ErrorMemoryTest, FirstAndRepeatedSightings)
{
    EXPECT_EQ(see(u"TypeError: x is undefined"_s, at(0), 11), ErrorOutcome::created());
    SeenErrorRecord first = row(u"TypeError: x is undefined"_s);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(first.firstSeenAt, first.lastSeenAt);
    EXPECT_TRUE(first.isOpen);

    EXPECT_EQ(db().errors().recordError(u"TypeError: x is undefined"_s, u"TypeError: x is undefined (line 3)"_s, u"org.gnome.Terminal"_s,
                                        u"Terminal"_s, at(5), 12),
              ErrorOutcome::seenAgain());
    const SeenErrorRecord second = row(u"TypeError: x is undefined"_s);
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(second.message, u"TypeError: x is undefined (line 3)"_s);
    EXPECT_EQ(second.bundleID, u"org.gnome.Terminal"_s);
    EXPECT_EQ(second.lastCaptureID, 12);
    EXPECT_EQ(second.lastSeenAt, at(5));
    EXPECT_EQ(second.firstSeenAt, at(0));

    // An older sighting counts but never moves lastSeenAt back.
    see(u"TypeError: x is undefined"_s, at(1), 13);
    EXPECT_EQ(row(u"TypeError: x is undefined"_s).lastSeenAt, at(5));
    EXPECT_EQ(row(u"TypeError: x is undefined"_s).count, 3);
}

TEST_F(ErrorMemoryTest, ComingBackIsMeasuredFromTheLastSighting)
{
    struct Case {
        const char* label;
        qint64 secondsAfterLastSighting;
        bool cameBack;
    };
    const Case cases[] = {{"exactly an hour", 3600, false}, {"an hour and a second", 3601, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString signature = u"E %1"_s.arg(c.secondsAfterLastSighting);
        see(signature, at(0));
        EXPECT_EQ(db().errors().markErrorsFixed(at(30), 99, kCode), 1);
        const ErrorOutcome outcome = see(signature, at(0).addSecs(c.secondsAfterLastSighting));
        EXPECT_EQ(outcome, c.cameBack ? ErrorOutcome::cameBack(at(30)) : ErrorOutcome::seenAgain());
        const SeenErrorRecord reopened = row(signature);
        EXPECT_TRUE(reopened.isOpen);
        EXPECT_EQ(reopened.fixedAt, at(30));
        EXPECT_EQ(reopened.fixCaptureID, 99);
        EXPECT_EQ(reopened.fixFromAt, at(0));
    }
}

TEST_F(ErrorMemoryTest, SuccessClosesTheAppsErrorsOfTheLastTwoHours)
{
    const QDateTime noon = at(0);
    see(u"at 09:59"_s, noon.addSecs(-7201));
    see(u"at 10:00"_s, noon.addSecs(-7200));
    see(u"at 11:30"_s, noon.addSecs(-1800));
    see(u"at 12:00"_s, noon);
    see(u"at 12:01"_s, noon.addSecs(60));
    see(u"other app"_s, noon.addSecs(-60), 1, u"org.gnome.Terminal"_s);

    EXPECT_EQ(db().errors().markErrorsFixed(noon, 50, kCode), 3);
    const std::pair<const char*, bool> expectations[] = {
        {"at 09:59", true}, {"at 10:00", false}, {"at 11:30", false}, {"at 12:00", false}, {"at 12:01", true}, {"other app", true},
    };
    for (const auto& [signature, open] : expectations) {
        SCOPED_TRACE(signature);
        EXPECT_EQ(row(QString::fromUtf8(signature)).isOpen, open);
    }
    EXPECT_EQ(row(u"at 11:30"_s).fixFromAt, noon.addSecs(-1800));
    EXPECT_EQ(db().errors().markErrorsFixed(noon, 51, kCode), 0) << "already closed";
}

TEST_F(ErrorMemoryTest, FilterWords)
{
    see(u"npm-err-enoent"_s, at(0), 1, kCode, u"npm ERR! code ENOENT"_s);
    see(u"tsc-2304"_s, at(1), 1, kCode, u"error TS2304: Cannot find name 'x'"_s);
    see(u"rust-e0382"_s, at(2), 1, kCode, u"error[E0382]: borrow of moved value: 100%_used"_s);
    struct Case {
        QString filter;
        QStringList expected; // latest sighting first
    };
    const Case cases[] = {
        {u""_s, {u"rust-e0382"_s, u"tsc-2304"_s, u"npm-err-enoent"_s}},
        {u"npm err"_s, {u"npm-err-enoent"_s}},
        {u"ERROR"_s, {u"rust-e0382"_s, u"tsc-2304"_s}},
        {u"a b c"_s, {u"rust-e0382"_s, u"tsc-2304"_s, u"npm-err-enoent"_s}}, // one-letter words only
        {u"tsc2304"_s, {}},
        {u"2304"_s, {u"tsc-2304"_s}}, // the signature matches too
        {u"%%"_s, {u"rust-e0382"_s, u"tsc-2304"_s, u"npm-err-enoent"_s}}, // emptied: matches all
        {u"100_used"_s, {}}, // _ removed: "100used"
        {u"error find a b c d zzz"_s, {u"tsc-2304"_s}}, // seventh word ignored
        {u"error find a b c d e zzz"_s, {u"tsc-2304"_s}},
        {u"İSTANBUL"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        QStringList found;
        for (const SeenErrorRecord& error : db().errors().seenErrors(c.filter, 300))
            found.append(error.signature);
        EXPECT_EQ(found, c.expected);
    }
    EXPECT_EQ(db().errors().seenErrors(QString(), 2).size(), 2);
}

TEST_F(ErrorMemoryTest, FilterLowerCasesTheMessageWithFullUnicodeRules)
{
    see(u"sig-tr"_s, at(0), 1, kCode, u"HATA: DOSYA İSTANBUL BULUNAMADI"_s);
    EXPECT_EQ(db().errors().seenErrors(u"dosya"_s, 10).size(), 1);
    // Capital dotted I lower-cases to i and a combining dot; "i̇stanbul" matches.
    EXPECT_EQ(db().errors().seenErrors(u"İstanbul"_s, 10).size(), 1);
}

TEST_F(ErrorMemoryTest, FixStepsBeginHalfAMinuteBeforeTheLastSighting)
{
    const QDateTime lastSeen = at(0);
    const QDateTime fixed = at(5);
    auto add = [&](const QDateTime& when, const QString& app, const QString& title, TextSource source = TextSource::accessibility) {
        CaptureRecord record = captureAt(when, u"t"_s, u"b."_s + app, title);
        record.appName = app;
        record.source = source;
        return insert(record);
    };
    add(lastSeen.addSecs(-31), u"Early"_s, u"w"_s);
    const std::int64_t first = add(lastSeen.addSecs(-30), u"Code"_s, u"main.rs"_s);
    add(lastSeen.addSecs(10), u"Code"_s, u"main.rs"_s); // same pair: no new step
    add(lastSeen.addSecs(20), u"Clip"_s, u"x"_s, TextSource::clipboard);
    add(lastSeen.addSecs(30), u"Firefox"_s, u"docs"_s);
    add(fixed, u"Terminal"_s, u"cargo"_s);
    add(fixed.addSecs(1), u"After"_s, u"late"_s);

    see(u"E"_s, lastSeen);
    db().errors().markErrorsFixed(fixed, 77, kCode);
    const QList<FixStep> steps = db().errors().fixSteps(row(u"E"_s));
    QStringList apps;
    for (const FixStep& step : steps)
        apps.append(step.appName);
    EXPECT_EQ(apps, (QStringList{u"Code"_s, u"Firefox"_s, u"Terminal"_s}));
    EXPECT_EQ(steps[0], (FixStep{lastSeen.addSecs(-30), u"Code"_s, u"main.rs"_s, std::nullopt, first}));

    for (int i = 0; i < 30; ++i)
        add(lastSeen.addSecs(40 + i), u"App"_s, u"window %1"_s.arg(i));
    EXPECT_EQ(db().errors().fixSteps(row(u"E"_s)).size(), 20);

    SeenErrorRecord neverFixed = row(u"E"_s);
    neverFixed.fixFromAt.reset();
    EXPECT_TRUE(db().errors().fixSteps(neverFixed).isEmpty());
}

TEST_F(ErrorMemoryTest, DeleteAndCaptureLookups)
{
    see(u"gone"_s, at(0));
    const std::int64_t id = *row(u"gone"_s).id;
    EXPECT_TRUE(db().errors().deleteSeenError(id));
    EXPECT_FALSE(db().errors().deleteSeenError(id));
    EXPECT_FALSE(db().errors().seenError(u"gone"_s));

    const std::int64_t a = insert(captureAt(at(0), u"a"_s));
    const std::int64_t b = insert(captureAt(at(1), u"b"_s));
    EXPECT_TRUE(db().captures().captures({}).isEmpty());
    QList<std::int64_t> found;
    for (const CaptureRecord& record : db().captures().captures({b, 12345, a}))
        found.append(*record.id);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<std::int64_t>{a, b}));
}

} // namespace
