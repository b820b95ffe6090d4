#!/usr/bin/python3
"""Checks that every date, time, number and drop-down field of the views is one of the program's
own input fields.

Usage: check_input_fields.py [SOURCE_DIR]

The toolkit's fields each read what is typed, scrolled and clicked in their own way: QDateEdit,
QTimeEdit and QDateTimeEdit put typed digits into whichever section the cursor is in; QSpinBox
and QDoubleSpinBox read only the locale's decimal mark and drop digits beyond their range
without a word; every one of them, QComboBox included, takes the wheel that passes over it
while the form scrolls. The program's family of fields (src/ui/widgets/: DateField, TimeField,
NumberField, WholeNumberField, ChoiceBox, EditableChoiceBox) keeps one contract for all of
that. A view may therefore not create the toolkit's fields (with new, as a member or on the
stack, through make_unique) nor derive from them; only the family's own modules do. Prints each
finding and exits with 1, or prints "input fields ok: N fields" and exits with 0.
"""
import os
import re
import sys

from ui_sources import line_of, report, source_root, ui_sources

TOOLKIT = r"(QDateEdit|QTimeEdit|QDateTimeEdit|QSpinBox|QDoubleSpinBox|QAbstractSpinBox|QComboBox)"
OWN = {
    "QDateEdit": "DateField", "QTimeEdit": "TimeField", "QDateTimeEdit": "DateField or TimeField",
    "QSpinBox": "WholeNumberField", "QDoubleSpinBox": "NumberField", "QAbstractSpinBox": "a field of the family",
    "QComboBox": "ChoiceBox or EditableChoiceBox",
}
CREATED = re.compile(r"\bnew\s+" + TOOLKIT + r"\b")
MADE = re.compile(r"\bmake_(?:unique|shared)\s*<\s*" + TOOLKIT + r"\s*>")
# A field held by value: "QDateEdit edit(...)", "QSpinBox box;", "QComboBox box{...}".
BY_VALUE = re.compile(r"(?<![\w:<])" + TOOLKIT + r"\s+(\w+)\s*[({;=]")
DERIVED = re.compile(r"\bclass\s+(\w+)\s*(?:final\s*)?:\s*(?:public\s+|protected\s+|private\s+)?" + TOOLKIT + r"\b")
OWN_FIELD = re.compile(r"\bnew\s+(DateField|TimeField|NumberField|WholeNumberField|ChoiceBox|EditableChoiceBox)\s*\(")
OWN_MODULES = ("input_field", "typed_date_time", "date_field", "time_field", "number_field", "choice_box",
               "editable_choice_box")


def findings(path, text):
    found = []
    for pattern, message in ((CREATED, "a {0}: use {1}"), (MADE, "a {0}: use {1}"),
                             (BY_VALUE, "a {0} held by value: use {1}")):
        for m in pattern.finditer(text):
            found.append((line_of(text, m.start()), message.format(m.group(1), OWN[m.group(1)])))
    for m in DERIVED.finditer(text):
        message = f"class {m.group(1)} derives from {m.group(2)}: derive from {OWN[m.group(2)]}"
        found.append((line_of(text, m.start()), message))
    return [f"{path}:{line}: {message}" for line, message in sorted(found)]


def main():
    root = source_root()
    widgets = os.path.join(root, "src", "ui", "widgets")
    own = {os.path.join(widgets, name + suffix) for name in OWN_MODULES for suffix in (".h", ".cpp")}
    problems, fields = [], 0
    for path, text in ui_sources(root):
        fields += len(OWN_FIELD.findall(text))
        if path in own:
            continue
        problems += findings(os.path.relpath(path, root), text)
    return report(problems, f"input fields ok: {fields} fields")


if __name__ == "__main__":
    sys.exit(main())
