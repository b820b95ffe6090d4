#!/usr/bin/python3
"""Checks that no signal of the views reaches a rule or a service outside `guarded`.

Usage: check_slots.py [SOURCE_DIR]

An exception that leaves a slot ends the program, so every connection in src/ui whose slot
calls into a controller or a service must catch at its boundary: through guarded() (or the
views' wrappers around it), or a try block in the slot itself whose catch takes every
exception (`catch (...)` or `catch (const std::exception&)`) and does not throw it on; a try
that catches one kind only lets the others through. A rule is reached by its module's name or by a namespace alias of it
(`namespace cc = contract_controller;`). A slot given as a member function is looked up among
the definitions of src/ui, a local lambda variable in its file, and the member functions a slot
calls (`[this] { _on_done(); }`) are followed the same way, as deep as they go. Signals
forwarded to signals and Qt's own slots pass. Prints each connection that bypasses the
boundary and exits with 1, or prints "slots ok: N connections" and exits with 0.
"""
import glob
import os
import re
import sys

GUARD_CALLS = re.compile(r"\b(?:guarded|guard|_change|_act)\s*\(")
TRY = re.compile(r"\btry\s*\{")
CATCH = re.compile(r"\s*catch\s*\(([^)]*)\)\s*\{")
MODULE = r"\w+_(?:controller|service)"
ALIAS = re.compile(r"\bnamespace\s+(\w+)\s*=\s*(?:::)?(" + MODULE + r")\s*;")
# An unqualified call (or one through this->): a member function of the same class, maybe.
MEMBER_CALL = re.compile(r"(?:(?<=this->)|(?<![\w.:>]))(~?\w+)\s*\(")
# A member function's definition starts at the beginning of a line: "void View::name(".
DEFINITION_START = re.compile(r"^[\w:<>,*& ]*?\b(\w+)::~?\w+\(", re.MULTILINE)


def balanced(text, start, open_char, close_char):
    """The index just after the bracket that closes the one at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == open_char:
            depth += 1
        elif text[i] == close_char:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def split_arguments(call):
    args, depth, current = [], 0, ""
    for ch in call:
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            args.append(current)
            current = ""
        else:
            current += ch
    args.append(current)
    return [a.strip() for a in args]


def catches_everything(parameter):
    return parameter.strip() == "..." or re.search(r"\bstd::exception\b", parameter) is not None


def guarded_regions(body):
    """(start, end) of the parts of `body` that run inside a boundary."""
    regions = []
    for m in GUARD_CALLS.finditer(body):
        regions.append((m.end() - 1, balanced(body, m.end() - 1, "(", ")")))
    for m in TRY.finditer(body):
        block_end = balanced(body, m.end() - 1, "{", "}")
        position, catches_all = block_end, False
        while True:
            clause = CATCH.match(body, position)
            if not clause:
                break
            position = balanced(body, clause.end() - 1, "{", "}")
            handler = body[clause.end():position]
            catches_all = catches_all or (catches_everything(clause.group(1)) and not re.search(r"\bthrow\b", handler))
        if catches_all:
            regions.append((m.start(), block_end))
    return regions


def unguarded_part(body):
    """`body` with every part that runs inside a boundary blanked out."""
    chars = list(body)
    for start, end in guarded_regions(body):
        chars[start:end] = " " * (end - start)
    return "".join(chars)


class Sources:
    def __init__(self, sources):
        self.sources = sources
        self.rules = {path: self._rules_of(text) for path, text in sources.items()}
        self.bodies = {}  # Class::name -> [(path, body)]
        pattern = re.compile(r"\b(\w+)::(\w+)\([^;{}]*\)\s*(?:const\s*)?(?:override\s*)?\{")
        for path, text in sources.items():
            for m in pattern.finditer(text):
                end = balanced(text, m.end() - 1, "{", "}")
                key = m.group(1) + "::" + m.group(2)
                self.bodies.setdefault(key, []).append((path, text[m.end():end]))

    @staticmethod
    def _rules_of(text):
        names = [MODULE] + [re.escape(m.group(1)) for m in ALIAS.finditer(text)]
        # Upper-case names are the modules' constant tables, built on first use; they touch no data.
        return re.compile(r"\b(?:" + "|".join(names) + r")::(?![A-Z0-9_]+\b)\w+\s*\(")

    def enclosing_class(self, path, position):
        found = None
        for m in DEFINITION_START.finditer(self.sources[path], 0, position):
            found = m.group(1)
        return found

    def unguarded_call(self, path, body, cls, seen):
        """The first rule call `body` makes outside a boundary, directly or through the member
        functions of `cls` it calls, as text ("_on_done → cc::render_template("), or None."""
        text = unguarded_part(body)
        rule = self.rules[path].search(text)
        if rule:
            return rule.group(0)
        if not cls:
            return None
        for call in MEMBER_CALL.finditer(text):
            key = cls + "::" + call.group(1)
            if key in seen or key not in self.bodies:
                continue
            seen.add(key)
            for member_path, member_body in self.bodies[key]:
                found = self.unguarded_call(member_path, member_body, cls, seen)
                if found:
                    return call.group(1) + " → " + found
        return None

    def slot_problem(self, path, text, position, slot):
        cls = self.enclosing_class(path, position)
        if re.fullmatch(r"&\w+::\w+", slot):
            key = slot[1:]
            slot_cls = key.split("::")[0]
            for body_path, body in self.bodies.get(key, []):
                found = self.unguarded_call(body_path, body, slot_cls, {key})
                if found:
                    return found
            return None
        if re.fullmatch(r"\w+", slot):
            local = re.search(r"\b(?:const\s+)?auto\s+" + slot + r"\s*=\s*(\[[^;]*)", text)
            slot = local.group(1) if local else ""
        if not slot.startswith("["):
            return None
        return self.unguarded_call(path, slot, cls, set())


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    files = sorted(glob.glob(os.path.join(root, "ui", "**", "*.cpp"), recursive=True))
    sources = Sources({path: open(path, encoding="utf-8").read() for path in files})
    problems, total = [], 0
    for path, text in sources.sources.items():
        for m in re.finditer(r"\bconnect\(", text):
            end = balanced(text, m.end() - 1, "(", ")")
            args = split_arguments(text[m.end():end - 1])
            if len(args) < 3:
                continue
            total += 1
            slot = args[-1]
            found = sources.slot_problem(path, text, m.start(), slot)
            if found:
                line = text.count("\n", 0, m.start()) + 1
                problems.append("%s:%d: %s reaches %s outside guarded"
                                % (os.path.relpath(path, root), line, slot.split("\n")[0][:60], found))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("slots ok: %d connections" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
