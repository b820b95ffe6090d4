#!/usr/bin/python3
"""Checks that every editable multi-line text field of the views is the program's own field.

Usage: check_text_fields.py [SOURCE_DIR]

The toolkit's QPlainTextEdit and QTextEdit end the program when an empty clipboard or X selection
is pasted into them (Ctrl+V, Shift+Insert, a middle click). The program's PlainTextField (in
src/ui/widgets/) refuses such data, so a view may create the toolkit's classes only as read-only
viewers: a field made with `new QPlainTextEdit`/`new QTextEdit` passes when the same file makes
that field read-only; a QTextBrowser passes unless it is made editable. The toolkit's own
multi-line input dialog and classes deriving from the toolkit's editors outside src/ui/widgets/
are reported too. Prints each finding and exits with 1, or prints "text fields ok: N fields" and
exits with 0.
"""
import os
import re
import sys

from ui_sources import line_of, report, source_root, ui_sources

EDITORS = r"(QPlainTextEdit|QTextEdit|QTextBrowser)"
CREATED = re.compile(r"([\w.\->]+)\s*=\s*new\s+" + EDITORS + r"\s*[({]")
ANY_NEW = re.compile(r"\bnew\s+" + EDITORS + r"\s*[({]")
ON_STACK = re.compile(r"^\s*" + EDITORS + r"\s+(\w+)\s*[({;]", re.M)
DERIVED = re.compile(r"\bclass\s+(\w+)\s*(?:final\s*)?:\s*(?:public\s+)?" + EDITORS + r"\b")
OWN_FIELD = re.compile(r"\bnew\s+(PlainTextField|NotesEdit)\s*\(")
TOOLKIT_INPUT = re.compile(r"\bQInputDialog::getMultiLineText\b|\bUsePlainTextEditForTextInput\b")


def read_only(text, name, editor):
    """Whether `text` makes the field `name` read-only (a browser is unless made editable)."""
    call = re.escape(name) + r"\s*(?:->|\.)\s*setReadOnly\(\s*(true|false)\s*\)"
    states = re.findall(call, text)
    if editor == "QTextBrowser":
        return "false" not in states
    return "true" in states and "false" not in states


def findings(path, text, in_widgets):
    found = []
    named = set()
    for m in CREATED.finditer(text):
        named.add(m.start(2))
        if not read_only(text, m.group(1), m.group(2)):
            found.append((line_of(text, m.start()), f"{m.group(2)} '{m.group(1)}' is editable: use PlainTextField"))
    for m in ANY_NEW.finditer(text):
        if m.start(1) not in named and m.group(1) != "QTextBrowser":
            found.append((line_of(text, m.start()), f"a {m.group(1)} without a name to check: use PlainTextField"))
    for m in ON_STACK.finditer(text):
        if not read_only(text, m.group(2), m.group(1)):
            found.append((line_of(text, m.start()), f"{m.group(1)} '{m.group(2)}' is editable: use PlainTextField"))
    if not in_widgets:
        for m in DERIVED.finditer(text):
            found.append((line_of(text, m.start()), f"class {m.group(1)} derives from {m.group(2)}: derive from PlainTextField"))
    for m in TOOLKIT_INPUT.finditer(text):
        found.append((line_of(text, m.start()), "the toolkit's multi-line input: use a dialog with PlainTextField"))
    return [f"{path}:{line}: {message}" for line, message in found]


def main():
    root = source_root()
    widgets = os.path.join(root, "src", "ui", "widgets")
    problems, fields = [], 0
    for path, text in ui_sources(root):
        problems += findings(os.path.relpath(path, root), text, path.startswith(widgets + os.sep))
        fields += len(OWN_FIELD.findall(text))
    return report(problems, f"text fields ok: {fields} fields")


if __name__ == "__main__":
    sys.exit(main())
