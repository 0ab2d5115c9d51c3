#!/usr/bin/python3
# A GTK 3 window whose content the accessibility tests read through AT-SPI:
# labels, a plain entry, a password entry, a text view and a long table.
# Prints "ready <x window id>" once shown; reads commands from standard input:
#   focus password|entry|text   give that widget the keyboard focus
#   label <n> <text>            show <text> in the n-th label (from 0); "\\n" breaks lines
#   quit
# and answers each with "ok".
import argparse
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402,F401

parser = argparse.ArgumentParser()
parser.add_argument("--title", default="Accessibility fixture")
parser.add_argument("--label", action="append", default=[])
parser.add_argument("--body", default="")
parser.add_argument("--rows", type=int, default=0)
parser.add_argument("--grid", type=int, default=0, help="extra labels in a grid")
parser.add_argument("--password", default="")
parser.add_argument("--button", action="append", default=[], help="a check button with this label")
parser.add_argument("--geometry", default="40,40,900,700")
args = parser.parse_args()

x, y, w, h = (int(v) for v in args.geometry.split(","))
window = Gtk.Window(title=args.title)
window.set_default_size(w, h)
window.move(x, y)
window.connect("destroy", Gtk.main_quit)

box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
window.add(box)
labels = []
for text in args.label:
    labels.append(Gtk.Label(label=text, xalign=0))
    box.pack_start(labels[-1], False, False, 0)

for text in args.button:
    box.pack_start(Gtk.CheckButton(label=text), False, False, 0)

entry = Gtk.Entry()
entry.set_text("plain entry text")
box.pack_start(entry, False, False, 0)

password = None
if args.password:
    password = Gtk.Entry()
    password.set_visibility(False)
    password.set_text(args.password)
    box.pack_start(password, False, False, 0)

view = None
if args.body:
    view = Gtk.TextView()
    view.get_buffer().set_text(args.body)
    box.pack_start(view, False, False, 0)

if args.rows:
    store = Gtk.ListStore(str, str)
    for i in range(args.rows):
        store.append(["Row %d" % i, "value %d" % i])
    tree = Gtk.TreeView(model=store)
    for column, title in enumerate(["Name", "Value"]):
        tree.append_column(Gtk.TreeViewColumn(title, Gtk.CellRendererText(), text=column))
    scroller = Gtk.ScrolledWindow()
    scroller.set_min_content_height(160)
    scroller.add(tree)
    box.pack_start(scroller, False, False, 0)

if args.grid:
    grid = Gtk.Grid(column_spacing=2, row_spacing=0)
    columns = 20
    for i in range(args.grid):
        grid.attach(Gtk.Label(label="Item %d" % i), i % columns, i // columns, 1, 1)
    box.pack_start(grid, False, False, 0)

widgets = {"entry": entry, "password": password, "text": view}


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    words = line.split()
    if words[:1] == ["quit"]:
        Gtk.main_quit()
        return False
    if words[:1] == ["focus"] and len(words) == 2 and widgets.get(words[1]):
        window.present()
        widgets[words[1]].grab_focus()
    if words[:1] == ["label"] and len(words) >= 2 and int(words[1]) < len(labels):
        text = line.split(None, 2)[2].rstrip("\n") if len(words) > 2 else ""
        labels[int(words[1])].set_text(text.replace("\\n", "\n"))
    print("ok", flush=True)
    return True


def on_mapped(*_):
    GLib.timeout_add(100, announce)


def announce():
    print("ready %d" % window.get_window().get_xid(), flush=True)
    return False


window.connect("map-event", on_mapped)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
window.show_all()
Gtk.main()
