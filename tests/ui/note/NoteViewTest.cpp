// The note window's view offscreen over the model and a real keyed store:
// its texts for a new and an existing note, the keys (Return saves and
// closes, Shift+Return breaks the line), the buttons, the field's growth up
// to four lines, and the focus on opening. With TAVRIK_WRITE_REFERENCE=1 it
// also writes its pictures, light and dark, to tests/ui/reference/note/.
#include "ui/note/NoteViewModel.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_NotePlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class NoteViewTest : public ::testing::Test {
protected:
    NoteViewTest()
    {
        EXPECT_TRUE(m_dir.isValid());
        qputenv("TAVRIK_DATA_DIR", m_dir.path().toUtf8());
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        // Store work runs at once; its result lands with the next events.
        m_model = std::make_unique<NoteViewModel>(
            NoteViewModel::Services{[this] { return m_db; }, [](std::function<void()> job) { job(); }, [this] { ++m_closes; }});
    }
    ~NoteViewTest() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    std::int64_t capture(const std::optional<QString>& note)
    {
        CaptureRecord record;
        record.capturedAt = QDateTime::currentDateTimeUtc();
        record.bundleID = u"org.gnome.texteditor"_s;
        record.appName = u"Text Editor"_s;
        record.text = u"screen text "_s + QString::number(++m_texts);
        const std::int64_t id = m_db->captures().insertCapture({record}).front();
        m_db->captures().setNote(id, note);
        return id;
    }

    void show(std::int64_t id, bool isNew, const QString& headline)
    {
        m_model->open(id, u"Text Editor"_s, headline, isNew);
        m_model->setOnSaved([this](std::int64_t, std::optional<QString> note) { m_saved.push_back(note); });
        if (!m_view) {
            m_view =
                test::createView(m_engine, "import Tavrik.Note\nNoteView {}", {{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}});
            ASSERT_TRUE(m_view);
            m_view->setParentItem(m_window.contentItem());
            // As the window manager does: the window takes the view's size.
            m_window.resize(QSizeF(m_view->implicitWidth(), m_view->implicitHeight()).toSize());
            m_window.show();
            m_window.requestActivate();
        }
        test::settle();
        m_window.resize(QSizeF(m_view->implicitWidth(), m_view->implicitHeight()).toSize());
        m_view->setSize(m_window.size());
        test::settle();
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QQuickItem* field() const { return find("noteField"); }
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(&m_window, c.toLatin1());
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&m_window, key, modifiers);
        test::settle();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    std::unique_ptr<NoteViewModel> m_model;
    std::vector<std::optional<QString>> m_saved;
    int m_closes = 0;
    int m_texts = 0;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(NoteViewTest, ANewAndAnExistingNoteReadTheirOwnTexts)
{
    struct Case {
        const char* picture;
        std::optional<QString> stored;
        QString headline;
        QString placeholder;
        QString dismiss;
    };
    const Case cases[] = {
        {"new", std::nullopt, u"Remembered this moment"_s, u"What is this about? (optional)"_s, u"Skip"_s},
        {"edit", u"Ask Dana about the invoice numbers"_s, u"Edit note"_s, u"Note"_s, u"Cancel"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        show(capture(c.stored), !c.stored, c.headline);
        EXPECT_EQ(find("headline")->property("text").toString(), c.headline);
        EXPECT_EQ(find("appName")->property("text").toString(), u"Text Editor"_s);
        EXPECT_EQ(field()->property("placeholderText").toString(), c.placeholder);
        EXPECT_EQ(field()->property("text").toString(), c.stored.value_or(QString()));
        EXPECT_EQ(find("dismissButton")->property("text").toString(), c.dismiss);
        EXPECT_EQ(find("saveButton")->property("text").toString(), u"Save"_s);
        EXPECT_TRUE(field()->hasActiveFocus()) << "the field takes the keys on opening";
        EXPECT_EQ(m_view->width(), 380);
        test::writeReference(m_window, "note", c.picture);
    }
}

TEST_F(NoteViewTest, ReturnSavesAndClosesShiftReturnBreaksTheLine)
{
    const std::int64_t id = capture(std::nullopt);
    show(id, true, u"Add a note"_s);
    type(u"first"_s);
    key(Qt::Key_Return, Qt::ShiftModifier);
    type(u"second "_s);
    test::settle();
    EXPECT_EQ(m_model->text(), u"first\nsecond "_s);
    EXPECT_EQ(m_closes, 0);
    EXPECT_TRUE(m_saved.empty());

    key(Qt::Key_Return);
    EXPECT_EQ(m_closes, 1);
    EXPECT_EQ(m_db->captures().note(id), u"first\nsecond"_s);
    ASSERT_EQ(m_saved.size(), 1u);
    EXPECT_EQ(m_saved[0], u"first\nsecond"_s);
}

TEST_F(NoteViewTest, TheButtonsSaveOrLeaveTheNoteAlone)
{
    const std::int64_t id = capture(u"before"_s);
    show(id, false, u"Edit note"_s);
    type(u" and after"_s);
    test::settle();
    test::pressAndRelease(m_window, *find("dismissButton"));
    test::settle();
    EXPECT_EQ(m_closes, 1);
    EXPECT_EQ(m_db->captures().note(id), u"before"_s) << "Cancel saves nothing";

    show(id, false, u"Edit note"_s);
    EXPECT_EQ(field()->property("text").toString(), u"before"_s) << "the unsaved words are gone";
    type(u"!"_s);
    test::pressAndRelease(m_window, *find("saveButton"));
    test::settle();
    EXPECT_EQ(m_closes, 2);
    EXPECT_EQ(m_db->captures().note(id), u"before!"_s);
}

TEST_F(NoteViewTest, ALongNoteKeepsTheFieldFourLinesHighAndScrolls)
{
    show(capture(u"one"_s), false, u"Edit note"_s);
    const qreal oneLine = find("noteScroller")->height();
    show(capture(u"one\ntwo\nthree\nfour"_s), false, u"Edit note"_s);
    const qreal fourLines = find("noteScroller")->height();
    EXPECT_GT(fourLines, oneLine * 2) << "the field grows";
    show(capture(u"one\ntwo\nthree\nfour\nfive\nsix\nseven\neight"_s), false, u"Edit note"_s);
    EXPECT_EQ(find("noteScroller")->height(), fourLines) << "and stops at four lines";
    EXPECT_GT(field()->height(), fourLines) << "the rest scrolls";
    test::writeReference(m_window, "note", "long");
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
