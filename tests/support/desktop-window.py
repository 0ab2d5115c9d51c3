# GTK 3 windows a person meets on a desktop, for the window-list and capture
# tests, each showing the lines given after its position:
#   popup TITLE X Y LINE...  an override-redirect bubble at X, Y (a notification)
#   menu TITLE X Y LINE...   a window with a menu bar whose "File" menu lists
#                            the lines; a click on it opens the menu, an
#                            override-redirect window of its own
#   csd TITLE X Y LINE...    a window with a header bar: it draws its own
#                            decorations, and under a compositor its shadow
#                            margins (_GTK_FRAME_EXTENTS) around them
# Run with the system interpreter (Debian packages python3-gi, gir1.2-gtk-3.0).
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

kind, title, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
lines = sys.argv[5:]


def labels():
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=2, margin=12)
    for line in lines:
        box.pack_start(Gtk.Label(label=line, xalign=0), False, False, 0)
    return box


if kind == "popup":
    window = Gtk.Window(type=Gtk.WindowType.POPUP, title=title)
    window.add(labels())
elif kind == "menu":
    window = Gtk.Window(title=title)
    bar = Gtk.MenuBar()
    item = Gtk.MenuItem(label="File")
    menu = Gtk.Menu()
    for line in lines:
        menu.append(Gtk.MenuItem(label=line))
    item.set_submenu(menu)
    bar.append(item)
    window.add(bar)
    window.set_default_size(320, 40)
elif kind == "csd":
    window = Gtk.Window(title=title)
    window.set_titlebar(Gtk.HeaderBar(title=title, show_close_button=True))
    window.add(labels())
else:
    sys.exit("unknown kind " + kind)
window.move(x, y)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
