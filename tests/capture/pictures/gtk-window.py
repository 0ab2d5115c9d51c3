# A GTK 3 window for make-pictures: the lines of a file as labels and an
# entry, in the default interface font, titled as asked.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

with open(sys.argv[1]) as f:
    lines = f.read().splitlines()
window = Gtk.Window(title=sys.argv[2])
window.move(40, 40)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4, margin=10)
for line in lines[:-1]:
    label = Gtk.Label(label=line, xalign=0)
    box.pack_start(label, False, False, 0)
entry = Gtk.Entry(text=lines[-1], width_chars=len(lines[-1]) + 2)
box.pack_start(entry, False, False, 0)
box.pack_start(Gtk.Button(label="Close", halign=Gtk.Align.END), False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
