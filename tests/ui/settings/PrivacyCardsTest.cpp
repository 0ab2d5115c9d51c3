// The privacy, meetings and retention cards of the settings window: the
// rules of the exclusion lists as tables, and each card offscreen over its
// model (a real store where the card reads one). With
// TAVRIK_WRITE_REFERENCE=1 it also writes the cards' pictures, light and
// dark, to tests/ui/reference/settings/<card>/ for review.
#include "ui/settings/ExclusionListModel.h"
#include "ui/settings/PreviewQualityCardModel.h"
#include "ui/settings/RetentionCardModel.h"
#include "ui/settings/SettingSwitchesModel.h"
#include "ui/settings/CardTestSupport.h"

#include "database/CaptureStore.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/SegmentStore.h"
#include "ui/connect/MeetingTranscriptionModel.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QCryptographicHash>
#include <QFile>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QTimeZone kZone("Europe/Berlin");
const QDateTime kNow(QDate(2025, 3, 12), QTime(15, 0), kZone);

// A stored list as AppSettings keeps it.
struct StoredList {
    QStringList values;
    int stores = 0;

    ExclusionListModel::Services services()
    {
        return {[this] { return values; },
                [this](const QStringList& list) {
                    values = list;
                    ++stores;
                }};
    }
};

TEST(ExclusionRulesTest, WebsitesAreStoredAsTheirBareLowerCaseHost)
{
    const struct {
        const char* typed;
        QStringList before;
        QStringList after; // unchanged: refused, and the typed text stays
    } table[] = {
        {"HTTPS://www.Example.com:443/path/page?q=1#top", {}, {u"example.com"_s}},
        {"example.com/a/b", {}, {u"example.com"_s}},
        {"  Mail.EXAMPLE.org \n", {}, {u"mail.example.org"_s}},
        {"www.example.com:8080", {}, {u"example.com"_s}}, // a port without a scheme goes
        {"example.com?q=1", {}, {u"example.com"_s}},
        {"localhost", {}, {u"localhost"_s}}, // no dot needed
        {"Bücher.example", {}, {u"xn--bcher-kva.example"_s}},
        {"www.", {}, {}},
        {"/", {}, {u"/"_s}}, // slashes only: left as typed
        {"EXAMPLE.com", {u"example.com"_s}, {u"example.com"_s}},
        {"https://www.bücher.example/x", {u"bücher.example"_s}, {u"bücher.example"_s}}, // an older Unicode entry is the same site
        {"other.org", {u"example.com"_s}, {u"example.com"_s, u"other.org"_s}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.typed);
        StoredList stored{row.before};
        ExclusionListModel model(ExclusionListModel::Kind::sites, stored.services());
        model.setDraft(QString::fromUtf8(row.typed));
        EXPECT_TRUE(model.canAdd());
        const bool added = model.add();
        EXPECT_EQ(stored.values, row.after);
        EXPECT_EQ(added, row.after != row.before);
        EXPECT_EQ(stored.stores, added ? 1 : 0);
        EXPECT_EQ(model.draft(), added ? QString() : QString::fromUtf8(row.typed));
    }

    // Spaces and tabs alone cannot be added; rows show hosts in Unicode.
    StoredList stored{{u"xn--bcher-kva.example"_s, u"example.com:8080"_s}};
    ExclusionListModel model(ExclusionListModel::Kind::sites, stored.services());
    model.setDraft(u" \t "_s);
    EXPECT_FALSE(model.canAdd());
    EXPECT_EQ(model.rows().value(0).toMap().value(u"title"_s), u"bücher.example"_s);
    EXPECT_EQ(model.rows().value(1).toMap().value(u"title"_s), u"example.com:8080"_s);
}

TEST(ExclusionRulesTest, TitleWordsNeedTwoCharactersAndAreUniqueIgnoringCase)
{
    const QString composed = u"Résumé"_s;
    const QString decomposed = u"Re\u0301sume\u0301"_s;
    const struct {
        QString typed;
        QStringList before;
        bool canAdd;
        QStringList after;
    } table[] = {
        {u"a"_s, {}, false, {}},
        {u"e\u0301"_s, {}, false, {}}, // one character of two code points
        {u"  Project X \t"_s, {}, true, {u"Project X"_s}}, // case kept, ends trimmed
        {u"confidential"_s, {u"Confidential"_s}, true, {u"Confidential"_s}},
        {u"Resume"_s, {composed}, true, {composed, u"Resume"_s}}, // accents count
        {decomposed, {composed}, true, {composed}}, // the same word, written another way
        {u"RÉSUMÉ"_s, {decomposed}, true, {decomposed}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.typed.toStdString());
        StoredList stored{row.before};
        ExclusionListModel model(ExclusionListModel::Kind::titles, stored.services());
        model.setDraft(row.typed);
        EXPECT_EQ(model.canAdd(), row.canAdd);
        EXPECT_EQ(model.add(), row.after != row.before);
        EXPECT_EQ(stored.values, row.after);
        EXPECT_EQ(model.draft().isEmpty(), row.after != row.before);
    }
}

TEST(ExclusionRulesTest, AppsAreAddedInOrderOnceAndRemovedWithEveryCopy)
{
    StoredList stored{{u"org.keepassxc.KeePassXC"_s, u"gone.app"_s, u"org.keepassxc.KeePassXC"_s}};
    ExclusionListModel::Services services = stored.services();
    services.appName = [](const QString& id) { return id == u"org.keepassxc.KeePassXC"_s ? u"KeePassXC"_s : id; };
    services.installedApps = [] {
        return QList<ExclusionListModel::InstalledApp>{
            {u"signal-desktop"_s, u"Signal"_s}, {u"org.gnome.Calculator"_s, u"calculator"_s}, {u"bitwarden"_s, u"Bitwarden"_s}};
    };
    ExclusionListModel model(ExclusionListModel::Kind::apps, std::move(services));
    EXPECT_EQ(model.rows().value(1).toMap().value(u"title"_s), u"gone.app"_s) << "not installed: the id";

    model.remove(u"org.keepassxc.KeePassXC"_s);
    EXPECT_EQ(stored.values, QStringList{u"gone.app"_s});
    model.addApps({u"signal-desktop"_s, u"gone.app"_s, u"bitwarden"_s});
    EXPECT_EQ(stored.values, (QStringList{u"gone.app"_s, u"signal-desktop"_s, u"bitwarden"_s}));
    EXPECT_EQ(stored.stores, 2);

    model.loadInstalledApps();
    const auto names = [](const QVariantList& apps) {
        QStringList names;
        for (const QVariant& app : apps)
            names << app.toMap().value(u"name"_s).toString();
        return names;
    };
    EXPECT_EQ(names(model.installedApps()), (QStringList{u"Bitwarden"_s, u"calculator"_s, u"Signal"_s}));
    EXPECT_EQ(names(model.filteredApps(u"GNOME"_s)), QStringList{u"calculator"_s}); // the id counts too
    EXPECT_EQ(names(model.filteredApps(u" sig "_s)), QStringList{u"Signal"_s});
}

// The default exclusions store a desktop-file id beside the window class of
// the same app; the card lists each app once, by the name the desktop gives.
TEST(ExclusionRulesTest, IdsOfOneAppShowAsOneRowAndGoTogether)
{
    StoredList stored{{u"org.gnome.seahorse.Application"_s, u"seahorse"_s, u"org.kde.kwalletmanager5"_s, u"kwalletmanager5"_s,
                       u"gnome-control-center"_s, u"org.gnome.Settings"_s, u"org.keepassxc.KeePassXC"_s}};
    ExclusionListModel::Services services = stored.services();
    const QHash<QString, QString> installed{{u"gnome-control-center"_s, u"org.gnome.Settings"_s},
                                            {u"org.gnome.Settings"_s, u"org.gnome.Settings"_s},
                                            {u"org.keepassxc.KeePassXC"_s, u"org.keepassxc.KeePassXC"_s}};
    services.installedID = [installed](const QString& id) -> std::optional<QString> {
        return installed.contains(id) ? std::optional(installed.value(id)) : std::nullopt;
    };
    services.appName = [](const QString& id) {
        return id == u"org.gnome.Settings"_s ? u"Settings"_s : id == u"org.keepassxc.KeePassXC"_s ? u"KeePassXC"_s : id;
    };
    ExclusionListModel model(ExclusionListModel::Kind::apps, std::move(services));
    const auto column = [&](const char* key) {
        QStringList values;
        for (const QVariant& row : model.rows())
            values << row.toMap().value(QString::fromLatin1(key)).toString();
        return values;
    };
    EXPECT_EQ(column("title"), (QStringList{u"seahorse"_s, u"kwalletmanager5"_s, u"Settings"_s, u"KeePassXC"_s}));
    EXPECT_EQ(column("icon").value(2), u"org.gnome.Settings"_s) << "the installed entry's icon";

    model.remove(column("value").value(0));
    model.remove(column("value").value(1));
    EXPECT_EQ(stored.values, (QStringList{u"org.kde.kwalletmanager5"_s, u"kwalletmanager5"_s, u"org.keepassxc.KeePassXC"_s}))
        << "each removal takes every id of its app";

    const std::pair<const char*, const char*> same[] = {{"seahorse", "org.gnome.seahorse.Application"}, {"KWalletManager5", "org.kde.kwalletmanager5"}};
    const std::pair<const char*, const char*> different[] = {{"gnome", "org.gnome.Settings"}, {"org.gnome.Calculator", "org.gnome.Calendar"},
                                                             {"seahorse", "seahorse-nautilus"}};
    for (const auto& [a, b] : same)
        EXPECT_TRUE(ExclusionListModel::namesSameApp(QString::fromLatin1(a), QString::fromLatin1(b))) << a << " " << b;
    for (const auto& [a, b] : different)
        EXPECT_FALSE(ExclusionListModel::namesSameApp(QString::fromLatin1(a), QString::fromLatin1(b))) << a << " " << b;
}

TEST(RetentionRulesTest, PerAppRowsGoByIdAndAddReplaces)
{
    QMap<QString, int> map{{u"org.zeta.Alpha"_s, 2}, {u"com.alpha.Zulu"_s, 1}};
    PerAppRetentionCardModel::Services services;
    services.daysByApp = [&] { return map; };
    services.setDaysByApp = [&](const QMap<QString, int>& m) { map = m; };
    services.appName = [](const QString& id) { return id.section(u'.', -1); };
    PerAppRetentionCardModel model(std::move(services));
    const auto rows = [&] {
        QStringList shown;
        for (const QVariant& row : model.rows())
            shown << row.toMap().value(u"title"_s).toString() + u": "_s + row.toMap().value(u"trailing"_s).toString();
        return shown;
    };
    EXPECT_EQ(rows(), (QStringList{u"Zulu: 1 day"_s, u"Alpha: 2 days"_s}));

    EXPECT_EQ(model.chosenTitle(), u"Choose an app"_s);
    model.add(); // nothing chosen
    EXPECT_EQ(map.size(), 2);
    model.choose(u"org.zeta.Alpha"_s);
    model.setDays(3);
    EXPECT_EQ(model.chosenTitle(), u"Alpha"_s);
    model.add();
    EXPECT_EQ(rows(), (QStringList{u"Zulu: 1 day"_s, u"Alpha: 3 days"_s}));
    EXPECT_TRUE(model.chosen().isEmpty());
    EXPECT_EQ(model.days(), 3) << "the count stays for the next one";

    model.remove(u"com.alpha.Zulu"_s);
    EXPECT_EQ(map, (QMap<QString, int>{{u"org.zeta.Alpha"_s, 3}}));
}

class PrivacyCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_engine.addImageProvider(u"appicon"_s, new TileProvider);
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    template <class Services>
    void useStore(Services& s)
    {
        s.database = [this] { return m_open ? m_db : nullptr; };
        s.clock = &m_clock;
        s.calendar = [] { return Calendar{kZone, Qt::Monday}; };
        s.background = [this](std::function<void()> work) { m_pending.append(std::move(work)); };
    }

    void runLoads()
    {
        for (const std::function<void()>& work : std::exchange(m_pending, {}))
            work();
        QCoreApplication::processEvents();
        if (m_window.isVisible())
            m_window.grabWindow();
    }

    void show(const char* document, QObject* model, QSize size)
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view = test::createView(m_engine, document, {{u"model"_s, QVariant::fromValue(model)}});
        ASSERT_TRUE(m_view);
        test::placeCard(m_window, *m_view, size);
        m_window.grabWindow();
    }

    // Everything on screen, popups included.
    QQuickItem* root() const
    {
        return m_window.contentItem()->parentItem() ? m_window.contentItem()->parentItem() : m_window.contentItem();
    }

    QStringList texts(const char* name) const
    {
        QStringList found;
        for (QQuickItem* item : test::findAllVisible(root(), name))
            found << item->property("text").toString();
        return found;
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::clickCentre(m_window, *item);
    }

    // Types `text` into the field, then presses Return unless told not to.
    void type(QQuickItem* field, const QString& text, bool submit = true)
    {
        ASSERT_TRUE(field);
        field->forceActiveFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&m_window, &press);
        }
        if (submit) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(&m_window, &enter);
        }
        QCoreApplication::processEvents();
        m_window.grabWindow();
    }

    QQuickItem* segment(const char* picker, const QString& title)
    {
        for (QQuickItem* item : test::findAllVisible(test::findVisible(root(), picker), ""))
            if (item->property("text").toString() == title && item->inherits("QQuickAbstractButton"))
                return item;
        return nullptr;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    ManualClock m_clock{kNow};
    QList<std::function<void()>> m_pending;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(PrivacyCardsTest, SitesAndWordsCardsAddOnReturnAndRemove)
{
    StoredList sites;
    ExclusionListModel sitesModel(ExclusionListModel::Kind::sites, sites.services());
    show("import Tavrik.Settings\nExcludedSitesCard {}", &sitesModel, {620, 200});
    EXPECT_TRUE(test::findAllVisible(root(), "exclusionRow").isEmpty());
    test::writeReference(m_window, "settings/ExcludedSitesCard", "empty");

    type(test::findVisible(root(), "draftField"), u"https://www.Bücher.example/kasse"_s);
    type(test::findVisible(root(), "draftField"), u"example.com:8080"_s);
    EXPECT_EQ(sites.values, (QStringList{u"xn--bcher-kva.example"_s, u"example.com"_s}));
    EXPECT_EQ(texts("draftField"), QStringList{QString()});
    EXPECT_EQ(texts("exclusionRowTitle"), (QStringList{u"bücher.example"_s, u"example.com"_s}));
    type(test::findVisible(root(), "draftField"), u"www."_s);
    EXPECT_EQ(texts("draftField"), QStringList{u"www."_s}) << "nothing stored, the text stays";
    m_window.resize(620, 300);
    test::writeReference(m_window, "settings/ExcludedSitesCard", "two-sites");

    click(test::findAllVisible(root(), "removeButton").value(0));
    EXPECT_EQ(sites.values, QStringList{u"example.com"_s});
    EXPECT_EQ(texts("exclusionRowTitle"), QStringList{u"example.com"_s});

    StoredList words{{u"Confidential"_s}};
    ExclusionListModel wordsModel(ExclusionListModel::Kind::titles, words.services());
    show("import Tavrik.Settings\nExcludedTitlesCard {}", &wordsModel, {620, 260});
    type(test::findVisible(root(), "draftField"), u"x"_s);
    EXPECT_FALSE(test::findVisible(root(), "addButton")->isEnabled());
    EXPECT_EQ(words.values, QStringList{u"Confidential"_s});
    type(test::findVisible(root(), "draftField"), u"Y"_s, false);
    EXPECT_TRUE(test::findVisible(root(), "addButton")->isEnabled());
    click(test::findVisible(root(), "addButton"));
    EXPECT_EQ(words.values, (QStringList{u"Confidential"_s, u"xY"_s}));
    test::writeReference(m_window, "settings/ExcludedTitlesCard", "two-words");

    // A change made elsewhere shows at once.
    words.values = {u"Payroll"_s};
    wordsModel.refresh();
    m_window.grabWindow();
    EXPECT_EQ(texts("exclusionRowTitle"), QStringList{u"Payroll"_s});
    m_view.reset();
}

TEST_F(PrivacyCardsTest, AppsCardPicksSeveralInstalledAppsAtOnce)
{
    StoredList apps{{u"org.keepassxc.KeePassXC"_s}};
    ExclusionListModel::Services services = apps.services();
    services.appName = [](const QString& id) { return id == u"org.keepassxc.KeePassXC"_s ? u"KeePassXC"_s : id; };
    int reads = 0;
    services.installedApps = [&reads] {
        ++reads;
        return QList<ExclusionListModel::InstalledApp>{{u"signal-desktop"_s, u"Signal"_s},
                                                       {u"org.keepassxc.KeePassXC"_s, u"KeePassXC"_s},
                                                       {u"bitwarden"_s, u"Bitwarden"_s},
                                                       {u"org.gnome.Calculator"_s, u"Calculator"_s}};
    };
    ExclusionListModel model(ExclusionListModel::Kind::apps, services);
    show("import Tavrik.Settings\nExcludedAppsCard {}", &model, {620, 560});
    EXPECT_EQ(texts("exclusionRowTitle"), QStringList{u"KeePassXC"_s});
    EXPECT_FALSE(test::findVisible(root(), "wholeDisplayNote")) << "an X11 session knows where every window is";
    test::writeReference(m_window, "settings/ExcludedAppsCard", "one-app");
    {
        // Wayland shows only the front window: the card says what that leaves stored.
        ExclusionListModel::Services wayland = services;
        wayland.wholeDisplayOnly = true;
        ExclusionListModel waylandModel(ExclusionListModel::Kind::apps, std::move(wayland));
        show("import Tavrik.Settings\nExcludedAppsCard {}", &waylandModel, {620, 560});
        QQuickItem* note = test::findVisible(root(), "wholeDisplayNote");
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->property("text").toString().contains(u"stored with the rest of the screen unless you pause recording"_s));
        test::writeReference(m_window, "settings/ExcludedAppsCard", "wayland");
        show("import Tavrik.Settings\nExcludedAppsCard {}", &model, {620, 560});
    }

    click(test::findVisible(root(), "addAppButton"));
    ASSERT_TRUE(test::waitFor([&] { return test::findAllVisible(root(), "appChoice").size() == 4; }));
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(test::findVisible(root(), "pickerAdd")->isEnabled());
    // By name: Bitwarden, Calculator, KeePassXC, Signal. Ticked Signal, then
    // Bitwarden: added in the list's order.
    click(test::findAllVisible(root(), "appChoice").value(3));
    click(test::findAllVisible(root(), "appChoice").value(0));
    click(test::findAllVisible(root(), "appChoice").value(2)); // KeePassXC, already listed: skipped
    test::writeReference(m_window, "settings/ExcludedAppsCard", "picker");
    type(test::findVisible(root(), "appFilter"), u"calc"_s);
    EXPECT_TRUE(test::waitFor([&] { return test::findAllVisible(root(), "appChoice").size() == 1; }));
    click(test::findVisible(root(), "pickerAdd"));
    EXPECT_TRUE(test::waitFor([&] { return !test::findVisible(root(), "appPicker"); }));
    EXPECT_EQ(apps.values, (QStringList{u"org.keepassxc.KeePassXC"_s, u"bitwarden"_s, u"signal-desktop"_s}));
    EXPECT_EQ(texts("exclusionRowTitle"), (QStringList{u"KeePassXC"_s, u"bitwarden"_s, u"signal-desktop"_s}));
    m_view.reset();
}

TEST_F(PrivacyCardsTest, ClipboardAndMeetingSwitchesWriteTheirSettings)
{
    QMap<QString, bool> values{{u"rememberClipboard"_s, true}};
    for (const QString& name : MeetingsSettingsModel::switchNames())
        values.insert(name, name != u"keepMeetingStart"_s && name != u"ambientAudio"_s);
    const SettingSwitchesModel::Services services{[&](const QString& name) { return values.value(name); },
                                                  [&](const QString& name, bool on) { values[name] = on; }};

    ClipboardSettingsModel clipboard(services);
    show("import Tavrik.Settings\nClipboardCard {}", &clipboard, {620, 160});
    test::writeReference(m_window, "settings/ClipboardCard", "on");
    EXPECT_FALSE(test::findVisible(root(), "clipboardUnavailableNote"));
    click(test::findVisible(root(), "rememberClipboardSwitch"));
    EXPECT_FALSE(values.value(u"rememberClipboard"_s));
    values[u"rememberClipboard"_s] = true; // changed elsewhere
    clipboard.refresh();
    EXPECT_TRUE(test::findVisible(root(), "rememberClipboardSwitch")->property("checked").toBool());
    m_view.reset();
    // A desktop that keeps the clipboard to itself: the card says so.
    {
        ClipboardSettingsModel withheld(services, false);
        show("import Tavrik.Settings\nClipboardCard {}", &withheld, {620, 220});
        EXPECT_EQ(
            texts("clipboardUnavailableNote"),
            QStringList{u"Copied text is not remembered on this desktop: it does not let apps read the clipboard in the background."_s});
        test::writeReference(m_window, "settings/ClipboardCard", "desktop-withholds");
        m_view.reset();
    }

    bool granted = false;
    int refreshes = 0;
    // Where nothing reads the phone's recordings, that switch stays hidden.
    {
        MeetingsSettingsModel withoutPhone(services, {[] { return false; }, [] {}, [] {}}, 15);
        show("import Tavrik.Settings\nMeetingsSettingsCard {}", &withoutPhone, {680, 900});
        EXPECT_EQ(test::findAllVisible(root(), "meetingSwitchRow").size(), 5);
        EXPECT_FALSE(test::findVisible(root(), "importFromPhoneSwitch"));
        test::writeReference(m_window, "settings/MeetingsSettingsCard", "without-phone");
        m_view.reset();
    }
    MeetingsSettingsModel meetings(services, {[&] { return granted; }, [&] { ++refreshes; }, [&] { granted = true; }}, 15, true);
    show("import Tavrik.Settings\nMeetingsSettingsCard {}", &meetings, {680, 900});
    EXPECT_EQ(refreshes, 1) << "read each time the card shows";
    EXPECT_EQ(test::findAllVisible(root(), "meetingSwitchRow").size(), 6);
    for (QQuickItem* row : test::findAllVisible(root(), "meetingSwitchRow"))
        if (row->property("title").toString() == u"Keep the start of meetings"_s) {
            EXPECT_TRUE(row->property("detail").toString().contains(u"holds up to the last 15 minutes of it in memory"_s));
        }
    EXPECT_EQ(texts("microphoneBadge"), QStringList{u"Not found"_s});
    test::writeReference(m_window, "settings/MeetingsSettingsCard", "microphone-not-granted");

    click(test::findVisible(root(), "ambientAudioSwitch"));
    click(test::findVisible(root(), "importFromPhoneSwitch"));
    EXPECT_TRUE(values.value(u"ambientAudio"_s));
    EXPECT_FALSE(values.value(u"importFromPhone"_s));
    click(test::findVisible(root(), "grantButton"));
    EXPECT_EQ(texts("microphoneBadge"), QStringList{u"Ready"_s});
    EXPECT_FALSE(test::findVisible(root(), "grantButton"));
    test::writeReference(m_window, "settings/MeetingsSettingsCard", "granted");
    m_view.reset();
}

// A switch is on only while what it names can run: audio memory without a
// transcription model and the phone's recordings without a Downloads folder
// to watch read off, cannot be pressed and say why; a missing microphone is
// a missing service, named with what to do, never a permission to grant.
TEST_F(PrivacyCardsTest, MeetingSwitchesThatCannotTakeEffectSayWhyAndAMissingMicrophoneSaysWhatIsMissing)
{
    QMap<QString, bool> values;
    for (const QString& name : MeetingsSettingsModel::switchNames())
        values.insert(name, true);
    QMap<QString, QString> problems{{u"ambientAudio"_s, u"Audio memory needs the Meeting transcription model."_s},
                                    {u"importFromPhone"_s, u"There is no Downloads folder (/home/a/Downloads) to watch."_s}};
    SettingSwitchesModel::Services services{[&](const QString& name) { return values.value(name); },
                                            [&](const QString& name, bool on) { values[name] = on; }};
    services.problem = [&](const QString& name) { return problems.value(name); };
    bool granted = false;
    bool serverMissing = true;
    MeetingsSettingsModel meetings(services, {[&] { return granted; }, [] {}, [] {}, [&] { return serverMissing; }}, 15, true);
    show("import Tavrik.Settings\nMeetingsSettingsCard {}", &meetings, {680, 1100});

    for (const char* name : {"ambientAudio", "importFromPhone"}) {
        SCOPED_TRACE(name);
        QQuickItem* toggle = test::findVisible(root(), (std::string(name) + "Switch").c_str());
        ASSERT_TRUE(toggle);
        EXPECT_FALSE(toggle->property("checked").toBool()) << "switched on, but it cannot run";
        EXPECT_FALSE(toggle->isEnabled());
        EXPECT_EQ(texts((std::string(name) + "Problem").c_str()), QStringList{problems.value(QString::fromLatin1(name))});
        meetings.setValue(QString::fromLatin1(name), false);
        EXPECT_TRUE(values.value(QString::fromLatin1(name))) << "the setting is kept for when it can run";
    }
    EXPECT_TRUE(test::findVisible(root(), "keepMeetingAudioSwitch")->property("checked").toBool());
    EXPECT_FALSE(test::findVisible(root(), "keepMeetingAudioProblem"));

    EXPECT_EQ(texts("microphoneBadge"), QStringList{u"No sound server"_s});
    EXPECT_EQ(texts("microphoneNote"),
              QStringList{u"No sound server is running, so Tavrik cannot hear a microphone. Start your desktop's sound server "
                          "(PipeWire or PulseAudio), or sign in to a session that runs one. Then press Check again."_s});
    EXPECT_EQ(test::findVisible(root(), "grantButton")->property("text").toString(), u"Check again"_s);
    test::writeReference(m_window, "settings/MeetingsSettingsCard", "cannot-run");
    // A sound server came, but it has no input.
    serverMissing = false;
    click(test::findVisible(root(), "grantButton"));
    EXPECT_EQ(texts("microphoneBadge"), QStringList{u"No microphone"_s});
    EXPECT_TRUE(texts("microphoneNote").value(0).startsWith(u"The sound server has no microphone. Connect one"_s));

    // The model came in and a microphone answers: both run again.
    problems.remove(u"ambientAudio"_s);
    granted = true;
    meetings.refreshPermissions();
    test::settle();
    EXPECT_TRUE(test::findVisible(root(), "ambientAudioSwitch")->property("checked").toBool());
    EXPECT_FALSE(test::findVisible(root(), "ambientAudioProblem"));
    EXPECT_FALSE(test::findVisible(root(), "microphoneNote"));
    m_view.reset();
}

// The meetings card holds the transcription model's row, over the same store
// as the Models page, and names the page where the answer model is chosen.
TEST_F(PrivacyCardsTest, MeetingsCardOffersTheTranscriptionModelAndNamesTheModelsPage)
{
    const QByteArray bytes(4096, 'w');
    ModelPackage speech;
    speech.id = u"speech-model"_s;
    speech.kind = ModelPackage::Kind::speech;
    speech.title = u"Meeting transcription"_s;
    speech.fileName = u"speech.bin"_s;
    speech.bytes = bytes.size();
    speech.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    ModelStore::Options options;
    options.catalogue = {speech};
    ModelStore store(std::move(options));
    store.prepare(m_dir.filePath(u"models"_s));
    const QString picked = m_dir.filePath(u"picked.bin"_s);
    {
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ModelPackageRowModel::Services rows;
    rows.store = &store;
    rows.chooseFile = [&picked](const QString&) { return std::optional<QString>(picked); };

    const SettingSwitchesModel::Services services{[](const QString&) { return false; }, [](const QString&, bool) {}};
    MeetingsSettingsModel meetings(services, {[] { return true; }, [] {}, [] {}}, 15);
    meetings.setTranscription(new MeetingTranscriptionModel(store.catalogue(), rows));
    show("import Tavrik.Settings\nMeetingsSettingsCard {}", &meetings, {680, 1100});
    EXPECT_EQ(texts("answerModelNote"), QStringList{u"Summaries and questions use the model chosen in Settings \u2192 Models."_s});
    ASSERT_TRUE(test::findVisible(root(), "transcriptionRows"));
    EXPECT_EQ(texts("transcriptionNote"), QStringList{MeetingTranscriptionModel::kMissingNote});
    ASSERT_TRUE(test::findVisible(root(), "downloadButton"));
    test::writeReference(m_window, "settings/MeetingsSettingsCard", "transcription-missing");

    click(test::findVisible(root(), "importButton"));
    ASSERT_TRUE(test::waitFor([&] { return store.status(speech).state == ModelStore::Status::State::installed; }));
    m_window.grabWindow();
    EXPECT_TRUE(test::findVisible(root(), "installedBadge"));
    EXPECT_EQ(texts("transcriptionNote"), QStringList{MeetingTranscriptionModel::kInstalledNote});
    m_view.reset();

    // Without the rows' services the card shows no row.
    MeetingsSettingsModel bare(services, {[] { return true; }, [] {}, [] {}}, 15);
    show("import Tavrik.Settings\nMeetingsSettingsCard {}", &bare, {680, 900});
    EXPECT_FALSE(test::findVisible(root(), "transcriptionRows"));
    EXPECT_EQ(texts("answerModelNote").size(), 1);
    m_view.reset();
}

TEST_F(PrivacyCardsTest, PreviewEstimatesFollowTheChoiceAndTheLocale)
{
    QString quality = u"standard"_s;
    PreviewQualityCardModel::Services services;
    useStore(services);
    services.quality = [&] { return quality; };
    services.setQuality = [&](const QString& q) { quality = q; };
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    services.locale = [&] { return locale; };

    // Under ten minutes of finished pictures: no estimate.
    const std::int64_t short_ = m_db->segments().insertSegment(kNow.addSecs(-7200), 10, 10, 0);
    m_db->segments().finishSegment(short_, kNow.addSecs(-7200 + 599), 10, 1000);
    PreviewQualityCardModel waiting(services);
    show("import Tavrik.Settings\nPreviewQualityCard {}", &waiting, {620, 260});
    runLoads();
    EXPECT_EQ(texts("qualityEstimate"), (QStringList{u"–"_s, u"–"_s}));
    EXPECT_EQ(texts("rateNote"), QStringList{u"Estimates appear after Tavrik has watched for about ten minutes."_s});
    test::writeReference(m_window, "settings/PreviewQualityCard", "waiting");

    // Three hours a day at a gigabyte a day.
    m_db->write([](Connection& writer) { writer.execute("DELETE FROM segment"); });
    const std::int64_t day = m_db->segments().insertSegment(kNow.addSecs(-4 * 3600), 10, 10, 0);
    m_db->segments().finishSegment(day, kNow.addSecs(-3600), 10, 1'000'000'000);
    PreviewQualityCardModel model(services);
    show("import Tavrik.Settings\nPreviewQualityCard {}", &model, {620, 260});
    runLoads();
    EXPECT_EQ(texts("qualityEstimate"), (QStringList{u"≈ 1 GB / day"_s, u"≈ 1.7 GB / day"_s}));
    EXPECT_EQ(texts("rateNote"), QStringList{u"Estimates use your last 7 days: 3h 00m of watching per day."_s});
    test::writeReference(m_window, "settings/PreviewQualityCard", "standard");

    click(test::findAllVisible(root(), "qualityOption").value(1));
    EXPECT_EQ(quality, u"high"_s);
    EXPECT_TRUE(m_pending.isEmpty()) << "the same rate, not read again";
    EXPECT_EQ(texts("qualityEstimate"), (QStringList{u"≈ 588.2 MB / day"_s, u"≈ 1 GB / day"_s}));

    locale = QLocale(QLocale::German, QLocale::Germany);
    model.load();
    runLoads();
    EXPECT_EQ(texts("qualityEstimate"), (QStringList{u"≈ 588,2 MB / day"_s, u"≈ 1 GB / day"_s}));
    EXPECT_EQ(texts("rateNote"), QStringList{u"Estimates use your last 7 days: 3h 00m of watching per day."_s});

    // No store: still a choice.
    m_open = false;
    PreviewQualityCardModel closed(services);
    show("import Tavrik.Settings\nPreviewQualityCard {}", &closed, {620, 260});
    EXPECT_TRUE(m_pending.isEmpty());
    click(test::findAllVisible(root(), "qualityOption").value(0));
    EXPECT_EQ(quality, u"standard"_s);
    m_view.reset();
}

TEST_F(PrivacyCardsTest, RetentionCardsStoreWindowsAndOfferTheSeenApps)
{
    int days = 30;
    RetentionCardModel general({[&] { return days; }, [&](int d) { days = d; }});
    show("import Tavrik.Settings\nRetentionCard {}", &general, {620, 140});
    test::writeReference(m_window, "settings/RetentionCard", "thirty-days");
    click(segment("retentionPicker", u"7 days"_s));
    EXPECT_EQ(days, 7);

    for (const auto& [id, name, secondsAgo] : {std::tuple{"org.zeta.Alpha", "Alpha Mail", 600}, std::tuple{"com.alpha.Zulu", "Zulu", 60}}) {
        CaptureRecord record;
        record.capturedAt = kNow.addSecs(-secondsAgo);
        record.bundleID = QString::fromLatin1(id);
        record.appName = QString::fromLatin1(name);
        record.text = u"text"_s;
        m_db->captures().insertCapture({record});
    }
    QMap<QString, int> map{{u"org.zeta.Alpha"_s, 1}};
    PerAppRetentionCardModel::Services services;
    useStore(services);
    services.daysByApp = [&] { return map; };
    services.setDaysByApp = [&](const QMap<QString, int>& m) { map = m; };
    services.appName = [](const QString& id) { return id.section(u'.', -1); };
    PerAppRetentionCardModel model(services);
    show("import Tavrik.Settings\nPerAppRetentionCard {}", &model, {620, 260});
    EXPECT_FALSE(test::findVisible(root(), "addButton")->isEnabled());
    ASSERT_EQ(m_pending.size(), 1);
    runLoads();
    ASSERT_EQ(model.apps().size(), 2);
    EXPECT_EQ(model.apps().value(0).toMap().value(u"name"_s), u"Zulu"_s) << "newest first, as recorded";
    EXPECT_EQ(texts("exclusionRowTrailing"), QStringList{u"1 day"_s});
    test::writeReference(m_window, "settings/PerAppRetentionCard", "one-app");

    model.choose(u"com.alpha.Zulu"_s);
    m_window.grabWindow();
    EXPECT_EQ(texts("appMenu"), QStringList{u"Zulu"_s});
    click(segment("daysPicker", u"3 days"_s));
    click(test::findVisible(root(), "addButton"));
    EXPECT_EQ(map, (QMap<QString, int>{{u"com.alpha.Zulu"_s, 3}, {u"org.zeta.Alpha"_s, 1}}));
    EXPECT_EQ(texts("exclusionRowTitle"), (QStringList{u"Zulu"_s, u"Alpha"_s}));
    EXPECT_EQ(texts("appMenu"), QStringList{u"Choose an app"_s});
    test::writeReference(m_window, "settings/PerAppRetentionCard", "two-apps");

    // Without a store: nothing to add, but rows still go.
    m_open = false;
    PerAppRetentionCardModel closed(services);
    show("import Tavrik.Settings\nPerAppRetentionCard {}", &closed, {620, 260});
    EXPECT_TRUE(m_pending.isEmpty());
    EXPECT_TRUE(closed.apps().isEmpty());
    click(test::findAllVisible(root(), "removeButton").value(0));
    EXPECT_EQ(map, (QMap<QString, int>{{u"org.zeta.Alpha"_s, 1}}));
    m_view.reset();
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
