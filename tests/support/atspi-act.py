#!/usr/bin/python3
# Finds a control of one running program on the accessibility bus by its
# accessible name, as a screen reader would, and asks about it or acts on it.
#
#   atspi-act.py PID find NAME      exit 0 when a showing element has the name
#   atspi-act.py PID press NAME     presses it as a click would
#   atspi-act.py PID checked NAME   exit 0 when it is checked
#   atspi-act.py PID selected NAME  exit 0 when it is selected
#
# Exit 1: not found or not in that state; 2: bad arguments or no bus.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(node, name, depth=0):
    if node is None or depth > 60:
        return None
    try:
        if node.get_name() == name and node.get_state_set().contains(Atspi.StateType.SHOWING):
            return node
        count = node.get_child_count()
    except Exception:
        return None
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except Exception:
            continue
        found = find(child, name, depth + 1)
        if found is not None:
            return found
    return None


def press(node):
    action = node.get_action_iface()
    if action is None:
        return False
    names = [action.get_action_name(i).lower() for i in range(action.get_n_actions())]
    for wanted in ("press", "click", "activate", "toggle"):
        if wanted in names:
            return action.do_action(names.index(wanted))
    return bool(names) and action.do_action(0)


def main():
    if len(sys.argv) != 4:
        return 2
    pid, command, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    app = application(pid)
    if app is None:
        return 1
    node = find(app, name)
    if node is None:
        return 1
    states = node.get_state_set()
    if command == "find":
        return 0
    if command == "press":
        return 0 if press(node) else 1
    if command == "checked":
        return 0 if states.contains(Atspi.StateType.CHECKED) else 1
    if command == "selected":
        return 0 if states.contains(Atspi.StateType.SELECTED) else 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
