#pragma once

#include <QKeyEvent>

#include <functional>
#include <optional>

namespace tavrik {

class SearchViewModel;

// The search panel's keys: the arrows, Return with its modifiers and a few
// Ctrl shortcuts become actions on the results, before the search field
// sees them; every other key types into the field.
namespace SearchPanelKeys {

enum class Action { up, down, open, copy, rewind, ask, remove, pin, note };

// Ctrl before Alt before Shift: Ctrl+Alt+Return copies, Alt+Shift+Return
// asks. The arrows act whatever modifiers are held.
std::optional<Action> action(int key, Qt::KeyboardModifiers modifiers);

// Whether a held key acts again on each repeat: only the arrows do. Held
// Ctrl+Backspace must not forget one memory after another, nor a held
// Return open the same page twice.
bool repeats(Action action);

// Runs the action on the model; true when it was handled and the key must
// not reach the field. Actions on a result need one selected; asking needs a
// model that can answer, a note the note window. A result that opened closes
// the panel.
bool handle(Action action, SearchViewModel& model, const std::function<void()>& closePanel);

} // namespace SearchPanelKeys

} // namespace tavrik
