#include "app/ScreenTour.h"

#include "app/AppState.h"
#include "app/NoteServices.h"
#include "app/RecorderServices.h"
#include "app/StatusItemController.h"
#include "app/WindowManager.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/RecordingStore.h"
#include "database/RecordingRecord.h"
#include "recorder/ScreenRecorder.h"
#include "ui/design/DesignSystem.h"
#include "ui/home/HomeSection.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/recorder/RecorderPanels.h"
#include "ui/search/SearchViewModel.h"
#include "ui/settings/SettingsTab.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QMutex>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>

namespace tavrik {

namespace {

// A view is taken once it has drawn nothing new for this long, or after
// kBusyLimit when it keeps drawing (a spinner, a live figure).
constexpr int kQuietMs = 400;
constexpr int kBusyLimitMs = 4000;
// A window that is not on screen by then did not open.
constexpr int kOpenLimitMs = 10000;
// Room kept around a card in its picture, in pixels.
constexpr double kCardMargin = 24;

QMutex g_mutex;
ScreenTour* g_tour = nullptr; // under g_mutex
QtMessageHandler g_previous = nullptr;

bool hasProperties(const QObject& object, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (object.metaObject()->indexOfProperty(name) < 0)
            return false;
    }
    return true;
}

// The first view model, held in a property of `item` or of an item under it,
// that has every one of `names`: how the tour finds a page's state without
// knowing the page.
QObject* findModel(QQuickItem* item, std::initializer_list<const char*> names)
{
    if (!item)
        return nullptr;
    if (hasProperties(*item, names))
        return item;
    const QMetaObject* meta = item->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!(property.metaType().flags() & QMetaType::PointerToQObject))
            continue;
        QObject* value = property.read(item).value<QObject*>();
        if (value && hasProperties(*value, names))
            return value;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QObject* found = findModel(child, names))
            return found;
    }
    return nullptr;
}

// The item named `name` at or under `item`: QML parents views by item, not
// always by object, so findChild does not see them all.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// "BackupCard" of a QML type's "BackupCard_QMLTYPE_12", or of "tavrik::BackupCard".
QString typeName(const QObject& object)
{
    QString name = QString::fromLatin1(object.metaObject()->className());
    name = name.left(name.indexOf(QLatin1String("_QML")));
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

} // namespace

ScreenTour::ScreenTour(AppState& state, QString folder, std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_folder(std::move(folder))
    , m_quit(std::move(quit))
{
    const QMutexLocker lock(&g_mutex);
    g_tour = this;
    g_previous = qInstallMessageHandler(&ScreenTour::handleMessage);
}

ScreenTour::~ScreenTour()
{
    const QMutexLocker lock(&g_mutex);
    qInstallMessageHandler(g_previous);
    g_tour = nullptr;
}

bool ScreenTour::isQmlWarning(QtMsgType type, const char* category, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    const QLatin1StringView name(category ? category : "");
    if (name == QLatin1String("qml") || name == QLatin1String("js") || name.startsWith(QLatin1String("qt.qml")))
        return true;
    // The engine's own objects report without a category: "QQmlComponent: …".
    static const QRegularExpression qmlLine(QStringLiteral(R"(\.qml:\d+|^QQml\w*:)"));
    return message.contains(qmlLine) || message.contains(QLatin1String("Binding loop detected"));
}

void ScreenTour::handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    {
        const QMutexLocker lock(&g_mutex);
        previous = g_previous;
        if (g_tour && isQmlWarning(type, context.category, message))
            g_tour->m_failures << QStringLiteral("%1: QML warning: %2").arg(g_tour->m_current, message);
    }
    if (previous)
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void ScreenTour::start()
{
    // Light first, whatever the desktop prefers; then the same in dark.
    DS::instance()->setDarkOverride(false);
    planPass();
    next();
}

int ScreenTour::exitCode() const
{
    const QMutexLocker lock(&g_mutex);
    return m_failures.isEmpty() && m_saved > 0 ? 0 : 1;
}

void ScreenTour::planPass()
{
    WindowManager& windows = m_state.windows();
    // Onboarding, one picture a step from the welcome to the last.
    const auto onboarding = [&windows]() -> std::pair<QQuickWindow*, QObject*> {
        QQuickWindow* window = windows.window(WindowManager::Kind::onboarding);
        QObject* model = window ? findModel(window->contentItem(), {"stepNumber", "stepCount", "flow"}) : nullptr;
        return {window, model};
    };
    const QMetaEnum steps = QMetaEnum::fromType<OnboardingFlow::Step>();
    for (int step = 0; step < steps.keyCount(); ++step) {
        const QString name = QStringLiteral("onboarding-%1-%2").arg(step).arg(QString::fromLatin1(steps.key(step)).toLower());
        m_shots.push_back({name, [&windows, onboarding, step]() -> QQuickWindow* {
                               if (step == 0)
                                   windows.open(WindowManager::Kind::onboarding);
                               const auto [window, model] = onboarding();
                               auto* flow = model ? qobject_cast<OnboardingFlow*>(model->property("flow").value<QObject*>()) : nullptr;
                               if (!flow)
                                   return nullptr;
                               // The window is kept: the second pass finds it on the last step.
                               flow->go(OnboardingFlow::Step(step));
                               return model->property("stepNumber").toInt() == step ? window : nullptr;
                           }});
    }
    m_shots.back().done = [&windows] { windows.close(WindowManager::Kind::onboarding); };
    planHome();
    planWindows();
    planSettings();
    planBackupSheet();
}

void ScreenTour::planHome()
{
    WindowManager& windows = m_state.windows();
    const auto home = [&windows](HomeSection section) {
        return [&windows, section] {
            windows.showHome(section);
            return windows.window(WindowManager::Kind::home);
        };
    };
    for (const HomeSection section : allHomeSections()) {
        Shot shot{QStringLiteral("home-") + rawValue(section), home(section)};
        if (section == HomeSection::life) {
            // Each of Life's tabs, from the page's own list.
            shot.done = [this, &windows] {
                QPointer<QObject> life = findModel(windows.window(WindowManager::Kind::home)->contentItem(), {"tab", "tabs"});
                if (!life) {
                    fail(QStringLiteral("its tabs were not found"));
                    return;
                }
                const QString first = life->property("tab").toString();
                std::deque<Shot> more;
                for (const QVariant& tab : life->property("tabs").toList()) {
                    const QString name = tab.toMap().value(QStringLiteral("name")).toString();
                    if (name == first)
                        continue;
                    more.push_back({QStringLiteral("home-life-") + name, [life, name, &windows] {
                                        if (!life)
                                            return static_cast<QQuickWindow*>(nullptr);
                                        life->setProperty("tab", name);
                                        return windows.window(WindowManager::Kind::home);
                                    }});
                }
                if (!more.empty())
                    more.back().done = [life, first] {
                        if (life)
                            life->setProperty("tab", first);
                    };
                m_shots.insert(m_shots.begin(), more.begin(), more.end());
            };
        }
        m_shots.push_back(std::move(shot));
    }
    // One meeting's own page.
    m_shots.push_back({QStringLiteral("home-meetings-meeting"), [this, &windows]() -> QQuickWindow* {
                           const std::shared_ptr<Database> database = m_state.database();
                           if (!database)
                               return nullptr;
                           for (const MeetingRecord& meeting : database->meetings().meetings(10)) {
                               if (!meeting.isAmbient() && meeting.id) {
                                   m_state.openMeeting(*meeting.id);
                                   return windows.window(WindowManager::Kind::home);
                               }
                           }
                           return nullptr;
                       },
                       [&windows] { windows.close(WindowManager::Kind::home); }});
}

void ScreenTour::planWindows()
{
    WindowManager& windows = m_state.windows();
    const auto open = [&windows](WindowManager::Kind kind) {
        return [&windows, kind] {
            windows.open(kind);
            return windows.window(kind);
        };
    };
    m_shots.push_back({QStringLiteral("search"), open(WindowManager::Kind::search)});
    m_shots.push_back({QStringLiteral("search-results"),
                       [this, &windows] {
                           m_state.searchModel().setQuery(QStringLiteral("budget"));
                           return windows.window(WindowManager::Kind::search);
                       },
                       [this, &windows] {
                           m_state.searchModel().setQuery(QString());
                           windows.close(WindowManager::Kind::search);
                       }});
    m_shots.push_back({QStringLiteral("note"),
                       [this, &windows]() -> QQuickWindow* {
                           const std::shared_ptr<Database> database = m_state.database();
                           const std::optional<CaptureRecord> moment = database ? database->captures().capture(1) : std::nullopt;
                           if (!moment)
                               return nullptr;
                           NoteServices::show(windows, 1, moment->appName, moment->windowTitle, false, {});
                           return windows.window(WindowManager::Kind::note);
                       },
                       [&windows] { windows.close(WindowManager::Kind::note); }});
    m_shots.push_back({QStringLiteral("licenses"), open(WindowManager::Kind::licenses),
                       [&windows] { windows.close(WindowManager::Kind::licenses); }});
    RecorderServices& recorder = m_state.screenRecorder();
    m_shots.push_back({QStringLiteral("recorder-bar"),
                       [&recorder] {
                           // As the shortcut opens it, so the bar asks the sound
                           // server first and shows what it answered.
                           QEventLoop answered;
                           QTimer::singleShot(3000, &answered, &QEventLoop::quit);
                           QObject::connect(&recorder.recorder(), &ScreenRecorder::soundChanged, &answered, &QEventLoop::quit);
                           recorder.toggle();
                           answered.exec();
                           return recorder.panels().bar();
                       },
                       [&recorder] {
                           recorder.recorder().cancel();
                           recorder.panels().hideBar();
                       }});
    m_shots.push_back({QStringLiteral("recording"),
                       [this, &recorder]() -> QQuickWindow* {
                           const std::shared_ptr<Database> database = m_state.database();
                           const QList<RecordingRecord> recordings = database ? database->recordings().recordings() : QList<RecordingRecord>();
                           if (recordings.isEmpty() || !recorder.open(recordings.first()))
                               return nullptr;
                           return recorder.panels().result();
                       },
                       [&recorder] {
                           if (QQuickWindow* result = recorder.panels().result())
                               result->hide();
                       }});
    // The tray's panel opens from its icon only; a desktop without a tray
    // has neither.
    if (StatusItemController* status = m_state.statusItem(); status && status->trayIcon()) {
        m_shots.push_back({QStringLiteral("tray-panel"),
                           [status] {
                               if (!status->isShown())
                                   status->togglePopover();
                               return status->popover();
                           },
                           [status] { status->closePopover(); }});
    } else if (!m_dark) {
        std::printf("screens: no tray on this desktop, so no picture of the tray panel\n");
    }
}

void ScreenTour::planSettings()
{
    WindowManager& windows = m_state.windows();
    for (const SettingsTab tab : allSettingsTabs()) {
        const QString page = QStringLiteral("settings-") + rawValue(tab);
        m_shots.push_back({page,
                           [&windows, tab]() -> QQuickWindow* {
                               windows.open(WindowManager::Kind::settings);
                               QQuickWindow* window = windows.window(WindowManager::Kind::settings);
                               QObject* view = window ? findModel(window->contentItem(), {"tab", "pageTitle", "pageHasCards"}) : nullptr;
                               if (!view)
                                   return nullptr;
                               view->setProperty("tab", rawValue(tab));
                               return view->property("tab").toString() == rawValue(tab) ? window : nullptr;
                           },
                           [this, &windows, page, last = tab == allSettingsTabs().last()] {
                               std::function<void()> close;
                               if (last)
                                   close = [&windows] { windows.close(WindowManager::Kind::settings); };
                               planCards(windows.window(WindowManager::Kind::settings), page, std::move(close));
                           }});
    }
}

void ScreenTour::planBackupSheet()
{
    // The passphrase sheet comes after the file dialog: the dialog is
    // answered as a person would, with a file in the tour's own folder.
    WindowManager& windows = m_state.windows();
    m_shots.push_back({QStringLiteral("settings-storage-backup-passphrase"),
                       [this, &windows]() -> QQuickWindow* {
                           windows.open(WindowManager::Kind::settings);
                           QQuickWindow* window = windows.window(WindowManager::Kind::settings);
                           QObject* view = window ? findModel(window->contentItem(), {"tab", "pageTitle", "pageHasCards"}) : nullptr;
                           if (!view)
                               return nullptr;
                           view->setProperty("tab", rawValue(SettingsTab::storage));
                           QObject* backup = findModel(window->contentItem(), {"passphrase", "confirmPassphrase", "canConfirm"});
                           if (!backup)
                               return nullptr;
                           const QString file = QDir(m_folder).filePath(QStringLiteral("backup.tavrikbackup"));
                           auto* answer = new QTimer(this);
                           answer->setInterval(100);
                           connect(answer, &QTimer::timeout, this, [answer, file, tries = 0]() mutable {
                               if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                                   dialog->selectFile(file);
                                   QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
                               } else if (++tries < kOpenLimitMs / 100) {
                                   return;
                               }
                               answer->deleteLater();
                               answer->stop();
                           });
                           answer->start();
                           QMetaObject::invokeMethod(backup, "chooseBackupFile");
                           return window;
                       },
                       [&windows, this] {
                           QQuickWindow* window = windows.window(WindowManager::Kind::settings);
                           if (QObject* backup = window ? findModel(window->contentItem(), {"passphrase", "confirmPassphrase", "canConfirm"}) : nullptr)
                               QMetaObject::invokeMethod(backup, "cancelSheet");
                           windows.close(WindowManager::Kind::settings);
                       }});
}

void ScreenTour::planCards(QQuickWindow* window, const QString& page, std::function<void()> afterLast)
{
    if (!afterLast)
        afterLast = [] {};
    QQuickItem* area = findItem(window->contentItem(), QStringLiteral("settingsPageArea"));
    QQuickItem* column = findItem(window->contentItem(), QStringLiteral("settingsCards"));
    if (!area || !column) {
        fail(QStringLiteral("its page area was not found"));
        afterLast();
        return;
    }
    const QObject* view = findModel(window->contentItem(), {"tab", "pageTitle", "pageHasCards"});
    QList<QPointer<QQuickItem>> cards;
    for (QQuickItem* card : column->childItems()) {
        if (card->isVisible())
            cards << card;
    }
    if (cards.isEmpty() && view && view->property("pageHasCards").toBool()) {
        fail(QStringLiteral("its cards did not open"));
        afterLast();
        return;
    }
    std::deque<Shot> more;
    int number = 0;
    for (const QPointer<QQuickItem>& card : std::as_const(cards)) {
        ++number;
        const QString name = QStringLiteral("%1-%2-%3").arg(page).arg(number, 2, 10, QLatin1Char('0')).arg(typeName(*card));
        // Scrolled so the card's top is just under the window's top, as far
        // as the page goes; the picture keeps the card and a margin around
        // it, so cards that share a screen still get pictures of their own.
        Shot shot{name, [card, area, window]() -> QQuickWindow* {
                      if (!card)
                          return nullptr;
                      const double top = card->mapToItem(area->property("contentItem").value<QQuickItem*>(), QPointF()).y() - kCardMargin;
                      const double bottom = std::max(0.0, area->property("contentHeight").toDouble() - area->height());
                      area->setProperty("contentY", std::clamp(top, 0.0, bottom));
                      return window;
                  }};
        shot.area = [card, area]() -> QRectF {
            if (!card)
                return {};
            const QRectF shown = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            const QRectF visible = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
            return shown.adjusted(-kCardMargin, -kCardMargin, kCardMargin, kCardMargin) & visible;
        };
        shot.card = true;
        more.push_back(std::move(shot));
    }
    if (more.empty())
        afterLast();
    else
        more.back().done = std::move(afterLast);
    m_shots.insert(m_shots.begin(), more.begin(), more.end());
}

void ScreenTour::next()
{
    if (m_shots.empty()) {
        if (!m_dark) {
            m_dark = true;
            m_cardPictures.clear();
            DS::instance()->setDarkOverride(true);
            planPass();
        } else {
            finish();
            return;
        }
    }
    Shot shot = std::move(m_shots.front());
    m_shots.pop_front();
    {
        const QMutexLocker lock(&g_mutex);
        m_current = shot.name;
    }
    QQuickWindow* window = shot.show();
    if (!window) {
        fail(QStringLiteral("did not open"));
        QTimer::singleShot(0, this, &ScreenTour::next);
        return;
    }
    QPointer<QQuickWindow> shown = window;
    whenPainted(window, [this, shown, shot = std::move(shot)](bool painted) {
        if (!shown || !painted)
            fail(QStringLiteral("did not open"));
        else
            save(shown, shot);
        if (shot.done)
            shot.done();
        next();
    });
}

void ScreenTour::whenPainted(QQuickWindow* window, std::function<void(bool)> then)
{
    // Everything of one wait hangs off `wait`, so its end drops it all.
    auto* wait = new QObject(this);
    auto* quiet = new QTimer(wait);
    quiet->setSingleShot(true);
    quiet->setInterval(kQuietMs);
    auto* limit = new QTimer(wait);
    limit->setSingleShot(true);
    auto painted = std::make_shared<bool>(false);
    auto ended = std::make_shared<bool>(false);
    auto end = [wait, ended, then = std::make_shared<std::function<void(bool)>>(std::move(then))](bool ok) {
        // A frame or timer already queued must not end it twice.
        if (std::exchange(*ended, true))
            return;
        wait->deleteLater();
        (*then)(ok);
    };
    connect(window, &QQuickWindow::frameSwapped, wait, [painted, quiet, limit] {
        if (!*painted)
            limit->start(kBusyLimitMs);
        *painted = true;
        quiet->start();
    });
    connect(quiet, &QTimer::timeout, wait, [end] { end(true); });
    connect(limit, &QTimer::timeout, wait, [end, painted] { end(*painted); });
    limit->start(kOpenLimitMs);
    window->update();
}

QByteArray ScreenTour::pictureDigest(const QImage& picture)
{
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const int size[] = {pixels.width(), pixels.height()};
    digest.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof size));
    // Row by row: the padding at a row's end is not part of the picture.
    for (int y = 0; y < pixels.height(); ++y)
        digest.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), qsizetype(pixels.width()) * 4));
    return digest.result();
}

void ScreenTour::save(QQuickWindow* window, const Shot& shot)
{
    const QString folder = QDir(m_folder).filePath(m_dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QImage picture = window->grabWindow();
    if (shot.area && !picture.isNull()) {
        // Scene units to the picture's pixels.
        const qreal scale = picture.devicePixelRatio();
        const QRectF area = shot.area();
        const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect() & picture.rect();
        if (pixels.isEmpty()) {
            fail(QStringLiteral("it lies outside its page"));
            return;
        }
        picture = picture.copy(pixels);
    }
    if (picture.isNull() || !QDir().mkpath(folder) || !picture.save(QDir(folder).filePath(shot.name + QStringLiteral(".png")))) {
        fail(QStringLiteral("its picture was not saved"));
        return;
    }
    if (shot.card) {
        const QByteArray digest = pictureDigest(picture);
        if (const auto same = m_cardPictures.constFind(digest); same != m_cardPictures.constEnd())
            fail(QStringLiteral("its picture is the same as %1's").arg(*same));
        else
            m_cardPictures.insert(digest, shot.name);
    }
    const QMutexLocker lock(&g_mutex);
    ++m_saved;
}

void ScreenTour::fail(const QString& what)
{
    const QMutexLocker lock(&g_mutex);
    m_failures << QStringLiteral("%1: %2").arg(m_current, what);
}

void ScreenTour::finish()
{
    QStringList failures;
    int saved = 0;
    {
        const QMutexLocker lock(&g_mutex);
        // The second pass repeats the first one's warnings.
        failures = m_failures;
        failures.removeDuplicates();
        saved = m_saved;
        m_current = QStringLiteral("quit");
    }
    for (const QString& failure : std::as_const(failures))
        std::fprintf(stderr, "screens: %s\n", qPrintable(failure));
    std::printf("screens: %d pictures in %s\n", saved, qPrintable(QDir(m_folder).absolutePath()));
    std::fflush(stdout);
    m_quit();
}

} // namespace tavrik
