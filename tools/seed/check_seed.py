"""Seeds tiny data folders with tarvello-seed and checks what it wrote.

Usage: check_seed.py /path/to/tarvello-seed
"""

import os
import re
import sqlite3
import subprocess
import sys
import tempfile
from datetime import date

SEED = sys.argv[1]
TODAY = date(2025, 6, 15)
SIZES = {"contacts": 30, "gigs": 150, "invoices": 40, "offers": 25, "tracks": 200}
ARGS = ["--today", TODAY.isoformat(), "--years", "3"] + [
    arg for key, value in SIZES.items() for arg in (f"--{key}", str(value))
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(home, *args):
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "APPDATA")}
    env["HOME"] = home
    return subprocess.run([SEED, *args], env=env, capture_output=True, text=True, timeout=600)


def seed(home, seed_number):
    result = run(home, "--seed", str(seed_number), *ARGS)
    if result.returncode != 0:
        sys.exit(f"seed failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    folder = re.search(r"^Data folder: (.+)$", result.stdout, re.M).group(1)
    return os.path.join(folder, "tarvello.db")


def record_tables(con):
    """The tables of records: not the search tables the program keeps beside them (an FTS table
    with the tables it is stored in, and the change tokens, drawn at random)."""
    rows = con.execute("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name").fetchall()
    searched = [name for name, sql in rows if sql.startswith("CREATE VIRTUAL TABLE")]
    return [name for name, _ in rows
            if name != "change_tokens" and not any(name == v or name.startswith(v + "_") for v in searched)]


def dump(db):
    with sqlite3.connect(db) as con:
        return {t: con.execute(f"SELECT * FROM {t} ORDER BY rowid").fetchall() for t in record_tables(con)}


def cents(x):
    return round(round(x, 2) * 100)


with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b, tempfile.TemporaryDirectory() as c:
    db = seed(a, 7)
    con = sqlite3.connect(db)
    q = lambda sql, *p: con.execute(sql, p).fetchall()
    one = lambda sql, *p: q(sql, *p)[0][0]

    check(one("SELECT count(*) FROM profiles") == 1, "one profile")
    for table, key in (("contacts", "contacts"), ("gigs", "gigs"), ("tracks", "tracks"),
                       ("invoices", "invoices"), ("offers", "offers")):
        check(one(f"SELECT count(*) FROM {table}") == SIZES[key], f"{table}: {SIZES[key]} rows")
    check(one("SELECT count(*) FROM invoice_items") >= SIZES["invoices"], "every invoice has items")
    check(one("SELECT count(*) FROM offer_items") >= SIZES["offers"], "every offer has items")
    check(one("SELECT count(*) FROM payments") > 0, "payments were recorded")
    check(one("SELECT count(*) FROM contacts WHERE name LIKE '% %'") == SIZES["contacts"], "contacts have full names")

    lo, hi = one("SELECT min(date) FROM gigs"), one("SELECT max(date) FROM gigs")
    check(date(2022, 12, 15).isoformat() <= lo and hi <= date(2025, 12, 15).isoformat(), f"gig dates {lo}..{hi}")

    # Numbers come from the rules: counters 1..n without gaps, the year of the day each was drawn.
    for table, column, prefix, counter in (("invoices", "invoice_number", "RE", "next_invoice_nr"),
                                           ("offers", "offer_number", "ANG", "next_offer_nr")):
        rows = q(f"SELECT {column}, date FROM {table} ORDER BY id")
        for n, (number, day) in enumerate(rows, start=1):
            check(number == f"{prefix}-{day[:4]}-{n:03d}", f"{table}: {number} is number {n} of {day}")
        check(one(f"SELECT {counter} FROM profiles") == len(rows) + 1, f"{counter} advanced")

    # Totals as the rules compute them, checked with Python's own rounding.
    for inv_id, net, gross, tax, rate in q("SELECT id, amount_net, amount_gross, amount_tax, tax_rate FROM invoices"):
        items = q("SELECT quantity, unit_price, tax_rate FROM invoice_items WHERE invoice_id = ? ORDER BY position",
                  inv_id)
        check(net == round(sum(qt * p for qt, p, _ in items), 2), f"invoice {inv_id} net")
        check(gross == round(sum(qt * p * (1 + r / 100) for qt, p, r in items), 2), f"invoice {inv_id} gross")
        check(tax == gross - net and rate == items[0][2], f"invoice {inv_id} tax and rate")

    for inv_id, status, gross, paid_date in q("SELECT id, status, amount_gross, paid_date FROM invoices"):
        paid = sum(r[0] for r in q("SELECT amount FROM payments WHERE invoice_id = ?", inv_id))
        if status == "PAID":
            check(paid_date is not None, f"paid invoice {inv_id} has a paid date")
        if status == "PARTIAL":
            check(0 < cents(paid) < cents(gross), f"partial invoice {inv_id}")
        if paid and status not in ("CANCELLED",):
            check(status in ("PAID", "PARTIAL"), f"invoice {inv_id} with payments is {status}")
    con.close()

    # Same seed, same data; another seed, other data.
    check(dump(seed(b, 7)) == dump(db), "the same seed gives the same data")
    check(dump(seed(c, 8))["contacts"] != dump(db)["contacts"], "another seed gives other contacts")

    # A folder that holds data is refused and left alone; bad options are refused.
    again = run(a, *ARGS)
    check(again.returncode == 1 and "already holds data" in again.stderr, "a filled folder is refused")
    with sqlite3.connect(db) as con:
        check(con.execute("SELECT count(*) FROM contacts").fetchone()[0] == SIZES["contacts"],
              "the refused run wrote nothing")
    with tempfile.TemporaryDirectory() as d:
        check(run(d, "--gigs", "-1").returncode == 2, "a negative count is refused")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("seed tool ok")
