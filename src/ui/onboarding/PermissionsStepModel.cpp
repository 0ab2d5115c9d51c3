#include "ui/onboarding/PermissionsStepModel.h"

#include "common/MainThread.h"
#include "platform/audio/AudioCapture.h"

#include <QPointer>

namespace tavrik {

namespace {

struct RowText {
    const char* symbol;
    const char* title;
    const char* detail;
};

// The screen row's detail has no restart sentence: no desktop here needs one.
constexpr std::array<RowText, PermissionsStepModel::kRowCount> kRows{{
    {"display", "See your screen",
     "Required. Tavrik keeps what is on screen: windows, docs, chats, code. It also hears the computer's own audio in meetings you "
     "record."},
    {"text.viewfinder", "Read on-screen text",
     "Recommended. Tavrik reads text straight from apps and browser pages: more accurate than recognizing pixels, and easier on the "
     "battery."},
    {"mic", "Hear your side of meetings",
     "For meetings you record: your voice becomes a transcript, in any language, on this computer. Tavrik never listens on its own."},
    {"bell", "Tell you when it matters",
     "A meeting started (with a Record button), a summary or your daily digest is ready, a word you watch appeared. Never what was on "
     "screen."},
}};

bool ask(const std::function<bool()>& probe)
{
    return probe && probe();
}

} // namespace

PermissionsStepModel::PermissionsStepModel(Services services, QObject* parent)
    : QAbstractListModel(parent)
    , m_services(std::move(services))
{
    m_granted[int(Row::screen)] = ask(m_services.screenGranted);
    m_granted[int(Row::accessibility)] = ask(m_services.accessibilityGranted);
    m_granted[int(Row::microphone)] = ask(m_services.microphoneGranted);
    m_suggested = suggested();
}

int PermissionsStepModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kRowCount;
}

QVariant PermissionsStepModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= kRowCount)
        return {};
    const int row = index.row();
    switch (role) {
    case SymbolRole:
        return QString::fromLatin1(kRows[row].symbol);
    case TitleRole:
        return QString::fromLatin1(kRows[row].title);
    case DetailRole:
        return QString::fromLatin1(kRows[row].detail);
    case FocusedRole:
        return focusedRow() == row;
    case DoneRole:
        return m_granted[row];
    case ControlRole:
        return int(control(Row(row)));
    case NoteRole:
        return note(Row(row));
    default:
        return {};
    }
}

QHash<int, QByteArray> PermissionsStepModel::roleNames() const
{
    return {{SymbolRole, "symbol"},   {TitleRole, "title"}, {DetailRole, "detail"},
            {FocusedRole, "focused"}, {DoneRole, "done"},   {ControlRole, "control"}, {NoteRole, "note"}};
}

int PermissionsStepModel::suggested() const
{
    for (int row = 0; row < kRowCount; ++row) {
        if (!m_granted[row])
            return row;
    }
    return kNone;
}

PermissionsStepModel::Control PermissionsStepModel::control(Row row) const
{
    if (m_granted[int(row)])
        return Control::Granted;
    switch (row) {
    case Row::notifications:
        return Control::Allow;
    case Row::microphone:
        return Control::Check;
    case Row::screen:
    case Row::accessibility:
        break;
    }
    return Control::Grant;
}

// The screen and accessibility rows say what is missing in the screen note
// and the desktop's own dialogs; these two would otherwise do nothing visible.
QString PermissionsStepModel::note(Row row) const
{
    if (!m_asked[int(row)] || m_granted[int(row)])
        return {};
    switch (row) {
    case Row::microphone:
        return (m_services.microphoneProblem ? m_services.microphoneProblem() : AudioCapture::kNoMicrophone)
            + QStringLiteral(" Then press Check again.");
    case Row::notifications:
        return kNoNotifications;
    case Row::screen:
    case Row::accessibility:
        break;
    }
    return {};
}

QString PermissionsStepModel::screenNote() const
{
    if (granted(Row::screen))
        return m_services.screenChoice ? kWaylandGrantedNote : kScreenNote;
    if (m_services.screenChoice) {
        const QString problem = screenChoiceProblem(m_services.screenChoice());
        return problem.isEmpty() ? kWaylandScreenNote : problem;
    }
    return kNoScreenNote;
}

bool PermissionsStepModel::canChooseScreensAgain() const
{
    return m_services.chooseScreensAgain && m_services.screenChoice && !granted(Row::screen)
        && m_services.screenChoice() != ScreenChoice::chosen;
}

void PermissionsStepModel::chooseScreensAgain()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canChooseScreensAgain())
        return;
    m_services.chooseScreensAgain();
    emit rowsChanged();
}

void PermissionsStepModel::appeared()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.refreshMicrophone)
        m_services.refreshMicrophone();
    askNotifications(m_services.notificationsAuthorized);
}

void PermissionsStepModel::focusRow(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= kRowCount || m_granted[row])
        return;
    setChosen(row);
}

void PermissionsStepModel::request(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= kRowCount || m_granted[row])
        return;
    setChosen(row);
    if (!m_asked[row]) {
        m_asked[row] = true;
        emit dataChanged(index(row), index(row), {NoteRole});
    }
    switch (Row(row)) {
    case Row::screen:
        if (m_services.requestScreenRecording)
            m_services.requestScreenRecording();
        break;
    case Row::accessibility:
        if (m_services.requestAccessibility)
            m_services.requestAccessibility();
        break;
    case Row::microphone:
        if (m_services.requestMicrophone)
            m_services.requestMicrophone();
        break;
    case Row::notifications:
        askNotifications(m_services.requestNotifications);
        break;
    }
}

void PermissionsStepModel::permissionsChanged()
{
    setGranted(Row::screen, ask(m_services.screenGranted));
    setGranted(Row::accessibility, ask(m_services.accessibilityGranted));
    setGranted(Row::microphone, ask(m_services.microphoneGranted));
    // The desktop's answer to its screen dialog changes no row, only the note.
    if (m_services.screenChoice)
        emit rowsChanged();
}

void PermissionsStepModel::askNotifications(const std::function<void(std::function<void(bool)>)>& ask)
{
    if (!ask)
        return;
    ask([self = QPointer<PermissionsStepModel>(this)](bool allowed) {
        if (self)
            self->setGranted(Row::notifications, allowed);
    });
}

void PermissionsStepModel::setGranted(Row row, bool granted)
{
    if (m_granted[int(row)] == granted)
        return;
    const int oldFocus = focusedRow();
    m_granted[int(row)] = granted;
    const int nowSuggested = suggested();
    const bool suggestionMoved = nowSuggested != m_suggested;
    m_suggested = nowSuggested;
    if (suggestionMoved)
        m_chosen = kNone;
    const QModelIndex changed = index(int(row));
    emit dataChanged(changed, changed, {DoneRole, ControlRole, NoteRole});
    const int newFocus = focusedRow();
    if (newFocus != oldFocus) {
        for (const int focus : {oldFocus, newFocus}) {
            if (focus != kNone)
                emit dataChanged(index(focus), index(focus), {FocusedRole});
        }
    }
    if (suggestionMoved || newFocus != oldFocus)
        emit focusChanged();
    emit rowsChanged();
}

void PermissionsStepModel::setChosen(int row)
{
    if (m_chosen == row)
        return;
    const int oldFocus = focusedRow();
    m_chosen = row;
    const int newFocus = focusedRow();
    for (const int focus : {oldFocus, newFocus}) {
        if (focus != kNone && oldFocus != newFocus)
            emit dataChanged(index(focus), index(focus), {FocusedRole});
    }
    emit focusChanged();
}

} // namespace tavrik
