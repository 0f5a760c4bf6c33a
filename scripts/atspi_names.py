#!/usr/bin/python3
"""Reads the window's accessibility tree over AT-SPI and checks the names
a screen reader gives its inputs: every name the program under test must
show, then the controls that Tab reaches, pressed with xdotool.

Usage: atspi_names.py APP_NAME TABS NAME...
Each NAME is ROLE=TEXT: a control of that role (text, combo box, push
button, table cell) whose name, or for a list the label that points to it,
is TEXT. The first ones must be in the tree; those after TABS presses of
Tab, whose role starts with "focus:", must get the focus on the way.
Exits 1 and says what is missing."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

MAX_NODES = 5000


def label_names(acc):
    """The names of the labels that point to `acc`."""
    names = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(relation.getTarget(i).name)
    return names


def names_of(acc):
    """What a screen reader may announce for `acc`: its name and its labels."""
    return [acc.name] + label_names(acc)


def find_app(name, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def walk(root):
    """(role, names) of every object under `root`, at most MAX_NODES."""
    seen, stack = [], [root]
    while stack and len(seen) < MAX_NODES:
        acc = stack.pop()
        try:
            seen.append((acc.getRoleName(), names_of(acc)))
            stack.extend(acc.getChildAtIndex(i) for i in reversed(range(acc.childCount)))
        except GLib.Error:
            continue  # an object that went away meanwhile
    return seen


def focused_while_tabbing(presses):
    """(role, names) of each object that gets the focus over `presses` Tabs."""
    focused = []

    def on_focus(event):
        if event.detail1 == 1:
            focused.append((event.source.getRoleName(), names_of(event.source)))

    def press(left):
        if left == 0:
            pyatspi.Registry.stop()
            return False
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        GLib.timeout_add(150, press, left - 1)
        return False

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(300, press, presses)
    GLib.timeout_add(300 + 150 * presses + 2000, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    return focused


def missing(expected, found):
    return [(role, text) for role, text in expected if not any(r == role and text in n for r, n in found)]


def main():
    app_name, tabs, wanted = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    expected = [tuple(w.split("=", 1)) for w in wanted]
    in_tree = [(r, t) for r, t in expected if not r.startswith("focus:")]
    on_focus = [(r[len("focus:"):], t) for r, t in expected if r.startswith("focus:")]
    app = find_app(app_name)
    if app is None:
        print(f"atspi: no application {app_name!r} on the accessibility bus", file=sys.stderr)
        return 1
    tree = walk(app)
    lacking = missing(in_tree, tree)
    focused = focused_while_tabbing(tabs) if on_focus else []
    lacking += [("focus:" + r, t) for r, t in missing(on_focus, focused)]
    for role, text in lacking:
        print(f"atspi: no {role} named {text!r}", file=sys.stderr)
    if lacking:
        print("atspi: the tree holds " + "; ".join(f"{r} {n}" for r, n in tree if r != "label"), file=sys.stderr)
        print("atspi: Tab reached " + "; ".join(f"{r} {n}" for r, n in focused), file=sys.stderr)
        return 1
    print(f"atspi: {len(in_tree)} names in a tree of {len(tree)} objects, {len(on_focus)} on {tabs} Tab presses")
    return 0


if __name__ == "__main__":
    sys.exit(main())
