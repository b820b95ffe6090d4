"""What the checks of the views' sources share: the source folder they read, the files of src/ui
with their text, where a match stands, and the report that ends a check."""
import glob
import os
import sys


def source_root():
    """The folder given as the first argument, else the one above tools/."""
    return sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def ui_sources(root):
    """Every .cpp and .h file below src/ui of `root`, sorted by path, with its text."""
    ui = os.path.join(root, "src", "ui")
    paths = [path for suffix in ("*.cpp", "*.h") for path in glob.glob(os.path.join(ui, "**", suffix), recursive=True)]
    for path in sorted(paths):
        with open(path, encoding="utf-8") as f:
            yield path, f.read()


def line_of(text, index):
    return text.count("\n", 0, index) + 1


def report(problems, summary):
    """Prints each problem and returns 1, or prints `summary` and returns 0."""
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(summary)
    return 0
