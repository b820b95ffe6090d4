"""What the program shows, read from the accessibility tree, and the user's input on it.

Widgets are found by their role and the text a user sees (a button's label, a form field's label,
a cell's text); only what is on screen counts, so the widgets of sections that are not shown are
never matched. Pointer input goes to the middle of a widget's on-screen box.
"""

import pyatspi

from desktop import click_at, wait_for


def _matches(wanted, name):
    if wanted is None:
        return True
    if callable(wanted):
        return wanted(name)
    return name == wanted


def _showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def _children(acc):
    try:
        count = acc.childCount
    except Exception:
        return []
    out = []
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            out.append(child)
    return out


class Screen:
    def __init__(self, app_name, process):
        self.app_name = app_name
        self.process = process
        self.app = None

    # --- finding ---------------------------------------------------------------------------------

    def wait_for_app(self, timeout=60.0):
        def find_app():
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended early with status {self.process.returncode}")
            desktop = pyatspi.Registry.getDesktop(0)
            for app in _children(desktop):
                try:
                    if app.name == self.app_name and app.get_process_id() == self.process.pid:
                        return app
                except Exception:
                    continue
            return None
        self.app = wait_for(find_app, f"the program {self.app_name} on the accessibility bus", timeout)
        return self.app

    def windows(self):
        return [w for w in _children(self.app) if _showing(w)]

    def find_all(self, role=None, name=None, within=None):
        """Every widget on screen with this role name ("push button", "text", …) and name."""
        found = []
        roots = [within] if within is not None else self.windows()
        stack = list(reversed(roots))
        while stack:
            acc = stack.pop()
            if not _showing(acc):
                continue
            try:
                if (role is None or acc.getRoleName() == role) and _matches(name, acc.name or ""):
                    found.append(acc)
            except Exception:
                continue
            stack.extend(reversed(_children(acc)))
        return found

    def find(self, role, name, within=None, timeout=30.0):
        def first():
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended with status {self.process.returncode}")
            hits = self.find_all(role, name, within() if callable(within) else within)
            return hits[0] if hits else None
        return wait_for(first, f"{role} {name!r} on screen", timeout)

    def labelled(self, label_text, within, timeout=30.0):
        """The field a form label names (its buddy), whatever the field itself shows."""
        def field():
            for label in self.find_all("label", label_text, within):
                for relation in label.getRelationSet():
                    if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR and relation.getNTargets():
                        return relation.getTarget(0)
            return None
        return wait_for(field, f"the field labelled {label_text!r}", timeout)

    def table(self, header, within=None, timeout=30.0):
        """The table on screen that has a column with this header."""
        def with_header():
            for table in self.find_all("table", None, within):
                if self.find_all("table column header", header, table):
                    return table
            return None
        return wait_for(with_header, f"a table with the column {header!r}", timeout)

    def dialog(self, title, timeout=30.0):
        """A window of the program (dialog, message box) with this title."""
        def window():
            for w in self.windows():
                if w.getRoleName() in ("dialog", "frame", "window", "alert") and _matches(title, w.name or ""):
                    return w
            return None
        return wait_for(window, f"the window {title!r}", timeout)

    def wait_gone(self, window, what, timeout=30.0):
        wait_for(lambda: not _showing(window) or window not in self.windows(), f"{what} to close", timeout)

    # --- input -----------------------------------------------------------------------------------

    @staticmethod
    def box(acc):
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def click(self, acc, at_right=False):
        x, y, w, h = self.box(acc)
        if w <= 0 or h <= 0:
            raise AssertionError(f"{acc.getRoleName()} {acc.name!r} has no area on screen")
        # An editable combo box opens its list from the arrow at its right end.
        px = x + w - 8 if at_right else x + w // 2
        click_at(px, y + h // 2)

    def click_item(self, role, name, within=None, timeout=30.0):
        acc = self.find(role, name, within, timeout)
        self.click(acc)
        return acc

    def set_text(self, field, text):
        field.queryEditableText().setTextContents(text)
        wait_for(lambda: self.text_of(field) == text, f"the field {field.name!r} to read {text!r}", 5.0)

    @staticmethod
    def text_of(acc):
        t = acc.queryText()
        return t.getText(0, t.characterCount)

    def set_value(self, field, value):
        v = field.queryValue()
        v.currentValue = value
        wait_for(lambda: abs(field.queryValue().currentValue - value) < 1e-6, f"{field.name!r} to be {value}", 5.0)

    def choose(self, combo, entry, timeout=30.0, at_right=False):
        """Opens a combo box's list and clicks the entry, as a user picks from it."""
        self.click(combo, at_right=at_right)
        item = self.find("list item", entry, combo, timeout)
        self.click(item)
        wait_for(lambda: _matches(entry, combo.name or "") and not self.find_all("list item", entry, combo),
                 f"{combo.name!r} to show {entry!r} with its list closed", timeout)

    # --- reading ---------------------------------------------------------------------------------

    def names(self, role=None, within=None):
        return [a.name for a in self.find_all(role, None, within) if a.name]

    def dump(self, limit=400):
        """The shown tree, printed when a step fails, so the log says what was on screen."""
        lines = []

        def walk(acc, depth):
            if len(lines) >= limit or not _showing(acc):
                return
            try:
                lines.append("  " * depth + f"{acc.getRoleName()} {acc.name!r}")
            except Exception:
                return
            for child in _children(acc):
                walk(child, depth + 1)
        try:
            for w in self.windows():
                walk(w, 0)
        except Exception as e:
            lines.append(f"(the tree could not be read: {e})")
        return "\n".join(lines)
