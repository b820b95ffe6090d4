#!/usr/bin/python3
"""Checks that every date and time field of the views is the program's own field.

Usage: check_date_fields.py [SOURCE_DIR]

The toolkit's QDateEdit, QTimeEdit and QDateTimeEdit edit a date section by section: digits
typed into them land in the section under the cursor, so "05.03.1990" typed into the day of
01.01.2000 is stored as 01.03.1990. The program's DateField and TimeField (src/ui/widgets/
date_fields.h) read the whole typed text instead. A view may therefore not create the toolkit's
fields (with new, as a member or on the stack, through make_unique) nor derive from them; only
the module of the program's fields does. Prints each finding and exits with 1, or prints
"date fields ok: N fields" and exits with 0.
"""
import os
import re
import sys

from ui_sources import line_of, report, source_root, ui_sources

TOOLKIT = r"(QDateEdit|QTimeEdit|QDateTimeEdit)"
CREATED = re.compile(r"\bnew\s+" + TOOLKIT + r"\b")
MADE = re.compile(r"\bmake_(?:unique|shared)\s*<\s*" + TOOLKIT + r"\s*>")
# A field held by value: "QDateEdit edit(...)", "QTimeEdit edit;", "QDateEdit edit{...}".
BY_VALUE = re.compile(r"(?<![\w:<])" + TOOLKIT + r"\s+(\w+)\s*[({;=]")
DERIVED = re.compile(r"\bclass\s+(\w+)\s*(?:final\s*)?:\s*(?:public\s+|protected\s+|private\s+)?" + TOOLKIT + r"\b")
OWN_FIELD = re.compile(r"\bnew\s+(DateField|TimeField)\s*\(")
OWN_MODULE = ("date_fields.h", "date_fields.cpp")


def findings(path, text):
    found = []
    for pattern, message in ((CREATED, "a {0}: use DateField or TimeField"),
                             (MADE, "a {0}: use DateField or TimeField"),
                             (BY_VALUE, "a {0} held by value: use DateField or TimeField")):
        for m in pattern.finditer(text):
            found.append((line_of(text, m.start()), message.format(m.group(1))))
    for m in DERIVED.finditer(text):
        message = f"class {m.group(1)} derives from {m.group(2)}: derive from DateField or TimeField"
        found.append((line_of(text, m.start()), message))
    return [f"{path}:{line}: {message}" for line, message in sorted(found)]


def main():
    root = source_root()
    own = {os.path.join(root, "src", "ui", "widgets", name) for name in OWN_MODULE}
    problems, fields = [], 0
    for path, text in ui_sources(root):
        fields += len(OWN_FIELD.findall(text))
        if path in own:
            continue
        problems += findings(os.path.relpath(path, root), text)
    return report(problems, f"date fields ok: {fields} fields")


if __name__ == "__main__":
    sys.exit(main())
