#!/usr/bin/python3
"""Checks the translation table src/translations.json.

Usage: check_vocabulary.py [TABLE [EXPECTED]]

Without arguments the table and tests/data/vocabulary_expected.json of this
repository are checked. Prints every problem found and exits with 1, or
prints "vocabulary ok: 1077 keys" and exits with 0.
"""
import json
import os
import re
import sys

LANGS = ("de", "en")
TOTAL_KEYS = 1077

# Families by prefix, in the order the table lists them, with their sizes.
FAMILIES = [
    ("set_", 109), ("fin_", 108), ("gig_", 101), ("con_", 62), ("gigdlg_", 55),
    ("backup_", 74), ("pdf_", 54), ("dash_", 45), ("contr_", 46), ("setl_", 45),
    ("cal_", 39), ("exp_", 39), ("invdlg_", 42), ("act_", 33), ("condlg_", 27),
    ("trkdlg_", 15), ("mail_", 26), ("rem_", 13), ("cat_", 10), ("nah_", 10),
    ("tb_", 10), ("nav_", 9), ("common_", 52), ("help_", 6), ("pm_", 6),
    ("upd_", 13), ("pipe_", 5), ("sec_", 5), ("qa_", 4), ("lang_", 5),
    ("notify_", 3), ("search_", 3), ("country_", 1), ("placeholder_", 1),
    ("status_", 1),
]

ALLOWED_PLACEHOLDERS = set(
    "n count total x y name names title label number nr gig profile status s "
    "error err path dir filename p remote host port ver cur new date due valid "
    "done year age amount gross eur value v rate km t bpm".split()
)

# Keys that the code builds from a prefix and a value or reaches through a
# fixed table; they must exist and carry no placeholders.
BUILT_KEYS = (
    ["cal_month_%d" % i for i in range(1, 13)]
    + ["cal_wd_%d" % i for i in range(7)]
    + ["fin_mon_%d" % i for i in range(12)]
    + ["cal_mode_" + m for m in ("upcoming", "year", "all")]
    + ["fin_status_" + s for s in ("draft", "sent", "partial", "paid", "overdue",
                                   "cancelled", "accepted", "rejected", "expired")]
    + ["gigdlg_status_" + s for s in ("inquiry", "offer_sent", "confirmed",
                                      "completed", "cancelled")]
    + ["condlg_type_" + t for t in ("club", "agency", "private", "other")]
    + ["nav_" + v for v in ("dashboard", "contacts", "gigs", "calendar", "finance",
                            "setlists", "contracts", "backup", "settings")]
    + ["cat_" + c for c in ("club", "festival", "wedding", "corporate", "private",
                            "openair", "bar", "residency", "radio", "other")]
    + ["pm_" + m for m in ("transfer", "cash", "paypal", "stripe", "klarna", "check")]
)

KEY_RE = re.compile(r"[a-z0-9]+(?:_[a-z0-9]+)+")
PLACEHOLDER_RE = re.compile(r"\{([^{}]*)\}")
NAME_RE = re.compile(r"[a-z]+")


def family_of(key):
    return key.split("_", 1)[0] + "_"


def load_json(path, problems):
    def no_duplicates(pairs):
        obj = {}
        for name, value in pairs:
            if name in obj:
                problems.append("%s: duplicate member %r" % (path, name))
            obj[name] = value
        return obj

    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=no_duplicates)
    except (OSError, ValueError) as exc:
        problems.append("%s: cannot read: %s" % (path, exc))
        return None


def placeholders(text):
    """Returns (set of placeholder names, list of problems) of one text."""
    names, issues = set(), []
    for m in PLACEHOLDER_RE.finditer(text):
        name = m.group(1)
        if not NAME_RE.fullmatch(name):
            issues.append("malformed placeholder {%s}" % name)
        elif name not in ALLOWED_PLACEHOLDERS:
            issues.append("placeholder {%s} is not an allowed name" % name)
        names.add(name)
    rest = PLACEHOLDER_RE.sub("", text)
    if "{" in rest or "}" in rest:
        issues.append("stray brace outside placeholders")
    return names, issues


def check_table(table, problems):
    if not isinstance(table, dict):
        problems.append("table: not a JSON object")
        return {}
    good = {}
    for key, entry in table.items():
        if not KEY_RE.fullmatch(key):
            problems.append("%s: key is not lower-case words joined by underscores" % key)
        if not isinstance(entry, dict) or set(entry) != set(LANGS):
            problems.append("%s: entry must be an object with exactly \"de\" and \"en\"" % key)
            continue
        texts = {}
        for lang in LANGS:
            text = entry[lang]
            if not isinstance(text, str) or not text:
                problems.append("%s.%s: missing or empty text" % (key, lang))
                continue
            names, issues = placeholders(text)
            problems.extend("%s.%s: %s" % (key, lang, i) for i in issues)
            texts[lang] = names
        if len(texts) == 2 and texts["de"] != texts["en"]:
            problems.append("%s: placeholders differ: de %s, en %s"
                            % (key, sorted(texts["de"]), sorted(texts["en"])))
        good[key] = texts
    return good


def check_families(keys, problems):
    if len(keys) != TOTAL_KEYS:
        problems.append("table has %d keys, expected %d" % (len(keys), TOTAL_KEYS))
    expected = dict(FAMILIES)
    counts = {}
    for key in keys:
        counts[family_of(key)] = counts.get(family_of(key), 0) + 1
    for fam, n in FAMILIES:
        if counts.get(fam, 0) != n:
            problems.append("family %s has %d keys, expected %d" % (fam, counts.get(fam, 0), n))
    for fam in sorted(set(counts) - set(expected)):
        problems.append("unknown family %s (%d keys)" % (fam, counts[fam]))
    # Families stand together, in the listed order.
    seen = []
    for key in keys:
        fam = family_of(key)
        if not seen or seen[-1] != fam:
            seen.append(fam)
    listed = [f for f, _ in FAMILIES if f in seen]
    if seen != listed:
        problems.append("families are not grouped in the listed order")


def check_built_keys(table, names, problems):
    for key in BUILT_KEYS:
        if key not in table:
            problems.append("%s: built key missing" % key)
        elif any(names.get(key, {}).get(lang) for lang in LANGS):
            problems.append("%s: built key must not carry placeholders" % key)


def check_expected(table, expected, problems):
    if not isinstance(expected, list) or not expected:
        problems.append("expected pairs: not a non-empty JSON array")
        return
    for i, pair in enumerate(expected):
        if not isinstance(pair, dict) or "key" not in pair or not (set(pair) - {"key"}) \
                or not set(pair) <= {"key", "de", "en"}:
            problems.append("expected pair #%d: malformed" % i)
            continue
        key = pair["key"]
        if key not in table:
            problems.append("%s: expected text, but the key is missing" % key)
            continue
        for lang in LANGS:
            if lang in pair and table[key].get(lang) != pair[lang]:
                problems.append("%s.%s: text %r, expected %r"
                                % (key, lang, table[key].get(lang), pair[lang]))


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    table_path = argv[1] if len(argv) > 1 else os.path.join(root, "src", "translations.json")
    expected_path = argv[2] if len(argv) > 2 else os.path.join(
        root, "tests", "data", "vocabulary_expected.json")
    problems = []
    table = load_json(table_path, problems)
    expected = load_json(expected_path, problems)
    if table is not None:
        names = check_table(table, problems)
        if isinstance(table, dict):
            check_families(list(table), problems)
            check_built_keys(table, names, problems)
            if expected is not None:
                check_expected(table, expected, problems)
    if problems:
        for p in problems:
            print(p)
        print("%d problem(s)" % len(problems))
        return 1
    print("vocabulary ok: %d keys" % len(table))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
