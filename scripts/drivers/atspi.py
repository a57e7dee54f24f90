#!/usr/bin/python3
"""Lodwen's windows as a screen reader meets them: the accessibility tree
read over AT-SPI, and acted on through it. Every command finds the running
program by its accessible application name (lodwen); WINDOW is a toplevel's
role (frame, alert, dialog). The suite gives each call a deadline, so a
program that stops answering the bus fails a check instead of blocking it.

  atspi.py windows                     role:name of each toplevel, one a line
  atspi.py table WINDOW                the window's accessibles, one a line:
                                       depth, role, name, states, relations,
                                       actions, and an entry's text
  atspi.py focused                     role:name of the focused accessible
  atspi.py value WINDOW ROLE NAME      a value's current value (a number)
  atspi.py act WINDOW ROLE NAME ACTION performs the named action
  atspi.py type WINDOW ROLE NAME TEXT  replaces an editable text's contents
  atspi.py wait WINDOW SECONDS         until such a window is there

Several commands joined by "--" run in one process, over one connection, as
a screen reader stays connected while it acts and reads: a program that
answers a short-lived client may still leave a lasting one unanswered.
"""
import sys
import time

import pyatspi

# The states a reader announces for these controls; the rest (showing,
# visible, enabled ...) say nothing about a control that is on screen.
STATES = ("focusable", "focused", "checked", "sensitive", "editable", "modal", "is default")


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "lodwen":
            return app
    sys.exit("no lodwen on the accessibility bus")


def toplevel(role):
    for top in application():
        if top is not None and top.getRoleName() == role:
            return top
    return None


def window(role):
    return toplevel(role) or sys.exit("no %s among lodwen's windows" % role)


def walk(node, depth=0):
    yield depth, node
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def find(top, role, name):
    for _, node in walk(top):
        if node.getRoleName() == role and node.name == name:
            return node
    sys.exit("no %s named %r" % (role, name))


def states(node):
    present = {pyatspi.stateToString(s) for s in node.getState().getStates()}
    return ",".join(s for s in STATES if s in present)


def relations(node):
    shown = []
    for relation in node.getRelationSet():
        for i in range(relation.getNTargets()):
            target = relation.getTarget(i)
            shown.append("%s:%s:%s" % (relation.getRelationType().value_nick,
                                        target.getRoleName(), target.name))
    return ",".join(sorted(shown))


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return ""
    return ",".join(action.getName(i) for i in range(action.nActions))


def text(node):
    if "editable" not in states(node):
        return ""
    contents = node.queryText()
    return contents.getText(0, contents.characterCount)


def main(command, *args):
    if command == "windows":
        for top in application():
            if top is not None:
                print("%s:%s" % (top.getRoleName(), top.name))
    elif command == "table":
        top = window(args[0])
        for depth, node in walk(top):
            fields = [str(depth), node.getRoleName(), node.name, states(node), relations(node),
                      actions(node), text(node)]
            if depth == 0:
                fields.append(node.description)
            print(" | ".join(fields).rstrip(" |"))
    elif command == "focused":
        for top in application():
            for _, node in walk(top):
                if "focused" in states(node):
                    print("%s:%s" % (node.getRoleName(), node.name))
    elif command == "value":
        print(find(window(args[0]), args[1], args[2]).queryValue().currentValue)
    elif command == "act":
        action = find(window(args[0]), args[1], args[2]).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if args[3] not in names or not action.doAction(names.index(args[3])):
            sys.exit("action %s refused" % args[3])
    elif command == "type":
        find(window(args[0]), args[1], args[2]).queryEditableText().setTextContents(args[3])
    elif command == "wait":
        deadline = time.monotonic() + float(args[1])
        while toplevel(args[0]) is None:
            if time.monotonic() > deadline:
                sys.exit("no %s came" % args[0])
            time.sleep(0.1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    commands = [[]]
    for word in sys.argv[1:]:
        if word == "--":
            commands.append([])
        else:
            commands[-1].append(word)
    for words in commands:
        main(*words)
        sys.stdout.flush()
