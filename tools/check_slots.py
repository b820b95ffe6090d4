#!/usr/bin/python3
"""Checks that no signal of the views reaches a rule or a service outside `guarded`.

Usage: check_slots.py [SOURCE_DIR]

An exception that leaves a slot ends the program, so every connection in src/ui whose slot
calls into a controller or a service must catch at its boundary: through guarded() (or the
views' wrappers around it), or a try block in the slot itself. A slot given as a member
function is looked up among the definitions of src/ui; a local lambda variable in its file.
Signals forwarded to signals and Qt's own slots pass. Prints each connection that bypasses
the boundary and exits with 1, or prints "slots ok: N connections" and exits with 0.
"""
import glob
import os
import re
import sys

GUARDS = re.compile(r"\b(guarded|guard|_change|_act)\(|\btry\s*\{")
RULES = re.compile(r"\b\w+_(?:controller|service)::\w+\s*\(")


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


def function_bodies(sources):
    """Class::name -> list of bodies of its definitions."""
    bodies = {}
    pattern = re.compile(r"\b(\w+)::(\w+)\([^;{}]*\)\s*(?:const\s*)?(?:override\s*)?\{")
    for text in sources.values():
        for m in pattern.finditer(text):
            end = balanced(text, m.end() - 1, "{", "}")
            bodies.setdefault(m.group(1) + "::" + m.group(2), []).append(text[m.end():end])
    return bodies


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    files = sorted(glob.glob(os.path.join(root, "ui", "**", "*.cpp"), recursive=True))
    sources = {path: open(path, encoding="utf-8").read() for path in files}
    bodies = function_bodies(sources)
    problems, total = [], 0
    for path, text in sources.items():
        for m in re.finditer(r"\bconnect\(", text):
            end = balanced(text, m.end() - 1, "(", ")")
            call = text[m.end():end - 1]
            args = split_arguments(call)
            if len(args) < 3:
                continue
            total += 1
            slot = args[-1]
            if GUARDS.search(slot):
                continue
            if slot.startswith("["):
                body = slot
            elif re.fullmatch(r"&\w+::\w+", slot):
                body = "\n".join(bodies.get(slot[1:], []))
            elif re.fullmatch(r"\w+", slot):
                local = re.search(r"\b(?:const\s+)?auto\s+" + slot + r"\s*=\s*(\[[^;]*)", text)
                body = local.group(1) if local else ""
            else:
                body = ""
            if RULES.search(body) and not GUARDS.search(body):
                line = text.count("\n", 0, m.start()) + 1
                problems.append("%s:%d: %s reaches %s outside guarded"
                                % (os.path.relpath(path, root), line, slot.split("\n")[0][:60],
                                   RULES.search(body).group(0)))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("slots ok: %d connections" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
