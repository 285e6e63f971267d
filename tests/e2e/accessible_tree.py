#!/usr/bin/python3
# Prints what a screen reader finds of the program named in argv[1], through AT-SPI: one line per
# accessible object, depth first,
#   ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>TEXT<TAB>X,Y,W,H<TAB>STATES
# TEXT: what its text interface holds, where it has one; STATES: "focused", "checked" as they hold.
# With "press LABEL" after the name, first presses the button whose name begins with LABEL, as a
# screen reader's user would.
# With "wait ROLE NAME [CONDITION...]" after the name, waits until an object of role ROLE whose
# name begins with NAME meets every CONDITION, and prints its line: a state ("focused",
# "checked", "enabled", "showing", "active"), a state it lacks ("!checked"), "description=TEXT" or
# "text~PART". Gives up after a minute, which only a fault takes, and prints the tree last seen.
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
                                     ("checked", pyatspi.STATE_CHECKED),
                                     ("enabled", pyatspi.STATE_ENABLED),
                                     ("showing", pyatspi.STATE_SHOWING),
                                     ("active", pyatspi.STATE_ACTIVE))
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


def meets(fields, role, name, conditions):
    if fields[0] != role or not fields[1].startswith(name):
        return False
    states = fields[5].split(",")
    for condition in conditions:
        if condition.startswith("description="):
            ok = fields[2] == condition[len("description="):]
        elif condition.startswith("text~"):
            ok = condition[len("text~"):] in fields[3]
        elif condition.startswith("!"):
            ok = condition[1:] not in states
        else:
            ok = condition in states
        if not ok:
            return False
    return True


def wait(application, role, name, conditions):
    out = []
    for _ in range(600):
        out = []
        walk(application, out)
        for found in out:
            if meets(found.split("\t"), role, name, conditions):
                print(found)
                return 0
        time.sleep(0.1)
    print("no %s %r that is %s; the tree:\n%s" % (role, name, " ".join(conditions), "\n".join(out)),
          file=sys.stderr)
    return 1


def find_application(name):
    for _ in range(100):
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                # Read live: a cached state can lag behind the program.
                application.set_cache_mask(pyatspi.Atspi.Cache.NONE)
                application.clear_cache()
                out = []
                walk(application, out)
                if len(out) > 3:
                    return application
        time.sleep(0.2)
    return None


def main():
    application = find_application(sys.argv[1])
    if application is None:
        print("no application %r on the accessibility bus" % sys.argv[1], file=sys.stderr)
        return 1
    if len(sys.argv) > 4 and sys.argv[2] == "wait":
        return wait(application, sys.argv[3], sys.argv[4], sys.argv[5:])
    if len(sys.argv) > 3 and sys.argv[2] == "press" and not press(application, sys.argv[3]):
        print("no button %r" % sys.argv[3], file=sys.stderr)
        return 1
    out = []
    walk(application, out)
    print("\n".join(out))
    return 0


sys.exit(main())
