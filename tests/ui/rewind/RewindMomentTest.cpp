// The actions on the moment Rewind shows: forgetting it or the picked
// stretch, pin and note, and opening only a confirmed web page.
#include "ui/rewind/TimelineFixture.h"

namespace tavrik::test {
namespace {

class RewindMomentTest : public TimelineFixture {};

// The note button shows only with a note window behind it.

TEST_F(RewindMomentTest, NotesAreOfferedOnlyWithANoteWindow)
{
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "with a note window" : "without one");
        m_noteWindow = window;
        auto model = makeModel();
        EXPECT_EQ(model->moment()->property("canNote").toBool(), window);
    }
}

TEST_F(RewindMomentTest, ForgetMomentDeletesItsRowAndMovesOn)
{
    auto model = makeModel();
    loaded(*model);
    const std::int64_t last = m_main.last();
    const std::int64_t previous = m_main.at(m_main.size() - 2);
    model->step(-1);
    settle();
    ASSERT_EQ(model->entry()->id, previous);

    model->moment()->forgetMoment();
    settle();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture WHERE id = ?", previous), 0);
    EXPECT_EQ(model->entry()->id, last) << "the next later moment";

    model->moment()->forgetMoment();
    settle();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture WHERE id = ?", last), 0);
    EXPECT_EQ(model->entry()->id, last) << "the last one stays on screen";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture"), m_main.size() + m_side.size() - 2);
}

TEST_F(RewindMomentTest, ForgetSelectionRemovesRowsAndFiles)
{
    auto model = makeModel();
    loaded(*model);
    model->select(start().addSecs(20), 20);
    const DateSpan picked = *model->selection();
    model->search()->setQuery(u"text"_s);
    const auto segmentFiles = [this] { return QDir(segmentsFolder()).entryList(QDir::Files); };
    ASSERT_EQ(segmentFiles().size(), 3) << "the first stretch on each display and the later one";
    const int loads = model->counters().boundsReads;

    model->moment()->forgetSelection();
    EXPECT_FALSE(model->selection()) << "cleared at once";
    EXPECT_TRUE(model->search()->query().isEmpty());
    settle();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture WHERE capturedAt >= ? AND capturedAt <= ?", picked.start, picked.end), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segment"), 1) << "the two segments that overlapped the stretch went whole";
    EXPECT_EQ(segmentFiles().size(), 1) << "and their files with them";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture"), 2) << "the later moments stay";
    EXPECT_EQ(model->counters().boundsReads, loads + 1) << "the timeline was loaded again";
    ASSERT_TRUE(model->range());
    EXPECT_EQ(model->range()->start, m_times.value(m_main.at(m_main.size() - 2)));

    model->moment()->forgetSelection(); // nothing picked
    settle();
    EXPECT_EQ(model->counters().boundsReads, loads + 1);
}

TEST_F(RewindMomentTest, PinAndNoteRoundTrip)
{
    auto model = makeModel();
    loaded(*model);
    const std::int64_t id = m_main.last();
    EXPECT_FALSE(model->moment()->currentPinned());

    m_hold = true;
    model->moment()->togglePin();
    EXPECT_TRUE(model->moment()->currentPinned()) << "before the write";
    model->moment()->togglePin();
    model->moment()->togglePin();
    ASSERT_EQ(m_queue.size(), 3u);
    runQueued(2); // the writes in reverse
    runQueued(1);
    runQueued(0);
    m_hold = false;
    EXPECT_TRUE(model->moment()->currentPinned());
    EXPECT_TRUE(m_database->captures().isPinned(id)) << "the stored flag ends as shown";

    model->moment()->editNote();
    ASSERT_TRUE(m_noteOpened);
    EXPECT_EQ(m_noteOpened->id, id);
    EXPECT_EQ(m_noteOpened->headline, RewindMoment::kAddNote);
    EXPECT_TRUE(m_noteOpened->isNew);
    m_database->captures().setNote(id, u"Ask about the invoice"_s); // what the note window stores
    m_noteOpened->saved(id, u"Ask about the invoice"_s);
    EXPECT_EQ(model->moment()->currentNote(), u"Ask about the invoice"_s);
    model->moment()->editNote();
    EXPECT_EQ(m_noteOpened->headline, RewindMoment::kEditNote);
    EXPECT_FALSE(m_noteOpened->isNew);

    model->step(-1);
    settle();
    EXPECT_FALSE(model->moment()->currentPinned());
    EXPECT_FALSE(model->moment()->currentNote());
    m_noteOpened->saved(id, u"Changed"_s);
    EXPECT_FALSE(model->moment()->currentNote()) << "a save for a moment no longer shown";
    model->step(1);
    settle();
    EXPECT_TRUE(model->moment()->currentPinned()) << "read again on show";
    EXPECT_EQ(model->moment()->currentNote(), u"Ask about the invoice"_s);
}

TEST_F(RewindMomentTest, OpenSourceOpensOnlyTheConfirmedWebPageElseTheApp)
{
    auto model = makeModel();
    loaded(*model);
    const TimelineEntry shown = *model->entry();
    m_apps->running = {shown.bundleID};

    struct Case {
        std::optional<QString> url;
        std::optional<QString> confirmed;
        QString address; // what the view shows; empty: none
        QString opened; // empty: nothing opened
        bool app; // the app is brought forward
    };
    const QString page = u"https://example.com/a?b=1"_s;
    const Case cases[] = {
        {u" example.com/a?b=1 "_s, page, page, page, false},
        {page, std::nullopt, page, {}, false}, // not confirmed yet
        {page, u"https://evil.example/"_s, page, {}, false}, // not what was shown
        {u"http://example.com/"_s, u"http://example.com/"_s, u"http://example.com/"_s, u"http://example.com/"_s, false},
        {u"javascript:alert(1)"_s, u"javascript:alert(1)"_s, {}, {}, true},
        {u"file:///etc/passwd"_s, u"file:///etc/passwd"_s, {}, {}, true},
        {u"ftp://example.com/"_s, u"ftp://example.com/"_s, {}, {}, true},
        {std::nullopt, std::nullopt, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.value_or(u"no address"_s).toStdString());
        m_urls->opened.clear();
        m_apps->activated.clear();
        TimelineEntry entry = shown;
        entry.url = c.url;
        model->show(entry);
        settle();
        EXPECT_EQ(model->moment()->property("sourceAddress").toString(), c.address);
        model->moment()->openSource(c.confirmed.value_or(QString()));
        EXPECT_EQ(m_urls->opened.isEmpty() ? QString() : m_urls->opened.first().toString(QUrl::FullyEncoded), c.opened);
        EXPECT_EQ(m_apps->activated.size(), c.app ? 1 : 0);
    }

    m_apps->running.clear();
    m_apps->installed = {shown.bundleID};
    m_apps->activated.clear();
    model->moment()->openSource(QString());
    EXPECT_TRUE(m_apps->launched.isEmpty()) << "a closed app is not started";
    EXPECT_TRUE(m_apps->activated.isEmpty());

    // Where no app can be brought forward (Wayland) the view offers no "Open app".
    EXPECT_TRUE(model->moment()->property("canOpenApp").toBool());
    m_apps->typesInto = false;
    EXPECT_FALSE(model->moment()->property("canOpenApp").toBool());
}

} // namespace
} // namespace tavrik::test
