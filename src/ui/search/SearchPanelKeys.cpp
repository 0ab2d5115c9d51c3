#include "ui/search/SearchPanelKeys.h"

#include "ui/search/SearchViewModel.h"

namespace tavrik::SearchPanelKeys {

std::optional<Action> action(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    switch (key) {
    case Qt::Key_Up:
        return Action::up;
    case Qt::Key_Down:
        return Action::down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrl)
            return Action::copy;
        if (alt)
            return Action::ask;
        if (shift)
            return Action::rewind;
        return Action::open;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return ctrl ? std::optional(Action::remove) : std::nullopt;
    case Qt::Key_P:
        return ctrl ? std::optional(Action::pin) : std::nullopt;
    case Qt::Key_N:
        return ctrl ? std::optional(Action::note) : std::nullopt;
    default:
        return std::nullopt;
    }
}

bool repeats(Action action)
{
    return action == Action::up || action == Action::down;
}

bool handle(Action action, SearchViewModel& model, const std::function<void()>& closePanel)
{
    switch (action) {
    case Action::up:
        model.moveSelection(-1);
        return true;
    case Action::down:
        model.moveSelection(1);
        return true;
    case Action::ask:
        if (!model.canAsk())
            return false;
        model.ask();
        return true;
    case Action::note:
        // Without a note window Ctrl+N is the field's.
        if (!model.actions()->canNote())
            return false;
        break;
    default:
        break;
    }
    if (!model.selectedHit())
        return false;
    switch (action) {
    case Action::open:
        if (model.actions()->open() && closePanel)
            closePanel();
        return true;
    case Action::copy:
        model.actions()->copy();
        return true;
    case Action::rewind:
        model.actions()->reveal();
        return true;
    case Action::remove:
        model.actions()->forget();
        return true;
    case Action::pin:
        model.actions()->togglePin();
        return true;
    case Action::note:
        model.actions()->addNote();
        return true;
    default:
        return false;
    }
}

} // namespace tavrik::SearchPanelKeys
