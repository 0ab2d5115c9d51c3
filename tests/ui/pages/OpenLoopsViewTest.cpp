// The open-loops tab offscreen over a real keyed store: the empty state, the
// three sections and what each row shows, a tick and a search typed into the
// field, and the Linear confirmation with its notices. With
// TAVRIK_WRITE_REFERENCE=1 it also writes its pictures, light and dark, to
// tests/ui/reference/openloops/.
#include "ui/pages/OpenLoopsModel.h"

#include "common/UserFacingError.h"
#include "database/DatabaseFixture.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Tavrik_PagesPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using Kind = CommitmentRecord::Kind;

// What a screen reader says for an item.
QString accessibleName(QQuickItem* item)
{
    for (QObject* child : item->children()) {
        if (QByteArrayView(child->metaObject()->className()) == "QQuickAccessibleAttached")
            return child->property("name").toString();
    }
    return u"<none>"_s;
}

// Times are the fixture's `at`: 2025-03-10 12:00 UTC (a Monday) plus minutes.
class OpenLoopsViewTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_meeting = insertMeeting(u"Acme sync"_s, at(-60));
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
        m_model.reset();
    }

    std::int64_t add(Kind kind, const QString& text, const QString& meetingTitle, int minutes, std::optional<QDateTime> due = std::nullopt,
                     std::optional<QString> owner = std::nullopt, bool done = false)
    {
        CommitmentRecord r;
        r.kind = kind;
        r.text = text;
        r.meetingID = m_meeting;
        r.meetingTitle = meetingTitle;
        r.madeAt = at(minutes);
        r.dueAt = std::move(due);
        r.owner = std::move(owner);
        r.isDone = done;
        db().write([&](Connection& writer) { insertRecord(writer, r); });
        return *r.id;
    }

    void addEverything()
    {
        add(Kind::promise, u"Send the revised pricing deck to Acme's procurement team before their board meeting"_s, u"Acme sync"_s, -30,
            at(-120), u"Ayşe"_s);
        add(Kind::promise, u"Book the venue for the offsite"_s, u"Planning"_s, -20, at(2 * 1440));
        add(Kind::promise, u"Write up the migration notes"_s, u""_s, -10);
        add(Kind::promise, u"Share the recording"_s, u"Acme sync"_s, -40, at(-1440), std::nullopt, true);
        for (int day = 0; day < 4; ++day)
            add(Kind::request, u"Please add SSO"_s, QStringList{u"Acme sync"_s, u"Beta call"_s, u"Gamma demo"_s, u"Delta review"_s}[day],
                -1440 * day - 5);
        add(Kind::request, u"Export reports to CSV"_s, u"Beta call"_s, -1440 - 6);
        add(Kind::request, u"Could you?"_s, u"Beta call"_s, -7);
        add(Kind::decision, u"Ship the new onboarding on Friday"_s, u"Planning"_s, -25);
        add(Kind::decision, u"Keep the free plan"_s, u""_s, -1440 * 2);
    }

    void show(bool linear = true, QSize size = {760, 400})
    {
        OpenLoopsModel::Services s;
        s.database = [this] { return std::shared_ptr<Database>(&db(), [](Database*) {}); };
        s.clock = &m_clock;
        s.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        s.timeZone = QTimeZone("Europe/Istanbul");
        s.background = [](std::function<void()> work) { work(); };
        s.linearConnected = [linear] { return linear; };
        s.send = [this](const QString& title, const QString& text) -> QString {
            m_sent << title + u'\n' + text;
            if (m_refusal)
                throw SentenceError(*m_refusal);
            return u"Created ENG-42 in Linear"_s;
        };
        m_model = std::make_unique<OpenLoopsModel>(std::move(s));
        m_view = test::createView(m_engine, "import Tavrik.Pages\nOpenLoopsView {}",
                                  {{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({24, 24});
        m_view->setWidth(size.width() - 48);
        m_window.show();
        test::settle();
    }

    // The window cut to the view's own height (at least `minimum`).
    void picture(const char* state, int minimum = 0)
    {
        m_window.resize(m_window.width(), std::max(minimum, int(std::ceil(m_view->implicitHeight())) + 48));
        test::settle();
        test::writeReference(m_window, "openloops", state);
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QList<QQuickItem*> all(const char* name) const { return test::findAllVisible(m_window.contentItem(), name); }
    QStringList texts(const char* name) const
    {
        QStringList found;
        for (QQuickItem* item : all(name))
            found << item->property("text").toString();
        return found;
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    ManualClock m_clock{at(0)};
    std::int64_t m_meeting = 0;
    std::optional<QString> m_refusal;
    QStringList m_sent;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<OpenLoopsModel> m_model;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(OpenLoopsViewTest, NothingLoadedShowsTheEmptyStateAndNoModelShowsNothing)
{
    show();
    ASSERT_TRUE(find("openLoopsEmpty"));
    EXPECT_EQ(find("openLoopsEmpty")->property("title").toString(), u"No open loops yet"_s);
    EXPECT_EQ(find("openLoopsSearch")->property("placeholderText").toString(), u"Search promises and decisions…"_s);
    EXPECT_EQ(find("showDone")->property("text").toString(), u"Show done"_s);
    EXPECT_FALSE(find("promisesSection"));
    EXPECT_FALSE(find("requestsSection"));
    EXPECT_FALSE(find("decisionsSection"));
    picture("empty");

    m_view.reset();
    m_view = test::createView(m_engine, "import Tavrik.Pages\nOpenLoopsView {}", {});
    ASSERT_TRUE(m_view);
    m_view->setParentItem(m_window.contentItem());
    test::settle();
    EXPECT_EQ(m_view->implicitHeight(), 0);
    EXPECT_FALSE(find("openLoopsSearch"));
}

TEST_F(OpenLoopsViewTest, SectionsShowBucketsGroupsAndDecisionsAndATickRemovesThePromise)
{
    addEverything();
    show();
    EXPECT_FALSE(find("openLoopsEmpty"));
    EXPECT_EQ(texts("bucketTitle"), (QStringList{u"Past due · 1"_s, u"This week · 1"_s, u"No date · 1"_s}));
    EXPECT_EQ(texts("promiseOwner"), QStringList{u"Ayşe"_s});
    const QList<QQuickItem*> badges = all("promiseDue");
    ASSERT_EQ(badges.size(), 2);
    EXPECT_EQ(badges[0]->property("text").toString(), u"Mon, Mar 10"_s);
    EXPECT_EQ(badges[0]->property("tone").toInt(), 3) << "danger when past due";
    EXPECT_EQ(badges[1]->property("tone").toInt(), 0) << "neutral otherwise";
    EXPECT_EQ(texts("promiseSource").at(2), u"Meeting · Mar 10, 2025"_s);
    EXPECT_EQ(accessibleName(all("promiseDone").at(0)), u"Mark as done"_s);

    EXPECT_EQ(texts("requestText"), (QStringList{u"Please add SSO"_s, u"Export reports to CSV"_s}));
    EXPECT_EQ(texts("requestMeetings").at(0), u"Acme sync (Mar 10, 2025) · Beta call (Mar 9, 2025) · Gamma demo (Mar 8, 2025)"_s);
    EXPECT_EQ(texts("requestCount"), (QStringList{u"4 meetings"_s, u"1 meeting"_s}));
    EXPECT_EQ(all("requestCount").at(0)->property("tone").toInt(), 4) << "accent from three meetings";
    EXPECT_EQ(all("sendToLinear").size(), 2);
    EXPECT_EQ(texts("decisionText"), (QStringList{u"Ship the new onboarding on Friday"_s, u"Keep the free plan"_s}));
    picture("lists");

    // A tick writes, reloads, and the promise leaves while done ones are hidden.
    click(all("promiseDone").at(1));
    EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM commitment WHERE isDone = 1"), 2);
    EXPECT_EQ(texts("bucketTitle"), (QStringList{u"Past due · 1"_s, u"No date · 1"_s}));

    click(find("showDone"));
    EXPECT_EQ(texts("bucketTitle"), (QStringList{u"Past due · 1"_s, u"No date · 1"_s, u"Done · 2"_s}));
    EXPECT_EQ(all("promiseDue").size(), 1) << "a ticked promise shows no due badge";
    EXPECT_EQ(accessibleName(all("promiseDone").at(2)), u"Mark as not done"_s);
    picture("show-done");

    // Typing searches all three lists at each keystroke.
    QQuickItem* field = find("openLoopsSearch");
    field->forceActiveFocus();
    for (const char key : {'c', 's', 'v'})
        QTest::keyClick(&m_window, key);
    test::settle();
    EXPECT_EQ(m_model->query(), u"csv"_s);
    EXPECT_EQ(texts("requestText"), QStringList{u"Export reports to CSV"_s});
    EXPECT_TRUE(find("promisesSection")) << "the header stays with no bucket under it";
    EXPECT_TRUE(all("bucketTitle").isEmpty());
    EXPECT_FALSE(find("decisionsSection"));
}

TEST_F(OpenLoopsViewTest, OnlyDecisionsOrOnlyKeylessRequestsKeepThePromisesHeader)
{
    add(Kind::decision, u"Keep the free plan"_s, u"Planning"_s, -5);
    add(Kind::request, u"Could you?"_s, u"Planning"_s, -5);
    show();
    EXPECT_TRUE(find("promisesSection"));
    EXPECT_TRUE(all("promiseRow").isEmpty());
    EXPECT_FALSE(find("requestsSection")) << "'Could you?' makes no group";
    EXPECT_TRUE(find("decisionsSection"));
}

TEST_F(OpenLoopsViewTest, SendingAsksFirstThenShowsTheOutcome)
{
    addEverything();
    show(true, {760, 520});
    click(all("sendToLinear").at(1));
    ASSERT_TRUE(m_model->sending());
    QQuickItem* title = find("confirmTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), u"Send this request to Linear?"_s);
    picture("confirm", 520);

    click(find("confirmCancel"));
    EXPECT_FALSE(m_model->sending());
    EXPECT_TRUE(m_sent.isEmpty());

    click(all("sendToLinear").at(1));
    click(find("confirmAccept"));
    ASSERT_TRUE(test::waitFor([&] { return find("sentNotice") != nullptr; }));
    EXPECT_EQ(m_sent, QStringList{u"Export reports to CSV\nCustomers asked for this in 1 meeting:\n- Beta call (Mar 9, 2025)"_s});
    EXPECT_EQ(find("sentNotice")->property("title").toString(), u"Created ENG-42 in Linear"_s);
    EXPECT_FALSE(find("notSentNotice"));
    picture("sent");

    m_refusal = u"Linear answered 401: Invalid token"_s;
    click(all("sendToLinear").at(0));
    click(find("confirmAccept"));
    ASSERT_TRUE(test::waitFor([&] { return find("notSentNotice") != nullptr; }));
    EXPECT_EQ(find("notSentNotice")->property("title").toString(), u"Not sent."_s);
    EXPECT_EQ(find("notSentNotice")->property("message").toString(), u"Linear answered 401: Invalid token"_s);
    EXPECT_FALSE(find("sentNotice"));
    picture("not-sent");
}

TEST_F(OpenLoopsViewTest, WithoutLinearNoRowOffersSending)
{
    addEverything();
    show(false);
    EXPECT_EQ(all("requestRow").size(), 2);
    EXPECT_TRUE(all("sendToLinear").isEmpty());
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
