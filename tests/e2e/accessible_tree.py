#!/usr/bin/python3
# Prints what a screen reader finds of the program named in argv[1], through AT-SPI: one line per
# accessible object, depth first,
#   ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>TEXT<TAB>X,Y,W,H<TAB>STATES
# TEXT: what its text interface holds, where it has one; STATES: "focused", "checked" as they hold.
# With "press LABEL" after the name, first presses the button whose name begins with LABEL, as a
# screen reader's user would, and waits a moment for what that shows.
# Waits up to 20 s for the program to show up on the accessibility bus.
import sys
import time

import pyatspi


def line(node):
    try:
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        where = "%d,%d,%d,%d" % (extents.x, extents.y, extents.width, extents.height)
    except Exception:
        where = ""
    try:
        text = node.queryText()
        content = text.getText(0, text.characterCount)
    except Exception:
        content = ""
    states = node.getState()
    held = [name for name, state in (("focused", pyatspi.STATE_FOCUSED),
                                     ("checked", pyatspi.STATE_CHECKED))
            if states.contains(state)]
    fields = [node.getRoleName(), node.name or "", node.description or "", content, where,
              ",".join(held)]
    return "\t".join(field.replace("\t", " ").replace("\n", " ") for field in fields)


def walk(node, out):
    out.append(line(node))
    for child in node:
        if child is not None:
            walk(child, out)


def press(node, label):
    if node.getRoleName() == "push button" and (node.name or "").startswith(label):
        action = node.queryAction()
        for index in range(action.nActions):
            if action.getName(index) in ("press", "click", "Press"):
                action.doAction(index)
                return True
        action.doAction(0)
        return True
    return any(child is not None and press(child, label) for child in node)


def main():
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None and application.name == sys.argv[1]:
                if len(sys.argv) > 3 and sys.argv[2] == "press":
                    if not press(application, sys.argv[3]):
                        print("no button %r" % sys.argv[3], file=sys.stderr)
                        return 1
                    time.sleep(1)
                out = []
                walk(application, out)
                if len(out) > 3:
                    print("\n".join(out))
                    return 0
        time.sleep(0.2)
    print("no application %r on the accessibility bus" % sys.argv[1], file=sys.stderr)
    return 1


sys.exit(main())
