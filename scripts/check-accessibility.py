#!/usr/bin/python3
"""Reads the window of Quillo Export through AT-SPI, as a screen reader does, and works it.

Run by scripts/check-accessibility inside a private session bus and a virtual display. Starts
the application in French on a home without a history but with an encrypted iPhone backup, checks
the access screen and its row of that backup, copies a sample history into the home so that the
list comes up by itself, opens the chooser from the list and the backup from the chooser with the
keyboard, goes back to the chooser and to the password screen again with Escape and Return,
refuses a wrong password on the password screen and opens the backup with the right one,
chooses and saves a conversation with AT-SPI actions alone, and checks the result screen. On each
screen: the window is a frame named "Quillo Export"; every control has a role and a name in
French; no image, separator or other frame is in the tree; the screen is one panel named by its
title, which is a heading; the conversation list kept for later is not in the tree while another
screen shows; the focus starts on what is done first there; Tab walks the controls in reading
order. The refused password is an alert and the field's description.

usage: check-accessibility.py PROGRAM HOME HISTORY_HOME PASSWORD
"""

import glob
import os
import shutil
import subprocess
import sys
import time

import pyatspi

TITLE = "Quillo Export"
# Roles that a control may have; anything focusable with another role is a fault.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_LABEL,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON,
}
DECORATION_ROLES = {pyatspi.ROLE_IMAGE, pyatspi.ROLE_SEPARATOR, pyatspi.ROLE_ICON}

FOUND = "Historiques trouvés"
CHOOSE = "Choisir une sauvegarde…"
COPY = "Copier"  # the backup command's
ACCESS_CONTROLS = [COPY, FOUND, CHOOSE, "Vérifier de nouveau", "Afficher le dossier personnel"]
CHOOSER_CONTROLS = [COPY, FOUND, CHOOSE, "Revenir aux conversations", "Afficher le dossier personnel"]
DEVICE = "Quillo’s iPhone"  # the sample backup's
ENCRYPTED = "Chiffrée"
PASSWORD_FIELD = "Mot de passe de la sauvegarde"
PASSWORD_CONTROLS = [PASSWORD_FIELD, "Ouvrir la sauvegarde", "Retour"]
WRONG_PASSWORD = "Mot de passe incorrect pour cette sauvegarde. Réessaie."
OTHER_HISTORY = "Ouvrir un autre historique"
FROM_BACKUP = "Depuis la sauvegarde d’iPhone : " + DEVICE
LIST_SEARCH = "Rechercher"
LIST_NAME = "Quelle conversation ?"
# The screens' titles, which name their panels.
ACCESS_TITLE = "Apporte tes messages ici"
PASSWORD_TITLE = "Cette sauvegarde est chiffrée"
DONE_TITLE = "Enregistrée dans Téléchargements !"
SAVE = "Enregistrer la conversation"
# A combo box reads as its current entry; what it chooses is its description.
PERIOD_CONTROLS = ["Tous les messages", "Premier jour", "Dernier jour"]
ALLOW = "D’où viennent les noms ?"
CLOSE_BANNER = "Fermer"
DONE_BUTTONS = ["Importer ma discussion", "Afficher dans le dossier", "Exporter une autre conversation"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# The application under test, once started: a wait ends at once when it has gone.
application = None


def wait_for(what, probe, seconds=20.0):
    """The first true answer of probe(), asked every tenth of a second for up to `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if application is not None and application.poll() is not None:
            raise Failure(f"the application ended with status {application.returncode} while waiting for {what}")
        try:
            answer = probe()
        except Exception:  # the tree changes under a walk: ask again
            answer = None
        if answer:
            return answer
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


def states(node):
    return set(node.getState().getStates())


def walk(node):
    """Every node under `node`, itself first, in the order the tree gives them."""
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def shown(node):
    """The nodes on show under `node`, itself first: showing, and under nothing hidden. (Qt marks
    the rows of a hidden list showing, as long as they lie within its view.)"""
    if pyatspi.STATE_SHOWING not in states(node):
        return
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from shown(child)


def desktop_applications():
    """The applications on the desktop, as the registry lists them now: the library's own copy of
    the list follows the registry's signals, and one that went by unseen would leave it stale."""
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clearCache()
    return [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]


def find_frame():
    for app in desktop_applications():
        if app is None or app.name != TITLE:
            continue
        app.clearCache()
        for j in range(app.childCount):
            window = app.getChildAtIndex(j)
            if window is not None and window.getRole() == pyatspi.ROLE_FRAME:
                return window
    return None


def fresh_frame():
    return wait_for("the window in the accessibility tree", find_frame)


def controls(frame):
    return [n for n in shown(frame) if n.getRole() in CONTROL_ROLES - {pyatspi.ROLE_LABEL}]


def named(frame, role, name):
    for node in shown(frame):
        if node.getRole() == role and node.name == name:
            return node
    return None


def do(node, name):
    """Runs the AT-SPI action `name` of `node`."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(name in names, f"'{node.name}' offers {names}, not {name}")
    check(action.doAction(names.index(name)), f"'{node.name}' refused {name}")


def check_tree(frame, screen):
    """The rules every screen keeps: a named frame, named controls, no decoration."""
    check(frame.getRole() == pyatspi.ROLE_FRAME and frame.name == TITLE,
          f"{screen}: the window is {frame.getRoleName()} '{frame.name}', not frame '{TITLE}'")
    for node in walk(frame):
        role = node.getRole()
        check(role not in DECORATION_ROLES, f"{screen}: decoration in the tree: {node.getRoleName()}")
        check(role != pyatspi.ROLE_FRAME or node == frame, f"{screen}: a frame inside the window")
        if pyatspi.STATE_FOCUSABLE in states(node):
            check(role in CONTROL_ROLES, f"{screen}: control '{node.name}' has role {node.getRoleName()}")
        if role in CONTROL_ROLES - {pyatspi.ROLE_LABEL}:
            check(node.name.strip() != "", f"{screen}: a {node.getRoleName()} without a name")


def check_screen(frame, screen, title, first):
    """The screen is the one panel in the window, named `title` and described; its title is a
    heading; the conversation list is in the tree only on its own screen; the focus is on `first`."""
    panels = [n for n in walk(frame) if n.getRole() == pyatspi.ROLE_PANEL and n.name]
    check([p.name for p in panels] == [title], f"{screen}: named panels {[p.name for p in panels]}, not ['{title}']")
    check(panels[0].description.strip() != "", f"{screen}: the panel has no description")
    headings = [n.name for n in walk(frame) if n.getRole() == pyatspi.ROLE_HEADING]
    check(headings == [title], f"{screen}: headings {headings}, not ['{title}']")
    lists = [n for n in walk(frame) if n.getRole() == pyatspi.ROLE_LIST and n.name == LIST_NAME]
    check(len(lists) == (1 if title == LIST_NAME else 0), f"{screen}: {len(lists)} conversation lists in the tree")
    wait_for(f"{screen}: the first focus on '{first}'", lambda: focused(fresh_frame()) == first, seconds=5)


def focused(frame):
    """What the keyboard focus is on, a list's rows counting as the list. Qt marks a list's current
    row focused even while the focus is elsewhere, so a row counts only when nothing else is."""
    nodes = [n for n in shown(frame) if pyatspi.STATE_FOCUSED in states(n)]
    others = [n for n in nodes if n.getRole() != pyatspi.ROLE_LIST_ITEM]
    if others:
        return others[0].name
    return nodes[0].parent.name if nodes and nodes[0].parent is not None else None


class Keyboard:
    """Tab presses into the application's window, through the X server."""

    def __init__(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                               capture_output=True, text=True, timeout=10, check=False)
        windows = found.stdout.split()
        check(windows, "no X window named " + TITLE)
        self.window = windows[0]

    def tab(self):
        self.key("Tab")

    def key(self, name):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], timeout=10, check=True)
        subprocess.run(["xdotool", "key", "--window", self.window, name], timeout=10, check=True)

    def type(self, text):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], timeout=10, check=True)
        subprocess.run(["xdotool", "type", "--window", self.window, "--delay", "20", text], timeout=20, check=True)


def tab_once(keyboard, screen):
    """Presses Tab and answers what the focus moved to."""
    before = focused(fresh_frame())
    keyboard.tab()

    def moved():
        now = focused(fresh_frame())
        return now if now is not None and now != before else None

    return wait_for(f"{screen}: focus to move on from '{before}'", moved, seconds=5)


def check_tab_order(keyboard, expected, screen):
    """Tab walks `expected` in order and comes round again; where it starts does not matter."""
    seen = []
    for _ in range(len(expected) * 2 + 1):
        seen.append(tab_once(keyboard, screen))
    start = seen.index(expected[0]) if expected[0] in seen else -1
    check(start >= 0, f"{screen}: Tab never reaches '{expected[0]}': {seen}")
    walked = seen[start:start + len(expected) + 1]
    check(walked == expected + [expected[0]], f"{screen}: Tab walks {walked}, not {expected} and round")


def backup_rows(frame):
    found = named(frame, pyatspi.ROLE_LIST, FOUND)
    check(found is not None, f"no list named '{FOUND}'")
    return [n for n in walk(found) if n.getRole() == pyatspi.ROLE_LIST_ITEM]


def check_access(keyboard):
    wait_for("the access screen", lambda: named(fresh_frame(), pyatspi.ROLE_PUSH_BUTTON, CHOOSE))
    wait_for("the backup found", lambda: backup_rows(fresh_frame()))
    frame = fresh_frame()
    check_tree(frame, "access")
    names = [n.name for n in controls(frame) if n.getRole() != pyatspi.ROLE_LIST_ITEM]
    check(names == ACCESS_CONTROLS, f"access: controls {names}, not {ACCESS_CONTROLS}")
    rows = [row.name for row in backup_rows(frame)]
    check(len(rows) == 1 and rows[0].startswith(DEVICE + ", ") and rows[0].endswith(", " + ENCRYPTED),
          f"access: backup rows {rows}")
    check_screen(frame, "access", ACCESS_TITLE, CHOOSE)
    check_tab_order(keyboard, ACCESS_CONTROLS, "access")
    print("access screen: frame, names, the encrypted backup's row, no decoration, panel, heading, first focus, "
          "Tab order")


def tab_to(keyboard, name, screen):
    """Presses Tab until the focus is on `name`."""
    for _ in range(8):
        if focused(fresh_frame()) == name:
            return
        tab_once(keyboard, screen)
    raise Failure(f"{screen}: Tab never reaches '{name}'")


def check_chooser(keyboard):
    """From the list of the live folder, the chooser, and from it the backup, by the keyboard."""
    do(named(fresh_frame(), pyatspi.ROLE_PUSH_BUTTON, OTHER_HISTORY), "Press")
    wait_for("the chooser", lambda: named(fresh_frame(), pyatspi.ROLE_PUSH_BUTTON, CHOOSER_CONTROLS[2]))
    wait_for("the histories found", lambda: len(backup_rows(fresh_frame())) == 2)
    frame = fresh_frame()
    check_tree(frame, "chooser")
    names = [n.name for n in controls(frame) if n.getRole() != pyatspi.ROLE_LIST_ITEM]
    check(names == CHOOSER_CONTROLS, f"chooser: controls {names}, not {CHOOSER_CONTROLS}")
    check_screen(frame, "chooser", ACCESS_TITLE, CHOOSE)
    check_tab_order(keyboard, CHOOSER_CONTROLS, "chooser")
    # The live folder comes first, the backup last.
    tab_to(keyboard, FOUND, "chooser")
    keyboard.key("End")
    keyboard.key("Return")
    print("chooser: frame, names, the live folder and the backup, no decoration, panel, heading, no hidden list, "
          "first focus, Tab order")


def check_password(keyboard, password):
    wait_for("the password screen", lambda: named(fresh_frame(), pyatspi.ROLE_PASSWORD_TEXT, PASSWORD_FIELD))
    frame = fresh_frame()
    check_tree(frame, "password")
    names = [n.name for n in controls(frame)]
    check(names == PASSWORD_CONTROLS, f"password: controls {names}, not {PASSWORD_CONTROLS}")
    check_screen(frame, "password", PASSWORD_TITLE, PASSWORD_FIELD)
    check_tab_order(keyboard, PASSWORD_CONTROLS, "password")
    # Escape goes back to the chooser, on the backup's row, which Return opens again.
    keyboard.key("Escape")
    wait_for("the chooser again", lambda: named(fresh_frame(), pyatspi.ROLE_PUSH_BUTTON, CHOOSE))
    wait_for("the focus on the backup's row", lambda: focused(fresh_frame()) == FOUND, seconds=5)
    current = [n.name for n in backup_rows(fresh_frame()) if pyatspi.STATE_FOCUSED in states(n)]
    check(len(current) == 1 and current[0].startswith(DEVICE), f"password, back: current rows {current}")
    keyboard.key("Return")
    wait_for("the password screen again",
             lambda: named(fresh_frame(), pyatspi.ROLE_PASSWORD_TEXT, PASSWORD_FIELD))
    tab_to(keyboard, PASSWORD_FIELD, "password")
    keyboard.type("not the password")
    keyboard.key("Return")
    wait_for("the wrong password said", lambda: named(fresh_frame(), pyatspi.ROLE_ALERT, WRONG_PASSWORD))
    field = named(fresh_frame(), pyatspi.ROLE_PASSWORD_TEXT, PASSWORD_FIELD)
    check(field.queryText().characterCount == 0, "password: the field keeps what was typed")
    check(WRONG_PASSWORD in field.description, f"password: the field's description is '{field.description}'")
    tab_to(keyboard, PASSWORD_FIELD, "password, refused")
    keyboard.type(password)
    keyboard.key("Return")
    wait_for("the backup's list", lambda: named(fresh_frame(), pyatspi.ROLE_LIST, LIST_NAME))
    line = wait_for("the open backup's line", lambda: next(
        (n for n in shown(fresh_frame()) if n.getRole() == pyatspi.ROLE_LABEL and n.name.startswith(FROM_BACKUP)),
        None))
    check_screen(fresh_frame(), "backup's list", LIST_NAME, LIST_SEARCH)
    print(f"password screen: frame, names, no decoration, panel, heading, first focus, Tab order; back and again "
          f"by the keyboard; refused as an alert, then opened: '{line.name}', the focus on the search field")


def check_list(keyboard, home, history_home):
    shutil.copytree(os.path.join(history_home, "Library"), os.path.join(home, "Library"), dirs_exist_ok=True)
    wait_for("the list, by the access screen's own polling",
             lambda: named(fresh_frame(), pyatspi.ROLE_LIST, LIST_NAME))
    frame = fresh_frame()
    check_tree(frame, "list")
    rows = [n for n in walk(named(frame, pyatspi.ROLE_LIST, LIST_NAME)) if n.getRole() == pyatspi.ROLE_LIST_ITEM]
    check(len(rows) > 1, f"list: {len(rows)} rows")
    check(all(row.description.endswith(tuple("0123456789")) for row in rows),
          "list: a row without its count and date: " + rows[0].description)
    check(named(frame, pyatspi.ROLE_TEXT, LIST_SEARCH) or named(frame, pyatspi.ROLE_ENTRY, LIST_SEARCH),
          f"list: no field named '{LIST_SEARCH}'")
    save = named(frame, pyatspi.ROLE_PUSH_BUTTON, SAVE)
    check(save is not None, f"list: no button named '{SAVE}'")
    check(pyatspi.STATE_SENSITIVE not in states(save), "list: the save button works with nothing chosen")
    banner = [ALLOW, CLOSE_BANNER] if named(frame, pyatspi.ROLE_PUSH_BUTTON, ALLOW) else []
    check_screen(frame, "list", LIST_NAME, LIST_SEARCH)
    check_tab_order(keyboard, [OTHER_HISTORY] + banner + [LIST_SEARCH, LIST_NAME], "list")
    print(f"list screen: frame, {len(rows)} named rows, names, no decoration, panel, heading, first focus, Tab order")


def check_save(keyboard):
    frame = fresh_frame()
    check_tree(frame, "backup's list")
    rows = [n for n in walk(named(frame, pyatspi.ROLE_LIST, LIST_NAME)) if n.getRole() == pyatspi.ROLE_LIST_ITEM]
    banner = [ALLOW, CLOSE_BANNER] if named(frame, pyatspi.ROLE_PUSH_BUTTON, ALLOW) else []

    # Choose the first conversation and save it, through AT-SPI actions alone: a row's own
    # action selects it.
    do(rows[0], "Toggle")
    save = wait_for("the save button to work once a row is chosen",
                    lambda: next((b for b in [named(fresh_frame(), pyatspi.ROLE_PUSH_BUTTON, SAVE)]
                                  if b is not None and pyatspi.STATE_SENSITIVE in states(b)), None))
    check_tab_order(keyboard, [OTHER_HISTORY] + banner + [LIST_SEARCH, LIST_NAME] + PERIOD_CONTROLS + [SAVE],
                    "list, a row chosen")
    do(save, "Press")
    print(f"backup's list: {len(rows)} rows, Tab order; saved through AT-SPI")


def check_done(keyboard, home):
    wait_for("the result screen", lambda: named(fresh_frame(), pyatspi.ROLE_PUSH_BUTTON, DONE_BUTTONS[0]))
    saved = glob.glob(os.path.join(home, "Downloads", "Quillo - *.txt"))
    check(len(saved) == 1, f"done: {len(saved)} transcripts in Downloads")
    frame = fresh_frame()
    check_tree(frame, "done")
    names = [n.name for n in controls(frame)]
    check(names == DONE_BUTTONS, f"done: controls {names}, not {DONE_BUTTONS}")
    check_screen(frame, "done", DONE_TITLE, DONE_BUTTONS[0])
    check_tab_order(keyboard, DONE_BUTTONS, "done")
    do(named(frame, pyatspi.ROLE_PUSH_BUTTON, DONE_BUTTONS[2]), "Press")
    wait_for("the list again", lambda: named(fresh_frame(), pyatspi.ROLE_PUSH_BUTTON, SAVE))
    print(f"result screen: frame, names, no decoration, panel, heading, no hidden list, first focus, Tab order; "
          f"{os.path.basename(saved[0])} written")


def stop():
    if application is None:
        return
    application.terminate()
    try:
        application.wait(timeout=10)
    except subprocess.TimeoutExpired:
        application.kill()
        application.wait()


def start(program, environment):
    """Starts the application and waits for its window in the tree. The first start also brings up
    the accessibility bus and its registry; should the window not come up, what the desktop lists
    is printed and the application started once more, on a bus that is up by now. Now and then
    Qt's connection to the fresh virtual display fails and the application ends before it has a
    window (Qt's "no platform plugin could be initialized"); that start is tried once more too."""
    global application
    for attempt in (1, 2):
        application = subprocess.Popen([program], env=environment, stdin=subprocess.DEVNULL)
        try:
            wait_for("the window in the accessibility tree", find_frame, seconds=60.0)
            return
        except Failure as failure:
            if attempt == 2:
                raise
            names = [app.name for app in desktop_applications() if app is not None]
            print(f"{failure}; the desktop lists {names}; starting the application again")
            stop()


def main():
    sys.stdout.reconfigure(line_buffering=True)
    program, home, history_home, password = sys.argv[1:5]
    environment = {
        "PATH": "/usr/bin:/bin",
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"],
        "DISPLAY": os.environ["DISPLAY"],
        "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
        "LANG": "C.UTF-8",
        "LANGUAGE": "fr",
        # Qt offers its tree only when asked to or when a screen reader runs.
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    }
    try:
        start(program, environment)
        keyboard = Keyboard()
        check_access(keyboard)
        check_list(keyboard, home, history_home)
        check_chooser(keyboard)
        check_password(keyboard, password)
        check_save(keyboard)
        check_done(keyboard, home)
    except Failure as failure:
        print(str(failure), file=sys.stderr)
        return 1
    finally:
        stop()
    print("accessibility check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
