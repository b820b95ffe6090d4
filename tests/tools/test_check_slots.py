#!/usr/bin/python3
"""The slot boundary check on small views: each unguarded form is reported with its line, each
guarded form passes. Usage: test_check_slots.py [CHECKER]"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "check_slots.py")

HEADER = """#include "ui/view.h"
namespace otc = offer_template_controller;

"""

# name -> (source after HEADER, the line of the reported connect or None when it passes)
CASES = {
    "a rule called in a lambda": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] { contract_controller::delete_template(1); });
}
""", 6),
    "a rule called inside guarded": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] { guarded(this, [] { contract_controller::delete_template(1); }); });
}
""", None),
    "a rule after the guarded part": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] {
        guarded(this, [] { contract_controller::delete_template(1); });
        contract_controller::delete_template(2);
    });
}
""", 6),
    "a try that catches only ValueError": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] {
        try {
            contract_controller::delete_template(1);
        } catch (const platform::ValueError& e) {
            show(e);
        }
    });
}
""", 6),
    "a try that catches every exception": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] {
        try {
            contract_controller::delete_template(1);
        } catch (const platform::ValueError& e) {
            show(e);
        } catch (const std::exception& e) {
            show(e);
        }
    });
}
""", None),
    "a catch of everything that throws it on": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] {
        try {
            contract_controller::delete_template(1);
        } catch (...) {
            reset();
            throw;
        }
    });
}
""", 6),
    "a rule called through a namespace alias": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] { otc::update_template(1, name(), text()); });
}
""", 6),
    "a rule called through a namespace alias inside guarded": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] { guarded(this, [this] { otc::update_template(1, name(), text()); }); });
}
""", None),
    "a member slot that calls a rule": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] { _on_done(); });
}

void View::_on_done()
{
    _refresh();
}

void View::_refresh()
{
    _list = otc::get_all_templates();
}
""", 6),
    "a member slot that guards itself": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] { _on_done(); });
}

void View::_on_done()
{
    guarded(this, [this] { _list = otc::get_all_templates(); });
}
""", None),
    "a member function pointer whose member calls a rule": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, &View::_on_done);
}

void View::_on_done()
{
    this->_refresh();
}

void View::_refresh()
{
    contract_controller::get_all_templates();
}
""", 6),
    "a member of another class with the same name": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] { _on_done(); });
}

void Other::_on_done()
{
    contract_controller::get_all_templates();
}
""", None),
    "a constant table of a rule module": ("""View::View()
{
    connect(_b, &QPushButton::clicked, this, [this] { _fill(gig_controller::STATUS_PIPELINE()); });
}
""", None),
}


def run_checker(source):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "ui"))
        with open(os.path.join(root, "ui", "view.cpp"), "w", encoding="utf-8") as f:
            f.write(HEADER + source)
        result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return result.returncode, result.stdout


class CheckSlots(unittest.TestCase):
    def test_cases(self):
        for name, (source, line) in CASES.items():
            with self.subTest(name):
                code, out = run_checker(source)
                if line is None:
                    self.assertEqual(code, 0, out)
                    self.assertIn("slots ok: 1 connections", out)
                else:
                    self.assertEqual(code, 1, out)
                    self.assertIn("ui/view.cpp:%d: " % line, out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
