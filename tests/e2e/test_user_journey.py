"""End to end, as a user: the real program on a fresh HOME, driven through its own windows.

First run: a contact, a gig for it, an invoice from the gig, a payment, a contract with its PDF,
a setlist for the gig and a backup; then the window is closed. Second run: everything is found
again on screen. Between the runs the program's own files are read with independent tools
(sqlite3, pdftotext, zipfile), so a view showing something the program never stored fails.

Run under an X server (xvfb-run -a); the accessibility and session buses are started here.
Usage: test_user_journey.py TARVELLO_EXECUTABLE SOURCE_DIR
"""

import json
import os
import shutil
import signal
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Contains, Session, close_window, wait_for, windows_of  # noqa: E402

APP_NAME = "Tarvello"
CONTACT = "Club Aurora E2E"
CONTACT_EMAIL = "booking@aurora.example"
GIG_TITLE = "Winternacht E2E"
GIG_FEE = 1200.0
SETLIST = "Warm-up E2E"

# Records the documents the program hands to the desktop, in place of starting a viewer.
OPENER_SCRIPT = """#!/bin/sh
printf '%s\\n' "$*" >> "{record}"
exit 0
"""


class Texts:
    """The program's own German texts, by key, from its translation table."""

    def __init__(self, source_dir):
        with open(os.path.join(source_dir, "src", "translations.json"), encoding="utf-8") as f:
            self._table = json.load(f)

    def __call__(self, key, **values):
        text = self._table[key]["de"]
        for name, value in values.items():
            text = text.replace("{" + name + "}", str(value))
        return text


class Journey:
    def __init__(self, exe, source_dir, home):
        self.exe = exe
        self.T = Texts(source_dir)
        self.home = home
        self.data_dir = os.path.join(home, ".local", "share", APP_NAME)
        self.opened_record = os.path.join(home, "opened.txt")
        bin_dir = os.path.join(home, "bin")
        os.makedirs(bin_dir)
        for opener in ("xdg-open", "gio", "kde-open", "gnome-open"):
            path = os.path.join(bin_dir, opener)
            with open(path, "w") as f:
                f.write(OPENER_SCRIPT.format(record=self.opened_record))
            os.chmod(path, stat.S_IRWXU)
        self.session = Session(home)
        self.session.env["PATH"] = bin_dir + os.pathsep + self.session.env.get("PATH", "")
        self.session.env["BROWSER"] = os.path.join(bin_dir, "xdg-open")
        self.session.env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "detect_leaks=0")
        self.process = None
        self.screen = None

    # --- the program -----------------------------------------------------------------------------

    def start_program(self):
        from screen import Screen
        self.process = self.session.launch([self.exe])
        self.screen = Screen(APP_NAME, self.process)
        self.screen.wait_for_app()
        # Started when the sidebar shows and the dashboard is the chosen section.
        self.screen.find("check box", f"🏠  {self.T('nav_dashboard')}", timeout=60)

    def quit_program(self):
        """Closes the main window as a user does and expects the program to end cleanly."""
        windows = wait_for(lambda: windows_of(self.process.pid, f"^{APP_NAME}"), "the main window on the X server")
        for window in windows:
            close_window(window)
        try:
            code = self.process.wait(30)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end after its window was closed")
        assert code == 0, f"the program ended with status {code}"

    def steps(self):
        return [
            ("first start on a fresh home", self.start_program),
            ("new contact", self.make_contact),
            ("new gig for the contact", self.make_gig),
            ("invoice from the gig", self.make_invoice),
            ("payment of the invoice", self.add_payment),
            ("setlist for the gig", self.make_setlist),
            ("contract for the gig, with its PDF", self.make_contract),
            ("backup", self.make_backup),
            ("quit", self.quit_program),
            ("the stored records, read with other tools", self.check_files),
            ("second start", self.start_program),
            ("everything found again", self.find_everything),
            ("quit again", self.quit_program),
        ]

    # --- steps of the first run ------------------------------------------------------------------

    def db(self):
        connection = sqlite3.connect(f"file:{os.path.join(self.data_dir, 'tarvello.db')}?mode=ro", uri=True)
        connection.row_factory = sqlite3.Row
        return connection

    def section(self, key, emoji):
        s = self.screen
        s.click_item("check box", f"{emoji}  {self.T(key)}")

    def make_contact(self):
        s, T = self.screen, self.T
        self.section("nav_contacts", "👥")
        s.click_item("push button", "＋")
        dialog = s.dialog(T("condlg_title_new"))
        s.set_text(s.find("text", T("condlg_lbl_name"), dialog), CONTACT)
        s.set_text(s.find("text", T("condlg_lbl_email"), dialog), CONTACT_EMAIL)
        s.click_item("push button", T("common_save"), dialog)
        s.wait_gone(dialog, "the contact dialog")
        s.find("list item", lambda n: CONTACT in n)

    def make_gig(self):
        s, T = self.screen, self.T
        self.section("nav_gigs", "🎵")
        s.click_item("page tab", f"📋  {T('gig_tab_list')}")
        s.click_item("push button", "＋")
        dialog = s.dialog(T("gigdlg_title_new"))
        s.set_text(s.find("text", T("gigdlg_lbl_title"), dialog), GIG_TITLE)
        # The organizer field finds a contact by its entry's text, as typing does.
        organizer = s.labelled(T("gigdlg_lbl_organizer"), dialog)
        s.choose(organizer, CONTACT, at_right=True)
        s.set_value(s.find("spin button", T("gigdlg_lbl_fee"), dialog), GIG_FEE)
        s.click_item("push button", T("common_save"), dialog)
        s.wait_gone(dialog, "the gig dialog")
        s.find("list item", Contains(GIG_TITLE))
        s.find("label", Contains(CONTACT))

    def make_invoice(self):
        s, T = self.screen, self.T
        self.section("nav_finance", "💰")
        s.click_item("page tab", Contains(T("fin_tab_invoices")))
        s.click_item("push button", T("fin_new_invoice"))
        dialog = s.dialog(T("invdlg_title_new_invoice"))
        s.choose(s.find("combo box", T("invdlg_no_gig"), dialog), Contains(GIG_TITLE))
        # Choosing the gig fills the contact and the gig's fee as the invoice's item.
        s.find("combo box", Contains(CONTACT), dialog)
        s.find("table cell", Contains("1.200,00"), dialog)
        s.click_item("push button", Contains(T("invdlg_save_invoice")), dialog)
        s.wait_gone(dialog, "the invoice dialog")
        s.find("table cell", Contains(CONTACT))

    def add_payment(self):
        s, T = self.screen, self.T
        s.click_item("table cell", Contains(CONTACT))
        s.click_item("page tab", T("fin_tab_payments"))
        s.click_item("push button", T("fin_add_payment"))
        dialog = s.dialog(T("invdlg_payment_title"))
        # The amount is preset to what is still open: the whole invoice.
        s.click_item("push button", Contains(T("common_save")), dialog)
        s.wait_gone(dialog, "the payment dialog")
        # The whole amount paid: the payment is listed and the invoice counts as paid.
        s.find("table cell", Contains("1.428,00"), lambda: s.table(T("fin_col_pay_method")))
        s.find("label", T("fin_status_prefix", s=T("fin_status_paid")))

    def make_setlist(self):
        s, T = self.screen, self.T
        self.section("nav_setlists", "🎧")
        s.click_item("push button", T("setl_new_btn"))
        name_dialog = s.dialog(T("setl_new_title"))
        s.set_text(s.find("text", None, name_dialog), SETLIST)
        s.click_item("push button", "OK", name_dialog)
        s.wait_gone(name_dialog, "the setlist name prompt")
        gig_dialog = s.dialog(T("setl_link_gig_title"))
        # "no gig" stands first; typing narrows the list to the gig, which is then clicked.
        s.find("list item", T("setl_no_gig"), gig_dialog)
        s.set_text(s.find("text", None, gig_dialog), GIG_TITLE)
        s.click_item("list item", Contains(GIG_TITLE), gig_dialog)
        s.click_item("push button", "OK", gig_dialog)
        s.wait_gone(gig_dialog, "the gig choice")
        s.find("list item", Contains(SETLIST))

    def _contracts_section(self):
        s, T = self.screen, self.T
        self.section("nav_contracts", "📄")
        return s.find("push button", "＋ " + T("contr_new_contract_create"))

    def make_contract(self):
        s, T = self.screen, self.T
        s.click(self._contracts_section())
        dialog = s.dialog(T("contr_new_contract_title"))
        # The only gig and the default template are chosen; the preview is the rendered template.
        s.find("combo box", Contains(GIG_TITLE), dialog)
        wait_for(lambda: any(CONTACT in s.text_of(t) for t in s.find_all("text", None, dialog)),
                 "the preview to show the template rendered with the gig's contact")
        s.click_item("push button", "📄  " + T("contr_create_contract"), dialog)
        s.wait_gone(dialog, "the new-contract dialog")
        contracts = lambda: s.table(T("contr_col_gig"))  # noqa: E731
        s.click_item("table cell", GIG_TITLE, contracts)
        s.find("label", Contains(T("contr_status_prefix", status="")))
        s.click_item("push button", "📄 PDF")
        self.contract_pdf = wait_for(self._opened_pdf, "the contract PDF handed to the desktop's opener")

    def _opened_pdf(self):
        if not os.path.exists(self.opened_record):
            return None
        with open(self.opened_record, encoding="utf-8") as f:
            for line in f:
                path = line.strip()
                if path.startswith("file://"):
                    path = urllib.parse.unquote(path[len("file://"):])
                if os.path.basename(path).startswith("Vertrag_") and path.endswith(".pdf"):
                    return path
        return None

    def make_backup(self):
        s, T = self.screen, self.T
        self.section("nav_backup", "💾")
        s.click_item("push button", f"💾  {T('backup_create_btn')}")
        s.find("label", Contains(T("backup_created_status", name="")), timeout=60)
        self.backup_name = wait_for(self._backup_file, "the backup file")
        s.find("table cell", self.backup_name)

    def _backup_file(self):
        folder = os.path.join(self.data_dir, "backups")
        zips = sorted(f for f in os.listdir(folder) if f.endswith(".zip"))
        return zips[-1] if zips else None

    def check_files(self):
        db = self.db()
        try:
            contact = one(db, "select * from contacts where name = ? and deleted_at is null", CONTACT)
            assert contact["email"] == CONTACT_EMAIL, dict(contact)
            gig = one(db, "select * from gigs where title = ? and deleted_at is null", GIG_TITLE)
            assert gig["contact_id"] == contact["id"], "the gig is not the contact's"
            assert gig["fee_net"] == GIG_FEE, dict(gig)
            invoice = one(db, "select * from invoices where gig_id = ? and deleted_at is null", gig["id"])
            assert invoice["contact_id"] == contact["id"], "the invoice is not the gig's contact's"
            assert invoice["amount_net"] == GIG_FEE and invoice["amount_gross"] == 1428.0, dict(invoice)
            assert invoice["status"] == "PAID", dict(invoice)
            payment = one(db, "select * from payments where invoice_id = ?", invoice["id"])
            assert payment["amount"] == 1428.0, dict(payment)
            setlist = one(db, "select * from setlists where name = ? and deleted_at is null", SETLIST)
            assert setlist["gig_id"] == gig["id"], "the setlist is not linked to the gig"
            backup = one(db, "select * from backups where filename = ?", self.backup_name)
        finally:
            db.close()
        self.invoice_number = invoice["invoice_number"]
        self.check_contract(gig)
        # The backup holds a database with the records of this run.
        path = os.path.join(self.data_dir, "backups", self.backup_name)
        assert backup["size_bytes"] == os.path.getsize(path), "the backup's recorded size is not its file's"
        with zipfile.ZipFile(path) as archive:
            assert archive.testzip() is None, "the backup archive is damaged"
            copy = os.path.join(self.home, "backup-copy.db")
            with open(copy, "wb") as f:
                f.write(archive.read("tarvello.db"))
        backed_up = sqlite3.connect(copy)
        try:
            names = [r[0] for r in backed_up.execute("select name from contacts")]
            assert CONTACT in names, f"the backup has no contact {CONTACT!r}: {names}"
            assert backed_up.execute("select count(*) from payments").fetchone()[0] == 1
        finally:
            backed_up.close()

    def check_contract(self, gig):
        db = self.db()
        try:
            contract = one(db, "select * from contracts where gig_id = ? and deleted_at is null", gig["id"])
        finally:
            db.close()
        expected = os.path.join(self.data_dir, "pdfs", f"Vertrag_{GIG_TITLE}_{contract['id']}.pdf")
        assert os.path.realpath(self.contract_pdf) == os.path.realpath(expected), (self.contract_pdf, expected)
        assert contract["filepath"] and os.path.realpath(contract["filepath"]) == os.path.realpath(expected), dict(contract)
        text = subprocess.run(["pdftotext", "-layout", expected, "-"], capture_output=True, text=True, check=True).stdout
        for wanted in (CONTACT, "1.200,00"):
            assert wanted in text, f"the contract PDF does not show {wanted!r}:\n{text[:2000]}"

    # --- the second run --------------------------------------------------------------------------

    def find_everything(self):
        s, T = self.screen, self.T
        self.section("nav_contacts", "👥")
        s.click_item("list item", Contains(CONTACT))
        s.find("label", Contains(CONTACT_EMAIL))
        self.section("nav_gigs", "🎵")
        s.click_item("page tab", f"📋  {T('gig_tab_list')}")
        s.click_item("list item", Contains(GIG_TITLE))
        s.find("label", Contains(CONTACT))
        s.find("label", Contains("1.428,00"))
        self.section("nav_finance", "💰")
        s.click_item("page tab", Contains(T("fin_tab_invoices")))
        s.click_item("table cell", self.invoice_number)
        s.find("label", T("fin_status_prefix", s=T("fin_status_paid")))
        s.click_item("page tab", T("fin_tab_payments"))
        s.find("table cell", Contains("1.428,00"), lambda: s.table(T("fin_col_pay_method")))
        self.section("nav_setlists", "🎧")
        s.click_item("list item", Contains(SETLIST))
        s.find("label", Contains(GIG_TITLE))
        self._contracts_section()
        s.click_item("table cell", GIG_TITLE, lambda: s.table(T("contr_col_gig")))
        s.find("label", Contains(T("contr_status_prefix", status="")))
        self.section("nav_backup", "💾")
        s.find("table cell", self.backup_name)


def one(db, sql, *args):
    rows = db.execute(sql, args).fetchall()
    assert len(rows) == 1, f"expected one row for {sql} {args}, found {len(rows)}"
    return rows[0]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    exe, source_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.environ.get("DISPLAY"):
        print("e2e: no X display; run this under xvfb-run -a")
        return 2
    # A stop from outside (ctest's time limit) still runs the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    home = tempfile.mkdtemp(prefix="tarvello-e2e-")
    journey = Journey(exe, source_dir, home)
    started = time.monotonic()
    step = "starting the session"
    try:
        assert not os.path.exists(journey.data_dir), "the home is not fresh"
        journey.session.start()
        for step, action in journey.steps():
            t = time.monotonic()
            action()
            print(f"e2e: {step}: ok ({time.monotonic() - t:.1f} s)", flush=True)
    except Exception:
        print(f"e2e: FAILED at step: {step}", flush=True)
        traceback.print_exc()
        if journey.screen is not None and journey.process is not None and journey.process.poll() is None:
            print("e2e: on screen at the failure:\n" + journey.screen.dump(), flush=True)
        return 1
    finally:
        journey.session.close()
        if os.environ.get("TARVELLO_E2E_KEEP_HOME"):
            print(f"e2e: home kept at {home}")
        else:
            shutil.rmtree(home, ignore_errors=True)
    print(f"e2e: passed in {time.monotonic() - started:.1f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
