// The finance workspace on the real widgets: the line-item editor and the invoice, offer and
// payment dialogs, the invoice and offer lists and details, the finance dashboard with its
// chart, the offer-template and export tabs, with the scripted prompter, a recording file
// opener and a real database in the test's own HOME.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/offer_template_controller.h"
#include "database/engine.h"
#include "formatting.h"
#include "i18n.h"
#include "support/fixtures.h"
#include "support/python.h"
#include "support/user_input.h"
#include "support/work_time.h"
#include "ui/finance/dashboard_tab.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/invoice_dialog.h"
#include "ui/finance/invoice_panels.h"
#include "ui/finance/offer_panels.h"
#include "ui/finance/status_meta.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/choice_model.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/record_views.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using formatting::fmt_money;
using i18n::_;
using models::InvoiceStatus;
using models::OfferStatus;
namespace fc = finance_controller;
using namespace ui::finance;

namespace {

// Builds one line item in the key form that the finance controller's create calls take as
// `fc::ItemMaps`. The keys match the `invoice_items` and `offer_items` columns that the tests
// later read back by name.
QVariantMap item(const QString& desc, double qty, double price, double rate)
{
    return {{QStringLiteral("description"), desc},
            {QStringLiteral("quantity"), qty},
            {QStringLiteral("unit_price"), price},
            {QStringLiteral("tax_rate"), rate}};
}

/// The rows of a table as text, with the columns that an unchanged save may renew left out.
QList<QVariantList> table_rows(const QString& sql)
{
    // The lambda captures `rows` by reference and appends every row of the query. The result is
    // used right after `db_session` returns, so the tests rely on the session running the lambda
    // before it returns.
    QList<QVariantList> rows;
    database::db_session([&](database::Session& s) {
        for (const QVariantList& row : s.rows(sql))
            rows << row;
    });
    // Callers join the results of several queries with `+` and compare whole lists taken before
    // and after an action. Each query must therefore list its rows in a stable order for such a
    // comparison to mean anything.
    return rows;
}

// Each test gets a real database, one scripted prompter and one recording file opener for its
// whole run. Dialogs, answers, texts and save names are queued on `prompter` before the click or
// call that opens them. `prompter.calls` and `opener.opened` are then read back to see which boxes
// appeared and which files were handed on.
class FinanceTest : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it prepares the database and HOME that the emptying and the
        // profile lookup below work in.
        DatabaseTest::SetUp();
        // Run directly, the cases of this executable share one HOME: each starts from empty tables.
        testing_support::empty_tables();
        // Removes the PDF folder from earlier cases. The PDF checks then see only files written by
        // this case, and the test that puts a plain file in the folder's place finds the path
        // free.
        QDir(config::PDF_DIR()).removeRecursively();
        // German is the default language of every case. Literal expectations such as
        // "Teilzahlung", "Bar" or "1.070.989.279.290,11" hold only under it; cases that need
        // English switch with `save_lang` themselves.
        i18n::save_lang(QStringLiteral("de"));
        profile_id = contact_controller::get_default_profile_id();
        // "Anna Berg" becomes the default contact that `invoice()` fills in. Tests that need a
        // second contact create it with `contact()`.
        contact_id = contact(QStringLiteral("Anna Berg"));
    }

    qint64 contact(const QString& name, const QString& company = {})
    {
        // The company key is set only for a non-empty company, so a call without one stores a
        // contact with no company field at all. The dialogs show such a contact by its bare name,
        // as "Anna Berg" is matched in the tests.
        QVariantMap data{{QStringLiteral("name"), name}};
        if (!company.isEmpty())
            data[QStringLiteral("company")] = company;
        return contact_controller::create_contact(profile_id, data).id;
    }

    models::Invoice invoice(const fc::ItemMaps& items, QVariantMap data = {})
    {
        // `data` is taken by value, so the caller's map is left as it was. The default contact is
        // added only when the caller gave none, which lets a test pass another contact, including
        // one it will soft-delete later.
        if (!data.contains(QStringLiteral("contact_id")))
            data[QStringLiteral("contact_id")] = contact_id;
        return fc::create_invoice(profile_id, data, items);
    }

    /// Scripts the next own dialog: `fill` drives it and the result it returns ends the run.
    template <typename Dialog>
    void next_dialog(std::function<void(Dialog&)> fill)
    {
        // Queues one handler in `prompter.dialogs`, to be used by the next dialog the code under
        // test runs through the prompter. The handler returns the dialog's result after `fill`. A
        // fill that clicked save yields Accepted, and one that did nothing yields the dialog's
        // untouched result, which the prompter gets as the run's outcome.
        prompter.dialogs.push_back([fill](QDialog& d) {
            // The cast to a reference throws `std::bad_cast` if another dialog type was opened. A
            // script meant for a payment dialog therefore fails loudly when, for example, an
            // invoice dialog comes up instead.
            fill(dynamic_cast<Dialog&>(d));
            return d.result();
        });
    }

    /// Puts a new finance view into `window`, in the theme `dark` at `size`, and shows it.
    FinanceView* show_finance(ui::MainWindow& window, bool dark, const QSize& size)
    {
        // Created without a parent and handed to `show_as_page` together with the window, theme
        // and size. The caller gets the raw pointer back so that it can drive the view after it is
        // shown.
        auto* view = new FinanceView(profile_id);
        testing_support::show_as_page(window, QStringLiteral("finance"), view, dark, size);
        return view;
    }

    /// Runs `check` on the finance view inside a main window of each look a user meets: both
    /// languages, the smallest window and 1280 x 800, both themes.
    void in_every_look(const std::function<void(ui::MainWindow& window, FinanceView* view)>& check)
    {
        // 2 languages × 2 sizes × 2 themes give eight runs, each with a fresh main window and
        // finance view. A check therefore never sees state left by the previous look.
        for (const char* lang : {"de", "en"}) {
            i18n::save_lang(QString::fromLatin1(lang));
            for (const QSize size : {QSize(config::WINDOW_MIN_WIDTH, config::WINDOW_MIN_HEIGHT), QSize(1280, 800)}) {
                for (const bool dark : {false, true}) {
                    // Only the height names the size in the trace: the smallest window and 800
                    // differ there.
                    SCOPED_TRACE(std::string(lang) + (dark ? " dark " : " light ") + std::to_string(size.height()));
                    ui::MainWindow window;
                    FinanceView* view = show_finance(window, dark, size);
                    // Lets the pending layout and polish events run, so that `check` measures the
                    // widgets as they appear on screen and not as they were first built.
                    QCoreApplication::processEvents();
                    // An ASSERT here returns from `in_every_look` itself, not from just this
                    // iteration. A window that cannot take the size ends all the looks still to
                    // come, and their checks do not run.
                    ASSERT_EQ(window.size(), size);
                    check(window, view);
                }
            }
        }
    }

    // Stands in for message boxes, input and file dialogs and `exec` for the whole test. What it
    // is given to answer is queued on it, and every call it receives is recorded in `calls` with
    // its kind, title and text.
    ui::ScriptedPrompter prompter;
    // While this member lives, `ui::_open_file` records the path in `opened` instead of starting a
    // viewer. The PDF checks can then read the written file with `pdftotext`.
    ui::RecordingFileOpener opener;
    qint64 profile_id = 0;
    qint64 contact_id = 0;
};

// --- Status tables, payment labels, file names -------------------------------------------------

TEST_F(FinanceTest, StatusTablesCoverEveryStatusAndTranslateWhenShown)
{
    // Six invoice statuses (draft, sent, partial, paid, cancelled, overdue) and five offer
    // statuses (draft, sent, accepted, rejected, expired) are expected. A status added without its
    // table entry breaks these counts.
    EXPECT_EQ(INVOICE_STATUS_META().size(), 6U);
    EXPECT_EQ(OFFER_STATUS_META().size(), 5U);
    // Checks label and colour together for one status, in German, before the language switch
    // below.
    EXPECT_EQ(invoice_status_shown(InvoiceStatus::PARTIAL), std::make_pair(QStringLiteral("Teilzahlung"), QStringLiteral("#f57f17")));
    i18n::save_lang(QStringLiteral("en"));
    EXPECT_EQ(invoice_status_shown(InvoiceStatus::PARTIAL).first, QStringLiteral("Partial"));
    // Only draft and sent exist for both kinds of document. They must share label key and colour
    // with their invoice counterparts, so the same status looks the same in both lists.
    for (const auto& [status, meta] : OFFER_STATUS_META())
        if (status == OfferStatus::DRAFT || status == OfferStatus::SENT) {
            const auto& same = INVOICE_STATUS_META().at(status == OfferStatus::DRAFT ? InvoiceStatus::DRAFT : InvoiceStatus::SENT);
            EXPECT_STREQ(meta.label_key, same.label_key);
            EXPECT_EQ(meta.color, same.color);
        }
    // An absent amount is shown as zero money with two decimals, not as a dash or empty text.
    EXPECT_EQ(_fmt(std::nullopt), fmt_money(0.0, 2));
}

TEST_F(FinanceTest, PaymentMethodsStoredCanonicallyWithPresetInsideTheRange)
{
    // Stored methods that are not translated, such as "Crypto", come back unchanged. Empty and
    // absent values give empty text, so a payment without a method shows a blank cell.
    EXPECT_EQ(payment_label(QStringLiteral("Scheck")), QStringLiteral("Scheck"));
    EXPECT_EQ(payment_label(QStringLiteral("Crypto")), QStringLiteral("Crypto"));
    EXPECT_EQ(payment_label(QString()), QString());
    EXPECT_EQ(payment_label(std::nullopt), QString());
    i18n::save_lang(QStringLiteral("en"));
    // The same stored "Scheck" is shown as "Cheque" once the language is English. Only the label
    // changes, while the stored value stays German, as the result check below confirms.
    EXPECT_EQ(payment_label(QStringLiteral("Scheck")), QStringLiteral("Cheque"));

    const struct {
        double remaining;
        double preset;
    } presets[] = {{0.0, 0.01}, {250.5, 250.5}, {-3.0, 0.01}, {250000.0, 99999.99}, {std::nan(""), 0.01}};
    for (const auto& p : presets) {
        PaymentDialog dialog(p.remaining);
        EXPECT_DOUBLE_EQ(dialog.amount_field()->value(), p.preset) << p.remaining;
    }
    PaymentDialog dialog(10.0);
    // Six methods are offered; index 5 reads "Cheque" because the language is still English from
    // the switch above.
    ASSERT_EQ(dialog.method_box()->count(), 6);
    EXPECT_EQ(dialog.method_box()->itemText(5), QStringLiteral("Cheque"));
    dialog.method_box()->setCurrentIndex(5);
    dialog.note_field()->setText(QStringLiteral("  late  "));
    // `get_result` maps the chosen label back to the stored "Scheck", trims the blanks around the
    // note and dates the payment today when the date was left alone.
    const QVariantMap r = dialog.get_result();
    EXPECT_EQ(r.value(QStringLiteral("method")).toString(), QStringLiteral("Scheck"));
    EXPECT_EQ(r.value(QStringLiteral("notes")).toString(), QStringLiteral("late"));
    EXPECT_EQ(r.value(QStringLiteral("date")).toDate(), QDate::currentDate());
}

TEST_F(FinanceTest, DocumentFileNamesHoldNoCharacterAnySystemRefuses)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("A/B-2026-001"), QStringLiteral("A-B-2026-001")},
        {QStringLiteral("RE\\2026:001*?\"<>|"), QStringLiteral("RE-2026-001------")},
        {QStringLiteral("RE-2026-001. "), QStringLiteral("RE-2026-001")},
        {QStringLiteral("tab\there"), QStringLiteral("tab-here")},
        {QStringLiteral("CON"), QStringLiteral("_CON")},
        {QStringLiteral(""), QStringLiteral("_")},
        {QStringLiteral("Rechnung Ä-1"), QStringLiteral("Rechnung Ä-1")},
        // Line, paragraph and format characters, the right-to-left override among them.
        {QStringLiteral("a\u0085b\u2028c\u2029d"), QStringLiteral("a-b-c-d")},
        {QStringLiteral("\uFEFFRE\u200B1\u00AD"), QStringLiteral("-RE-1")},
        // What the user wrote with invisible characters stays: the joiners of a family emoji and
        // of a Persian word, a variation selector; a soft hyphen only marked a break and goes.
        {QStringLiteral("👨\u200D👩\u200D👧"), QStringLiteral("👨\u200D👩\u200D👧")},
        {QStringLiteral("می\u200Cخواهم"), QStringLiteral("می\u200Cخواهم")},
        {QStringLiteral("\u2764\uFE0F Liebe"), QStringLiteral("\u2764\uFE0F Liebe")},
        {QStringLiteral("Konzert\u00ADsaal"), QStringLiteral("Konzertsaal")},
        {QStringLiteral("a\u200Eb\u2066c\u2069d\u061Ce"), QStringLiteral("a-b-c-d-e")}, // direction marks and isolates
        {QStringLiteral("Setlist_RLO\u202Efdp.exe"), QStringLiteral("Setlist_RLO-fdp.exe")},
        {QString::fromUcs4(U"tag\U000E0041x"), QStringLiteral("tag-x")}, // a format character beyond U+FFFF
        {QStringLiteral("Über 😀 \u00A0"), QStringLiteral("Über 😀 \u00A0")}};
    // The input is printed on failure, so the case that broke can be read off directly.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ui::safe_file_name(in), out) << in.toStdString();
}

TEST_F(FinanceTest, LongFileNamesAreCutToTheFileSystemsBytesKeepingTheExtension)
{
    // The worked cases below show a cap of 255 bytes: 251 × "x" + ".pdf" is 255 bytes and is kept.
    // Two-byte "ü": 125 × 2 + 4 = 254, since one more would reach 256. Three-byte "€": 83 × 3 + 4
    // = 253. Four-byte "😀": 62 × 4 + 4 = 252. "e" with U+0301 takes 3 bytes: 83 × 3 + 4 = 253. The
    // thumb with skin tone takes 8 bytes: 31 × 8 + 4 = 252.
    const QString pdf = QStringLiteral(".pdf");
    struct Case {
        QString name;
        QString extension;
        QString expected_start; // the cut name starts so, and nothing is left of what follows
    };
    // Two, three and four bytes a character; an accent stays on its letter, an emoji keeps its
    // skin tone, and the cut end loses its blank.
    const Case cases[] = {{QString(300, u'x'), pdf, QString(251, u'x')},
                          {QString(300, u'ü'), pdf, QString(125, u'ü')},
                          {QString(100, u'€'), pdf, QString(83, u'€')},
                          {QStringLiteral("😀").repeated(100), pdf, QStringLiteral("😀").repeated(62)},
                          {QStringLiteral("e\u0301").repeated(100), pdf, QStringLiteral("e\u0301").repeated(83)},
                          {QStringLiteral("👍🏽").repeated(50), pdf, QStringLiteral("👍🏽").repeated(31)},
                          {QString(250, u'x') + QStringLiteral(" ."), pdf, QString(250, u'x')},
                          {QString(300, u'y'), QStringLiteral("_12.pdf"), QString(248, u'y')},
                          {QString(260, u'z'), QString(), QString(255, u'z')},
                          // A reserved name gets its "_" within the same bytes.
                          {QStringLiteral("CON.") + QString(300, u'a'), pdf, QStringLiteral("_CON.") + QString(246, u'a')},
                          // One character as a reader sees it, but longer than a name may be: cut
                          // between its accents rather than lost.
                          {QStringLiteral("a") + QString(300, QChar(0x0301)), pdf,
                           QStringLiteral("a") + QString(125, QChar(0x0301))},
                          {QStringLiteral("Set ") + QStringLiteral("a") + QString(300, QChar(0x0301)), pdf,
                           QStringLiteral("Set")}};
    // Further cases: "_12.pdf" leaves 255 − 7 = 248 bytes of name. With no extension all 255 bytes
    // are name. "CON." plus 300 × "a" becomes "_CON." and 246 × "a", 5 + 246 + 4 = 255, the "_"
    // counting inside the cap. A single "a" with 300 accents keeps 1 + 125 × 2 = 251 bytes. After
    // "Set " the whole cluster goes and the trailing blank is dropped, leaving "Set.pdf".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.left(3).toStdString() + " " + std::to_string(c.name.size()));
        const QString file = ui::safe_file_name(c.name, c.extension);
        EXPECT_EQ(file, c.expected_start + c.extension);
        // The byte count is taken on UTF-8, the encoding the cap is measured in here.
        EXPECT_LE(file.toUtf8().size(), ui::kMaxFileNameBytes);
        // A round trip through UTF-8 changes a string only if a surrogate pair was split, so
        // equality proves the cut fell between whole code points.
        EXPECT_EQ(QString::fromUtf8(file.toUtf8()), file); // no character cut in half
    }
    // Names that fit stay whole.
    const QString fits = QString(251, u'x');
    // 251 + 4 = 255 bytes exactly at the cap: a name that fits is returned whole with its
    // extension.
    EXPECT_EQ(ui::safe_file_name(fits, pdf), fits + pdf);
}

// --- Line-item editor and dialogs ----------------------------------------------------------------

TEST_F(FinanceTest, EditorSumsRowsDeletesAndRenumbers)
{
    // A fresh editor has no rows, so all three sums show the dash.
    ItemsEditor editor;
    EXPECT_EQ(editor.net_label()->text(), _("common_dash"));
    editor._add_row(QStringLiteral("A"), 2, 100.0, 19.0);
    editor._add_row(QStringLiteral("B"), 1, 50.0, 7.0);
    // Worked sums: A is 2 × 100 = 200 with 38 VAT at 19 %, B is 50 with 3.50 VAT at 7 %. That
    // gives net 250, VAT 41.50 and gross 291.50. The line total of row 0 is the net 200, without
    // its tax.
    EXPECT_EQ(editor.net_label()->text(), _("invdlg_sum_net", {{"value", fmt_money(250.0, 2)}}));
    EXPECT_EQ(editor.vat_label()->text(), _("invdlg_sum_vat", {{"value", fmt_money(41.5, 2)}}));
    EXPECT_EQ(editor.gross_label()->text(), _("invdlg_sum_gross", {{"value", fmt_money(291.5, 2)}}));
    EXPECT_EQ(editor.table()->item(0, ItemsEditor::COL_TOT)->text(), fmt_money(200.0, 2));
    EXPECT_EQ(editor.tax_box(1)->currentText(), QStringLiteral("7 %"));

    // A row added by the button starts with an empty description, quantity 1, price 0 and 19 %.
    // This is the default that the other dialogs' first rows use too.
    QTest::mouseClick(editor.add_button(), Qt::LeftButton);
    ASSERT_EQ(editor.row_count(), 3);
    EXPECT_EQ(editor.desc_field(2)->text(), QString());
    EXPECT_DOUBLE_EQ(editor.qty_field(2)->value(), 1.0);
    EXPECT_DOUBLE_EQ(editor.price_field(2)->value(), 0.0);
    EXPECT_EQ(editor.tax_box(2)->currentText(), QStringLiteral("19 %"));

    // Deleting B leaves A and the empty new row; the new row is renumbered from 3 to 2. The gross
    // is A's 200 × 1.19 = 238.
    QTest::mouseClick(editor.delete_button(1), Qt::LeftButton);
    ASSERT_EQ(editor.row_count(), 2);
    EXPECT_EQ(editor.table()->item(1, ItemsEditor::COL_POS)->text(), QStringLiteral("2"));
    EXPECT_EQ(editor.desc_field(1)->text(), QString());
    EXPECT_EQ(editor.gross_label()->text(), _("invdlg_sum_gross", {{"value", fmt_money(238.0, 2)}}));

    // Rates the choices do not hold stay selectable and are saved back as they were.
    editor.load_items({models::LineItem{0, QStringLiteral("old"), 1.0, 10.0, 16.0, 0},
                       models::LineItem{0, QStringLiteral("z"), 1.0, 10.0, 0.0, 1}});
    // 16 % is not among the choices, yet it is shown and stays selected. `get_items` hands 16.0
    // back, so loading and saving an old invoice does not move its rate to the nearest choice.
    EXPECT_EQ(editor.tax_box(0)->currentText(), QStringLiteral("16 %"));
    EXPECT_EQ(editor.tax_box(1)->currentText(), QStringLiteral("0 %"));
    EXPECT_DOUBLE_EQ(editor.get_items()[0].value(QStringLiteral("tax_rate")).toDouble(), 16.0);
    EXPECT_DOUBLE_EQ(editor.get_items()[1].value(QStringLiteral("tax_rate")).toDouble(), 0.0);
}

TEST_F(FinanceTest, SumsBeyondTheRangeShowTheDashAndTheirSaveIsRefusedWithTheRule)
{
    InvoiceDialog dialog(profile_id);
    ItemsEditor* e = dialog.editor();
    // Nine rows at the top of the fields' ranges: each row fits, the gross of all does not.
    for (int row = 1; row < 9; ++row)
        QTest::mouseClick(e->add_button(), Qt::LeftButton);
    // The dialog opens with one row, so eight clicks give nine rows.
    ASSERT_EQ(e->row_count(), 9);
    for (int row = 0; row < 9; ++row) {
        QDoubleSpinBox* quantity = e->qty_field(row);
        // Selecting all first makes the typed "99999" replace the preset quantity 1 instead of
        // being added to it. The price is set directly because typing is only needed to show that
        // no box appears.
        quantity->selectAll();
        QTest::keyClicks(quantity, QStringLiteral("99999"));
        e->price_field(row)->setValue(999999.99);
    }
    EXPECT_EQ(e->table()->item(8, ItemsEditor::COL_TOT)->text(), fmt_money(99999 * 999999.99, 2));
    const QString dash = _("common_dash");
    EXPECT_EQ(e->net_label()->text(), _("invdlg_sum_net", {{"value", dash}}));
    EXPECT_EQ(e->vat_label()->text(), _("invdlg_sum_vat", {{"value", dash}}));
    EXPECT_EQ(e->gross_label()->text(), _("invdlg_sum_gross", {{"value", dash}}));
    // Going beyond the sums' range while typing only changes the labels. The refusal waits for the
    // save.
    EXPECT_TRUE(prompter.calls.empty()) << "typing shows no box";

    // Exactly one critical box is expected: the save is refused once, with the rule, and no second
    // error follows.
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    const auto refused = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(refused.size(), 1U);
    // The rule names the field as the user reads it, in the user's language.
    EXPECT_TRUE(refused[0].text.startsWith(QStringLiteral("Summe brutto: 1.070.989.279.290,11 liegt außerhalb")))
        << refused[0].text.toStdString();
    EXPECT_TRUE(refused[0].text.contains(QStringLiteral("zwischen -1.000.000.000.000 und 1.000.000.000.000")))
        << refused[0].text.toStdString();
    // A refused save leaves no result, so nothing would be stored.
    EXPECT_FALSE(dialog.get_result());

    // One row fewer is within the range: the sums are back.
    QTest::mouseClick(e->delete_button(8), Qt::LeftButton);
    const auto totals = fc::calc_totals(e->get_items());
    EXPECT_EQ(e->gross_label()->text(), _("invdlg_sum_gross", {{"value", fmt_money(totals.gross, 2)}}));
}

TEST_F(FinanceTest, NewInvoiceSumsEqualTheStoredTotalsAndThePdf)
{
    FinanceView view(profile_id);
    QString shown_net, shown_vat, shown_gross;
    // The labels are captured inside the dialog, before the save. They are compared afterwards
    // with the totals the controller stored, so the sums shown and the sums stored must round
    // alike.
    next_dialog<InvoiceDialog>([&](InvoiceDialog& d) {
        ItemsEditor* e = d.editor();
        // Empties the default first row, so that only the three rows added here make up the
        // invoice.
        e->load_items({});
        e->_add_row(QStringLiteral("Kabel"), 3, 0.35, 19.0);
        e->_add_row(QStringLiteral("Getränke"), 7, 1.15, 7.0);
        e->_add_row(QStringLiteral("Set"), 1, 199.99, 19.0);
        shown_net = e->net_label()->text();
        shown_vat = e->vat_label()->text();
        shown_gross = e->gross_label()->text();
        QTest::mouseClick(d.save_button(), Qt::LeftButton);
    });
    // `_new_invoice` runs the scripted dialog through the prompter and leaves the invoices tab at
    // the front.
    view._new_invoice();
    EXPECT_EQ(view.tabs()->currentIndex(), FinanceView::IDX_INVOICES);
    const auto invoices = fc::get_all_invoices(profile_id);
    ASSERT_EQ(invoices.size(), 1U);
    const models::Invoice& inv = invoices.front();
    EXPECT_EQ(shown_net, _("invdlg_sum_net", {{"value", fmt_money(inv.amount_net, 2)}}));
    EXPECT_EQ(shown_vat, _("invdlg_sum_vat", {{"value", fmt_money(inv.amount_tax, 2)}}));
    EXPECT_EQ(shown_gross, _("invdlg_sum_gross", {{"value", fmt_money(inv.amount_gross, 2)}}));
    EXPECT_EQ(view.invoice_list()->model()->rowCount(), 1);

    // Opening the stored invoice loads the detail, so its PDF button has a record to write.
    view.open_invoice(inv.id);
    ASSERT_TRUE(view.invoice_detail()->invoice());
    QTest::mouseClick(view.invoice_detail()->pdf_button(), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1U);
    // The PDF is named after the invoice number with ".pdf", as the opener received it.
    EXPECT_EQ(QFileInfo(opener.opened[0]).fileName(), inv.invoice_number + QStringLiteral(".pdf"));
    // `pdftotext -layout` prints the PDF's text to standard output ("-"). The amounts are then
    // searched as plain numbers with two decimals.
    const auto text = testing_support::run_program(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), opener.opened[0], QStringLiteral("-")});
    ASSERT_EQ(text.exit_code, 0) << text.err.toStdString();
    for (const double amount : {*inv.amount_net, *inv.amount_gross})
        EXPECT_TRUE(text.out.contains(formatting::fmt_number(amount, 2))) << amount << text.out.toStdString();
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

TEST_F(FinanceTest, ChosenGigFillsTheItemsButLoadingAnInvoiceNever)
{
    // The host has a company, so its entry in the contact box shows the company after the name.
    const qint64 host = contact(QStringLiteral("Club Host"), QStringLiteral("Halle GmbH"));
    const QDate ahead = QDate::currentDate().addMonths(1);
    const qint64 gig = gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Summer party")},
                                                               {QStringLiteral("date"), ahead},
                                                               {QStringLiteral("location_name"), QStringLiteral("Hall 5")},
                                                               {QStringLiteral("fee_net"), 800.0},
                                                               {QStringLiteral("tax_rate"), 7.0},
                                                               {QStringLiteral("travel_km"), 120.0},
                                                               {QStringLiteral("travel_rate"), 0.30},
                                                               {QStringLiteral("contact_id"), host}})
                           .gig.id;
    {
        InvoiceDialog dialog(profile_id);
        // Without a gig the due date is 14 days after today, the default term.
        EXPECT_EQ(dialog.second_date_field()->date(), QDate::currentDate().addDays(14));
        EXPECT_EQ(dialog.editor()->desc_field(0)->text(), QStringLiteral("DJ-Auftritt"));
        // The gig's position in `gig_ids` is used as its index in the box, so the ids line up with
        // the box's entries. The ASSERT catches `find` returning the end.
        const int index = int(std::find(dialog.gig_ids().begin(), dialog.gig_ids().end(), gig) - dialog.gig_ids().begin());
        ASSERT_LT(index, dialog.gig_box()->count());
        EXPECT_EQ(dialog.contact_box()->itemText(1), QStringLiteral("Club Host  (Halle GmbH)"));
        // Emitting `activated` acts like a user's pick. `setCurrentIndex` alone would not emit
        // `activated`, and the gig's items come from that signal.
        Q_EMIT dialog.gig_box()->activated(index);
        ASSERT_EQ(dialog.editor()->row_count(), 2);
        // Worked: the gig gives two rows, "title – location" at the fee of 800 with the gig's 7 %,
        // and travel of 120 km × 0.30 = 36.00 at 0 %. The invoice date moves to the gig's date,
        // and the due date keeps the 14-day term from it.
        EXPECT_EQ(dialog.editor()->desc_field(0)->text(), QStringLiteral("Summer party – Hall 5"));
        EXPECT_DOUBLE_EQ(dialog.editor()->price_field(0)->value(), 800.0);
        EXPECT_EQ(dialog.editor()->tax_box(0)->currentText(), QStringLiteral("7 %"));
        EXPECT_EQ(dialog.editor()->desc_field(1)->text(), QStringLiteral("Fahrtkosten"));
        EXPECT_DOUBLE_EQ(dialog.editor()->price_field(1)->value(), 36.0);
        EXPECT_EQ(dialog.editor()->tax_box(1)->currentText(), QStringLiteral("0 %"));
        EXPECT_EQ(dialog.date_field()->date(), ahead);
        EXPECT_EQ(dialog.second_date_field()->date(), ahead.addDays(14));
        // The contact moves to the gig's host.
        EXPECT_EQ(dialog.contact_ids()[std::size_t(dialog.contact_box()->currentIndex())], host);
        // The first entry ("no gig") leaves everything as it is.
        Q_EMIT dialog.gig_box()->activated(0);
        // Entry 0 is "no gig": picking it neither clears nor replaces the two gig rows.
        EXPECT_EQ(dialog.editor()->row_count(), 2);
    }
    // A stored invoice of that gig with its own items and another contact opens as stored.
    const auto stored = invoice({item(QStringLiteral("Eigene Position"), 2, 55.0, 19.0)},
                                {{QStringLiteral("gig_id"), gig}, {QStringLiteral("notes"), QStringLiteral("n")}});
    // Loading an invoice that belongs to the same gig must not rebuild its items from the gig. The
    // stored row, the stored contact (Anna, not the gig's host) and the stored date stay.
    InvoiceDialog edit(profile_id, fc::get_invoice(stored.id));
    EXPECT_EQ(edit.windowTitle(), _("invdlg_title_edit_invoice"));
    ASSERT_EQ(edit.editor()->row_count(), 1);
    EXPECT_EQ(edit.editor()->desc_field(0)->text(), QStringLiteral("Eigene Position"));
    EXPECT_EQ(edit.contact_ids()[std::size_t(edit.contact_box()->currentIndex())], contact_id);
    EXPECT_EQ(edit.gig_ids()[std::size_t(edit.gig_box()->currentIndex())], gig);
    EXPECT_EQ(edit.date_field()->date(), QDate::currentDate());
}

/// Shows `dialog` as the active window, so that it takes the keyboard focus as on screen.
void activate(QDialog& dialog)
{
    // The ASSERT inside a helper only returns from the helper. Callers that need the focus check
    // it again, as the `ASSERT_EQ` on the focus widget does.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

TEST_F(FinanceTest, TypedAmountsInTheItemCellsReplaceTheOldValue)
{
    FinanceView view(profile_id);
    next_dialog<InvoiceDialog>([&](InvoiceDialog& d) {
        activate(d);
        ItemsEditor* e = d.editor();
        // Tab from the description through the quantity into the price: typing replaces "0,00".
        e->desc_field(0)->setFocus(Qt::MouseFocusReason);
        // Tab order runs from description to quantity to price within a row. Landing on the price
        // selects its "0,00", so the typed "1500" replaces it and the text reads exactly "1500".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), e->qty_field(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), e->price_field(0));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1500"));
        EXPECT_EQ(e->price_field(0)->text(), QStringLiteral("1500"));

        // "Position hinzufügen": the focus moves to the new row's description, so a blank typed
        // next goes into the text and adds no further row.
        QTest::mouseClick(e->add_button(), Qt::LeftButton);
        // The new row exists and holds the focus on its description. Blanks typed next go into the
        // text instead of pressing the add button again, which the unchanged row count shows.
        ASSERT_EQ(e->row_count(), 2);
        EXPECT_EQ(QApplication::focusWidget(), e->desc_field(1));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Technik extra"));
        EXPECT_EQ(e->row_count(), 2);
        EXPECT_EQ(e->desc_field(1)->text(), QStringLiteral("Technik extra"));

        // A click into the price cell of the new row: typing 7 gives 7, not 70.
        QLineEdit* price_text = e->price_field(1)->findChild<QLineEdit*>();
        // A click near the left edge of the text would normally put the cursor before "0,00". The
        // cell is expected to select all on entry, so "7" gives 7.
        QTest::mouseClick(price_text, Qt::LeftButton, {}, QPoint(3, price_text->height() / 2));
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), e->price_field(1));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
        // Saving ends the script with Accepted, so `_new_invoice` stores the invoice.
        QTest::mouseClick(d.save_button(), Qt::LeftButton);
    });
    view._new_invoice();
    const auto invoices = fc::get_all_invoices(profile_id);
    ASSERT_EQ(invoices.size(), 1U);
    // Worked result: row 1 keeps the default description "DJ-Auftritt" and quantity 1 at 1500. Row
    // 2 is "Technik extra" at 7, so the net is 1507.
    const auto rows = table_rows(QStringLiteral("SELECT description, quantity, unit_price FROM invoice_items ORDER BY position"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("DJ-Auftritt"));
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 1500.0);
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("Technik extra"));
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 7.0);
    EXPECT_EQ(fmt_money(*invoices.front().amount_net, 2), fmt_money(1507.0, 2));
}

TEST_F(FinanceTest, ATypedPaymentReplacesThePresetAndOneAboveTheOpenAmountIsConfirmed)
{
    // At 0 % the gross is the price, 1792.50. After the first 500 the open amount is 1292.50.
    const auto inv = invoice({item(QStringLiteral("Set"), 1, 1792.50, 0.0)});
    FinanceView view(profile_id);
    InvoiceDetailPanel* detail = view.invoice_detail();
    view.open_invoice(inv.id);
    // Each call queues one payment dialog and clicks "add payment". Return in the amount field is
    // the save, so no button is clicked.
    auto pay_by_keys = [&](const QString& typed) {
        next_dialog<PaymentDialog>([typed](PaymentDialog& d) {
            activate(d);
            // The dialog opens on the preset amount, selected: what is typed replaces it.
            ASSERT_EQ(QApplication::focusWidget(), d.amount_field());
            QTest::keyClicks(d.amount_field(), typed);
            QTest::keyClick(d.amount_field(), Qt::Key_Return);
        });
        QTest::mouseClick(detail->add_payment_button(), Qt::LeftButton);
    };
    // Reads every stored payment amount in order of creation, so both the count and the values of
    // stored payments are checked.
    auto stored = [&] {
        std::vector<double> amounts;
        for (const QVariantList& row : table_rows(QStringLiteral("SELECT amount FROM payments ORDER BY id")))
            amounts.push_back(row.front().toDouble());
        return amounts;
    };

    pay_by_keys(QStringLiteral("500"));
    EXPECT_EQ(stored(), (std::vector<double>{500.0}));
    // 500 is below the open amount, so no question is asked.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("question")).empty());

    // More than the 1.292,50 still open: one question naming both amounts; No stores nothing
    // and keeps the dialog open, Yes stores the payment as typed.
    prompter.answers = {QMessageBox::No};
    // The answer No is taken from `prompter.answers`. The dialog stays open and the script then
    // returns its result Rejected, so nothing is stored.
    pay_by_keys(QStringLiteral("2000"));
    EXPECT_EQ(stored(), (std::vector<double>{500.0}));
    prompter.answers = {QMessageBox::Yes};
    // Yes stores the amount as typed, even though it is above the open amount.
    pay_by_keys(QStringLiteral("2000"));
    EXPECT_EQ(stored(), (std::vector<double>{500.0, 2000.0}));
    const auto questions = prompter.calls_of(QStringLiteral("question"));
    ASSERT_EQ(questions.size(), 2U);
    EXPECT_EQ(questions[0].title, _("invdlg_overpay_title"));
    // Both questions asked about 2000 are recorded, one per attempt. The first names the typed
    // 2000 and the 1292.50 still open.
    EXPECT_TRUE(questions[0].text.contains(fmt_money(2000.0, 2))) << questions[0].text.toStdString();
    EXPECT_TRUE(questions[0].text.contains(fmt_money(1292.50, 2))) << questions[0].text.toStdString();
}

TEST_F(FinanceTest, AGigPickedByKeysMovesTheDueDateWithTheInvoiceDate)
{
    // The gig falls on the last day of the current year, so it is usually later than today and
    // picking it moves the invoice date.
    const QDate new_year_eve(QDate::currentDate().year(), 12, 31);
    struct Case {
        const char* name;
        int set_term; ///< days the user set between date and due date first; 0: untouched
        int kept_term;
    };
    // Worked: with the term left alone, the due date is the gig date + 14. With a term of 30 set
    // first, the due date is the gig date + 30, so the user's term is kept when the date moves.
    const Case cases[] = {{"the default term", 0, 14}, {"a term the user set", 30, 30}};
    gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Silvester")},
                                            {QStringLiteral("date"), new_year_eve},
                                            {QStringLiteral("fee_net"), 900.0},
                                            {QStringLiteral("contact_id"), contact_id}});
    FinanceView view(profile_id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        next_dialog<InvoiceDialog>([&](InvoiceDialog& d) {
            activate(d);
            // The term is set by moving the due date before the gig is picked. The dialog must
            // then measure and keep that distance.
            if (c.set_term)
                d.second_date_field()->setDate(d.date_field()->date().addDays(c.set_term));
            d.gig_box()->setFocus(Qt::TabFocusReason);
            // Down on a closed box steps to the next entry and emits `activated`, as a click
            // would. This moves the dates at once, before Return.
            QTest::keyClick(d.gig_box(), Qt::Key_Down); // from "no gig" to the gig
            EXPECT_EQ(d.date_field()->date(), new_year_eve);
            // Return in the closed gig box saves the invoice.
            QTest::keyClick(d.gig_box(), Qt::Key_Return);
        });
        view._new_invoice();
        const auto rows = table_rows(QStringLiteral("SELECT date, due_date FROM invoices ORDER BY id DESC"));
        // `&c - cases` is the case's index, so after the second case two invoices exist. `ORDER BY
        // id DESC` puts the newest first.
        ASSERT_EQ(rows.size(), int(&c - cases) + 1);
        EXPECT_EQ(rows[0][0].toDate(), new_year_eve);
        EXPECT_EQ(rows[0][1].toDate(), new_year_eve.addDays(c.kept_term));
    }
}

TEST_F(FinanceTest, AnEmptyClipboardPastesNothingIntoTheNotesOrTheTemplateText)
{
    // "＋ Neue Rechnung", a click into the notes, then the pastes; the offer-template text is
    // the other kind of multi-line field of the section.
    FinanceView view(profile_id);
    // The dialog is shown and made active, so the click gives the notes box the keyboard focus
    // that a paste needs.
    next_dialog<InvoiceDialog>([](InvoiceDialog& d) {
        d.show();
        activate(d);
        QTest::mouseClick(d.notes_field()->viewport(), Qt::LeftButton);
        testing_support::expect_empty_paste_changes_nothing(d.notes_field());
        // Rejecting ends the run without storing an invoice.
        d.reject();
    });
    view._new_invoice();
    // Exactly one dialog was run, the scripted one.
    EXPECT_EQ(prompter.calls_of(QStringLiteral("exec_dialog")).size(), 1U);
    // The offer-template tab is found inside the view, so the text field checked is the one the
    // view really holds.
    testing_support::expect_empty_paste_changes_nothing(view.findChild<OfferTemplateTab*>()->editor());
}

TEST_F(FinanceTest, DialogsWarnAboutMissingItemsBeforeMissingContact)
{
    // The only contact is soft-deleted, so the new dialog has no contact, while it still has its
    // default row.
    contact_controller::soft_delete_contact(contact_id);
    InvoiceDialog dialog(profile_id);
    dialog.show();
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    // With items but no contact, the first save warns about the contact.
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].title, _("invdlg_msg_no_contact_title"));
    // With no items and no contact, the warning is about the items: they are checked first. The
    // dialog stays open with no result.
    dialog.editor()->clear_rows();
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls[1].title, _("invdlg_msg_no_items_title"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.get_result());

    OfferDialog offer(profile_id);
    // A new offer is valid for 30 days and starts with one row.
    EXPECT_EQ(offer.second_date_field()->date(), QDate::currentDate().addDays(30));
    EXPECT_EQ(offer.editor()->row_count(), 1);
}

TEST_F(FinanceTest, UnchangedSavesOfOddRatesAndDeletedContactsChangeNothing)
{
    // The gig is dated in the past and is soft-deleted below, as is its invoice's contact. The
    // edited invoice then refers to records that are no longer offered for new documents.
    const qint64 gig = gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Alt")},
                                                               {QStringLiteral("date"), QDate(2025, 3, 1)}})
                           .gig.id;
    // Rates of 16 % (not a choice) and 0 %, a fractional quantity and notes: all must survive an
    // unchanged save as stored.
    const auto odd = invoice({item(QStringLiteral("Alt 16"), 1.5, 99.99, 16.0), item(QStringLiteral("Z"), 1, 10, 0.0)},
                             {{QStringLiteral("notes"), QStringLiteral("Danke")}});
    const qint64 gone = contact(QStringLiteral("Weg"));
    const auto orphan = invoice({item(QStringLiteral("x"), 1, 20, 7.0)}, {{QStringLiteral("contact_id"), gone},
                                                                           {QStringLiteral("gig_id"), gig}});
    database::db_session([&](database::Session& s) {
        // A NULL due date is set behind the dialog's back. An unchanged save must keep it NULL and
        // not fill in a default term.
        s.exec(QStringLiteral("UPDATE invoices SET due_date = NULL WHERE id = ?"), {orphan.id});
    });
    contact_controller::soft_delete_contact(gone);
    gig_controller::soft_delete_gig(gig);
    const auto offer = fc::create_offer(profile_id, {{QStringLiteral("contact_id"), gone}},
                                        {item(QStringLiteral("Alt 16"), 1, 100, 16.0)});

    // Only the columns listed are compared; columns left out of these lists may change on a save
    // without failing the check.
    const QString invoice_cols = QStringLiteral(
        "SELECT id, gig_id, contact_id, invoice_number, date, due_date, amount_net, tax_rate, amount_tax, amount_gross, "
        "status, paid_date, notes FROM invoices ORDER BY id");
    const QString item_cols = QStringLiteral(
        "SELECT invoice_id, description, quantity, unit_price, tax_rate, position FROM invoice_items ORDER BY invoice_id, position");
    const QString offer_cols = QStringLiteral(
        "SELECT o.contact_id, o.gig_id, o.date, o.valid_until, o.status, i.description, i.quantity, i.unit_price, i.tax_rate "
        "FROM offers o JOIN offer_items i ON i.offer_id = o.id");
    // The snapshot of all three tables, taken before any dialog opens.
    const auto before = table_rows(invoice_cols) + table_rows(item_cols) + table_rows(offer_cols);

    InvoiceDetailPanel panel(profile_id);
    OfferDetailPanel offers(profile_id);
    // Saves the edit dialog as it opened and returns its result, so the prompter gets Accepted
    // when the save went through.
    auto save_unchanged = [&](QDialog& d) {
        auto& dialog = dynamic_cast<DocumentDialog&>(d);
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        return dialog.result();
    };
    for (const qint64 id : {odd.id, orphan.id}) {
        // The panel is loaded with a freshly read record, so its edit button opens the invoice as
        // stored.
        panel.load(std::make_shared<const models::Invoice>(*fc::get_invoice(id)));
        prompter.dialogs.push_back([&, id](QDialog& d) {
            auto& dialog = dynamic_cast<InvoiceDialog&>(d);
            if (id == orphan.id) {
                // The orphan's dialog still shows the deleted contact and gig as its current
                // entries. Otherwise the save would store other ones.
                EXPECT_TRUE(dialog.contact_box()->currentText().contains(QStringLiteral("Weg")));
                EXPECT_TRUE(dialog.gig_box()->currentText().contains(QStringLiteral("Alt")));
            }
            return save_unchanged(d);
        });
        QTest::mouseClick(panel.edit_button(), Qt::LeftButton);
    }
    offers.load(std::make_shared<const models::Offer>(*fc::get_offer(offer.id)));
    prompter.dialogs.push_back(save_unchanged);
    QTest::mouseClick(offers.edit_button(), Qt::LeftButton);
    // Every queued handler was used, which proves that each edit click really opened a dialog.
    EXPECT_TRUE(prompter.dialogs.empty());
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
    // Three unchanged saves, and not one compared value differs.
    EXPECT_EQ(table_rows(invoice_cols) + table_rows(item_cols) + table_rows(offer_cols), before);
}

// --- Invoice list and detail ---------------------------------------------------------------------

TEST_F(FinanceTest, InvoiceDetailSentPaymentsDunningPdfAndDelete)
{
    // 100 at 19 % gives a gross of 119; tile 2 shows the gross.
    const auto inv = invoice({item(QStringLiteral("Set"), 1, 100.0, 19.0)});
    FinanceView view(profile_id);
    InvoiceDetailPanel* detail = view.invoice_detail();
    // Before an invoice is loaded the detail's content is hidden.
    EXPECT_FALSE(detail->content()->isVisibleTo(detail));
    view.open_invoice(inv.id);
    ASSERT_TRUE(detail->invoice());
    EXPECT_TRUE(detail->content()->isVisibleTo(detail));
    EXPECT_EQ(detail->header()->title_label()->text(), inv.invoice_number);
    EXPECT_EQ(detail->tile(2)->value(), fmt_money(119.0, 2));

    QTest::mouseClick(detail->sent_button(), Qt::LeftButton);
    EXPECT_EQ(fc::get_invoice(inv.id)->status, InvoiceStatus::SENT);
    EXPECT_EQ(detail->header()->status_label()->text(), _("fin_status_prefix", {{"s", _("fin_status_sent")}}));

    std::vector<double> presets;
    auto pay = [&](double amount) {
        // Records the amount each dialog opened with before it is overwritten. Method index 1 is
        // stored as "Bar", as read back below.
        next_dialog<PaymentDialog>([&, amount](PaymentDialog& d) {
            presets.push_back(d.amount_field()->value());
            d.amount_field()->setValue(amount);
            d.method_box()->setCurrentIndex(1);
            QTest::mouseClick(d.save_button(), Qt::LeftButton);
        });
        QTest::mouseClick(detail->add_payment_button(), Qt::LeftButton);
    };
    pay(50.0);
    // Worked: 50 of 119 makes the invoice partial, with 50 paid in tile 3 and 69 open in tile 4.
    // The next dialog opens on 69, and paying it makes the invoice paid with 0 open.
    EXPECT_EQ(fc::get_invoice(inv.id)->status, InvoiceStatus::PARTIAL);
    EXPECT_EQ(detail->tile(3)->value(), fmt_money(50.0, 2));
    EXPECT_EQ(detail->tile(4)->value(), fmt_money(69.0, 2));
    pay(69.0);
    EXPECT_EQ(presets, (std::vector<double>{119.0, 69.0}));
    EXPECT_EQ(fc::get_invoice(inv.id)->status, InvoiceStatus::PAID);
    EXPECT_EQ(detail->tile(4)->value(), fmt_money(0.0, 2));
    ASSERT_EQ(detail->payments_view()->model()->rowCount(), 2);
    EXPECT_EQ(detail->payments_view()->model()->index(0, 2).data().toString(), QStringLiteral("Bar"));
    EXPECT_EQ(fc::get_invoice(inv.id)->payments.get().front().method, QStringLiteral("Bar"));

    // Three dunnings, then the refusal; reselecting the stale row cannot pass the cap.
    const auto before_dunnings = std::make_shared<const models::Invoice>(*fc::get_invoice(inv.id));
    // The list is refreshed and the invoice reopened before each click, so the detail holds the
    // stored dunning count. The fourth click is refused with the German message.
    for (int n = 1; n <= 4; ++n) {
        view.invoice_list()->refresh();
        view.open_invoice(inv.id);
        QTest::mouseClick(detail->dunning_button(), Qt::LeftButton);
    }
    const auto infos = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(infos.size(), 4U);
    EXPECT_EQ(infos[0].text, _("fin_dunning_created_msg", {{"n", 1}}));
    EXPECT_EQ(infos[2].text, _("fin_dunning_created_msg", {{"n", 3}}));
    EXPECT_EQ(infos[3].text, QStringLiteral("Bereits 3 Mahnungen vorhanden."));
    EXPECT_EQ(fc::get_invoice(inv.id)->dunning_records.get().size(), 3U);
    // Loading the snapshot taken before any dunning makes the detail believe none exist. The cap
    // still holds at three, so it is checked against the stored records and not against the loaded
    // one.
    detail->load(before_dunnings);
    QTest::mouseClick(detail->dunning_button(), Qt::LeftButton);
    EXPECT_EQ(fc::get_invoice(inv.id)->dunning_records.get().size(), 3U);

    QTest::mouseClick(detail->pdf_button(), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1U);
    // Written through the controller and handed to the recording opener: the file exists at the
    // recorded path.
    EXPECT_TRUE(QFileInfo::exists(opener.opened[0]));

    // The answer No leaves the invoice loaded; Yes deletes it. The deletion only sets
    // `deleted_at`, and the list then shows no rows.
    prompter.answers.push_back(QMessageBox::No);
    QTest::mouseClick(detail->delete_button(), Qt::LeftButton);
    EXPECT_TRUE(detail->invoice());
    prompter.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(detail->delete_button(), Qt::LeftButton);
    EXPECT_FALSE(detail->invoice());
    EXPECT_TRUE(detail->empty_label()->isVisibleTo(detail));
    EXPECT_EQ(view.invoice_list()->model()->rowCount(), 0);
    EXPECT_TRUE(fc::get_invoice(inv.id)->deleted_at.has_value());
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

TEST_F(FinanceTest, SevenDigitAmountsShowWholeInTheTilesAtTheSmallestWindow)
{
    // Net 8.403.361,34 + 19 % = 9.999.999,99 gross; paid and open seven digits each too. The
    // small one keeps its tiles at their least width.
    const auto large = invoice({item(QStringLiteral("Tour"), 1, 8403361.34, 19.0)});
    // Worked: 8.403.361,34 × 1.19 = 9.999.999,99 gross. The payment of 5.555.555,55 leaves
    // 4.444.444,44 open: seven digits in every money tile.
    fc::add_payment(large.id, 5555555.55, QDate::currentDate());
    const auto small = invoice({item(QStringLiteral("Tip"), 1, 1.0, 0.0)});
    for (const char* lang : {"de", "en"}) {
        SCOPED_TRACE(lang);
        i18n::save_lang(QString::fromLatin1(lang));
        ui::MainWindow window;
        auto* view = new FinanceView(profile_id);
        window.replace_view(QStringLiteral("finance"), view);
        // The light style sheet is loaded, since the widths measured below are those of the
        // sheet's fonts and padding.
        window._load_stylesheet(false);
        window.resize(config::WINDOW_MIN_WIDTH, config::WINDOW_MIN_HEIGHT);
        window.show();
        // Selecting the page in the sidebar puts the finance view on screen, so its tiles are laid
        // out at the window's width.
        window.sidebar()->select(QStringLiteral("finance"));
        for (const qint64 id : {large.id, small.id}) {
            view->open_invoice(id);
            QCoreApplication::processEvents();
            ASSERT_EQ(window.width(), config::WINDOW_MIN_WIDTH);
            InvoiceDetailPanel* detail = view->invoice_detail();
            EXPECT_EQ(detail->tile(2)->value(), fmt_money(id == large.id ? 9999999.99 : 1.0, 2));
            for (int i = 0; i < 5; ++i) {
                ui::InfoTile* tile = detail->tile(i);
                QLabel* value = tile->value_label();
                SCOPED_TRACE(value->text().toStdString());
                // Every tile keeps at least 100 pixels, even for the invoice of 1,00, and its
                // value label is wide enough for the text it holds.
                EXPECT_GE(tile->width(), 100);
                EXPECT_GE(value->contentsRect().width(), value->fontMetrics().horizontalAdvance(value->text()));
                // Nor is the tile cut off by the window's edge.
                EXPECT_LE(tile->mapTo(&window, QPoint(tile->width(), 0)).x(), window.width());
            }
        }
    }
}

TEST_F(FinanceTest, InvoiceListFiltersDueOnlyOverdueColourAndSelection)
{
    const QDate today = QDate::currentDate();
    // Four invoices are created. The draft has its next action today, so it is due. The late one
    // is sent with its due date yesterday. The paid one has its next action tomorrow, so it is not
    // due. The cancelled one has none.
    const auto draft = invoice({item(QStringLiteral("a"), 1, 10, 19)});
    const auto late = invoice({item(QStringLiteral("b"), 1, 20, 19)}, {{QStringLiteral("due_date"), today.addDays(-1)}});
    fc::set_invoice_status(late.id, InvoiceStatus::SENT);
    const auto paid = invoice({item(QStringLiteral("c"), 1, 30, 19)});
    fc::set_invoice_status(paid.id, InvoiceStatus::PAID);
    const auto cancelled = invoice({item(QStringLiteral("d"), 1, 40, 19)});
    fc::set_invoice_status(cancelled.id, InvoiceStatus::CANCELLED);
    fc::set_invoice_next_action(draft.id, QStringLiteral("anrufen"), today);
    fc::set_invoice_next_action(paid.id, QStringLiteral("später"), today.addDays(1));

    InvoiceListPanel list(profile_id);
    QSignalSpy selected(&list, &InvoiceListPanel::invoice_selected);
    auto listed = [&] {
        std::vector<qint64> ids;
        for (int r = 0; r < list.model()->rowCount(); ++r)
            ids.push_back(list.model()->row_at(r).id);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(listed().size(), 4U);
    const int late_row = list.model()->row_of(late.id);
    // Column 5 shows "overdue" in red although the invoice was stored as sent: the listing marks
    // it.
    EXPECT_EQ(list.model()->index(late_row, 5).data().toString(), _("fin_status_overdue"));
    EXPECT_EQ(list.model()->index(late_row, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#c62828")));

    // Worked filters: "overdue" lists only the late invoice. "sent" lists none, since the late one
    // now counts as overdue. With the due-only box, only the draft's action today is due, while
    // tomorrow's on the paid one is not.
    QTest::mouseClick(list.filters()->button(QStringLiteral("overdue")), Qt::LeftButton);
    EXPECT_EQ(listed(), (std::vector<qint64>{late.id}));
    QTest::mouseClick(list.filters()->button(QStringLiteral("sent")), Qt::LeftButton);
    EXPECT_TRUE(listed().empty());
    QTest::mouseClick(list.filters()->button(QStringLiteral("all")), Qt::LeftButton);
    list.due_box()->setChecked(true);
    EXPECT_EQ(listed(), (std::vector<qint64>{draft.id}));
    list.due_box()->setChecked(false);

    QTest::mouseClick(list.filters()->button(QStringLiteral("paid")), Qt::LeftButton);
    EXPECT_EQ(listed(), (std::vector<qint64>{paid.id}));
    // Changing filters emits no selection.
    EXPECT_EQ(selected.count(), 0);
    // Selecting the draft while the "paid" filter hides it switches the filter to "all", checks
    // its button and then emits the selection once, with the draft's record.
    list.select_invoice(draft.id);
    EXPECT_EQ(list.current_filter(), QStringLiteral("all"));
    EXPECT_TRUE(list.filters()->button(QStringLiteral("all"))->isChecked());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].value<InvoicePtr>()->id, draft.id);
    // A refresh clears the selection, so no stale row is left selected.
    list.refresh();
    EXPECT_FALSE(list.view()->selectionModel()->hasSelection());
}

/// Every cell of a list as (text, colour name, alignment), row by row.
QList<QStringList> shown_rows(const ui::RecordTableModel& model)
{
    // Each row starts with the record id from column 0's id role. Every column then adds three
    // entries: its text, its colour name (empty when none) and its alignment as a number. Column
    // c's text sits at index 1 + 3c, so the status column 5 is at 16.
    QList<QStringList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells{QString::number(model.index(r, 0).data(ui::RecordTableModel::IdRole).toLongLong())};
        for (int c = 0; c < model.columnCount(); ++c) {
            const QModelIndex index = model.index(r, c);
            const QVariant color = index.data(Qt::ForegroundRole);
            cells << index.data().toString() << (color.isValid() ? color.value<QColor>().name() : QString())
                  << QString::number(index.data(Qt::TextAlignmentRole).toInt());
        }
        rows << cells;
    }
    return rows;
}

QStringList cells(qint64 id, const std::vector<ui::RecordCell>& row)
{
    // Builds a row in the same layout as `shown_rows` from the cells expected, so the two lists
    // can be compared whole. A cell without a colour gives an empty name.
    QStringList out{QString::number(id)};
    for (const ui::RecordCell& cell : row)
        out << cell.text << (cell.color.isValid() ? cell.color.name() : QString()) << QString::number(int(cell.align));
    return out;
}

// Empty text is shown as the dash, as the lists do for a missing number or name.
QString dash_or(const QString& text) { return text.isEmpty() ? _("common_dash") : text; }

// The invoice and offer lists read ids and pages of rows (more rows than a page here): every
// filter, with and without the due-only box, lists the rows the whole listing gave, in its
// order, with the overdue marking shown in a "sent" list; a refresh leaves no row selected, and
// selecting a record that the filter hides switches to "all" and selects its row.
TEST_F(FinanceTest, PagedDocumentListsShowTheRowsOfTheWholeListings)
{
    // Alignment of the amount column, right and vertically centred, as the expected cells give it.
    const QDate today = QDate::currentDate();
    const auto right = int(Qt::AlignRight | Qt::AlignVCenter);
    const qint64 other = contact(QStringLiteral("Club Nord"), QStringLiteral("Nord GmbH"));
    const InvoiceStatus invoice_statuses[] = {InvoiceStatus::DRAFT, InvoiceStatus::SENT, InvoiceStatus::PARTIAL,
                                              InvoiceStatus::PAID, InvoiceStatus::CANCELLED};
    const OfferStatus offer_statuses[] = {OfferStatus::DRAFT, OfferStatus::SENT, OfferStatus::ACCEPTED,
                                          OfferStatus::REJECTED};
    // Worked spread over 75 records: dates fall in pairs, 3 days apart (i = 0 and 1 today, 2 and 3
    // three days back). Every third invoice goes to Club Nord. Every fourth has a due date only 2
    // days after its date instead of 14, and the statuses cycle through five.
    for (int i = 0; i < 75; ++i) {
        // Pairs of equal dates, so that the id decides their order.
        const QDate date = today.addDays(-(i / 2) * 3);
        const auto inv = invoice({item(QStringLiteral("Set"), 1, 100.0 + i, 19)},
                                 {{QStringLiteral("contact_id"), i % 3 ? contact_id : other},
                                  {QStringLiteral("date"), date},
                                  {QStringLiteral("due_date"), date.addDays(i % 4 ? 14 : 2)}});
        fc::set_invoice_status(inv.id, invoice_statuses[i % 5]);
        const auto offer = fc::create_offer(profile_id, {{QStringLiteral("contact_id"), i % 2 ? contact_id : other},
                                                         {QStringLiteral("date"), date},
                                                         {QStringLiteral("valid_until"), date.addDays(30)}}, {});
        fc::set_offer_status(offer.id, offer_statuses[i % 4]);
        // Every seventh record gets a next action. Even ones have the invoice's action yesterday
        // (due) and the offer's in 5 days; odd ones have the invoice's in 3 days and the offer's
        // two days ago (due). The due-only box thus keeps some rows of each kind.
        if (i % 7 == 0) {
            fc::set_invoice_next_action(inv.id, QStringLiteral("nachfassen"), today.addDays(i % 2 ? 3 : -1));
            fc::set_offer_next_action(offer.id, QStringLiteral("anrufen"), today.addDays(i % 2 ? -2 : 5));
        }
    }
    // A next action is due when it has a valid date that is today or earlier; no date means not
    // due.
    const auto due = [&](const std::optional<QDate>& date) { return date && date->isValid() && *date <= today; };

    InvoiceListPanel invoices(profile_id);
    invoices.resize(600, 500);
    invoices.show();
    // Sent again after the first listing marked the others: the "sent" list marks these.
    int resent = 0;
    // `&&` evaluates `resent++` only for paid invoices whose due date has passed. `resent`
    // therefore counts all of them, while only the first three are set back to sent. The ASSERT
    // proves there were at least three.
    for (const models::Invoice& inv : fc::get_all_invoices(profile_id, QStringLiteral("paid")))
        if (inv.due_date && *inv.due_date < today && resent++ < 3)
            fc::set_invoice_status(inv.id, InvoiceStatus::SENT);
    ASSERT_GE(resent, 3);
    for (const char* filter : {"sent", "all", "draft", "partial", "paid", "overdue"}) {
        for (const bool due_only : {false, true}) {
            SCOPED_TRACE(std::string(filter) + (due_only ? " due" : ""));
            // The whole listing first; what it marked overdue is sent again, as it was before.
            const std::vector<models::Invoice> listed = fc::get_all_invoices(profile_id, QLatin1String(filter));
            if (QLatin1String(filter) == QLatin1String("sent"))
                for (const models::Invoice& inv : listed)
                    if (inv.status == InvoiceStatus::OVERDUE)
                        fc::set_invoice_status(inv.id, InvoiceStatus::SENT);
            invoices.filters()->set_current(QLatin1String(filter));
            invoices.due_box()->setChecked(due_only);
            // The filter and the due-only box are set first and a single refresh lists them, so
            // the model reads the pages of exactly this combination.
            invoices.refresh();
            QList<QStringList> expected;
            for (const models::Invoice& inv : listed) {
                if (due_only && !due(inv.next_action_date))
                    continue;
                const auto [label, color] = invoice_status_shown(inv.status);
                // The expected row of each invoice: number, date, contact name, gross
                // right-aligned, due date and the status label in its colour. Empty texts become
                // the dash.
                expected << cells(inv.id, {{dash_or(inv.invoice_number)},
                                           {date_or_dash(inv.date)},
                                           {dash_or(inv.contact.get().name)},
                                           {_fmt(inv.amount_gross), {}, Qt::Alignment(right)},
                                           {date_or_dash(inv.due_date)},
                                           {label, QColor(color)}});
            }
            EXPECT_EQ(shown_rows(*invoices.model()), expected);
            if (QLatin1String(filter) == QLatin1String("sent") && !due_only) {
                // Listed as sent, some marked overdue on the way.
                EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                        [](const QStringList& row) { return row[16] == _("fin_status_overdue"); }));
            }
            // After each refresh no row stays selected, on any filter.
            EXPECT_FALSE(invoices.view()->selectionModel()->hasSelection());
        }
    }

    QSignalSpy selected(&invoices, &InvoiceListPanel::invoice_selected);
    invoices.due_box()->setChecked(false);
    invoices.filters()->set_current(QStringLiteral("paid"));
    invoices.refresh();
    const qint64 last = fc::get_all_invoices(profile_id).back().id; // a draft on the last page
    // The record's row is the model's last row, beyond the first page, and it becomes the view's
    // current row. The filter switches from "paid" to "all" for it.
    invoices.select_invoice(last);
    EXPECT_EQ(invoices.current_filter(), QStringLiteral("all"));
    const int row = invoices.model()->row_of(last);
    EXPECT_EQ(row, invoices.model()->rowCount() - 1);
    EXPECT_EQ(invoices.view()->selectionModel()->currentIndex().row(), row);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].value<InvoicePtr>()->id, last);
    // The signal carries the whole record with its items, not just the list row's columns.
    EXPECT_FALSE(selected[0][0].value<InvoicePtr>()->items.get().empty()); // the whole record
    invoices.refresh();
    EXPECT_FALSE(invoices.view()->selectionModel()->hasSelection());

    // Offers get the same check with their own five filters and columns: number, date, contact,
    // valid-until date and the coloured status.
    OfferListPanel offers(profile_id);
    offers.resize(600, 500);
    offers.show();
    for (const char* filter : {"all", "draft", "sent", "accepted", "rejected"}) {
        for (const bool due_only : {false, true}) {
            SCOPED_TRACE(std::string(filter) + (due_only ? " due" : ""));
            offers.filters()->set_current(QLatin1String(filter));
            offers.due_box()->setChecked(due_only);
            offers.refresh();
            QList<QStringList> expected;
            for (const models::Offer& offer : fc::get_all_offers(profile_id, QLatin1String(filter))) {
                if (due_only && !due(offer.next_action_date))
                    continue;
                const auto [label, color] = offer_status_shown(offer.status);
                expected << cells(offer.id, {{dash_or(offer.offer_number)},
                                             {date_or_dash(offer.date)},
                                             {dash_or(offer.contact.get().name)},
                                             {date_or_dash(offer.valid_until)},
                                             {label, QColor(color)}});
            }
            EXPECT_EQ(shown_rows(*offers.model()), expected);
        }
    }
}

TEST_F(FinanceTest, FailingRulesAreShownAndTheDetailShowsTheStoredState)
{
    const auto inv = invoice({item(QStringLiteral("a"), 1, 10, 19)}, {{QStringLiteral("notes"), QStringLiteral("x")}});
    InvoiceDetailPanel detail(profile_id);
    detail.load(std::make_shared<const models::Invoice>(*fc::get_invoice(inv.id)));
    // A PDF folder that is a file: the PDF cannot be written.
    QDir().mkpath(QFileInfo(config::PDF_DIR()).absolutePath());
    // A plain file where the PDF folder belongs: writing the PDF must fail with the PDF error, and
    // nothing is handed to the opener.
    QFile blocker(config::PDF_DIR());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::mouseClick(detail.pdf_button(), Qt::LeftButton);
    auto errors = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].title, _("fin_pdf_error"));
    EXPECT_TRUE(opener.opened.empty());
    // The blocker file is removed again, so later clicks can write PDFs.
    QFile::remove(config::PDF_DIR());

    // The invoice vanished underneath: the payment fails, is shown, and nothing reports success.
    database::db_session([&](database::Session& s) {
        // Foreign keys are switched off for the session, so the invoice and its items can be
        // deleted directly while the panel still holds the record.
        s.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        s.exec(QStringLiteral("DELETE FROM invoice_items WHERE invoice_id = ?"), {inv.id});
        s.exec(QStringLiteral("DELETE FROM invoices WHERE id = ?"), {inv.id});
    });
    // The payment is saved against an invoice that no longer exists: a second critical box is
    // expected, and no success box follows.
    next_dialog<PaymentDialog>([](PaymentDialog& d) { QTest::mouseClick(d.save_button(), Qt::LeftButton); });
    QTest::mouseClick(detail.add_payment_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 2U);
    // The dunning fails the same way, and no information box claims it succeeded.
    QTest::mouseClick(detail.dunning_button(), Qt::LeftButton);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("information")).empty());
}

TEST_F(FinanceTest, EntryPointsBringUpTheirTabsWhichRefreshTheirLists)
{
    FinanceView view(profile_id);
    // The view opens on the dashboard.
    EXPECT_EQ(view.tabs()->currentIndex(), FinanceView::IDX_DASHBOARD);
    const auto inv = invoice({item(QStringLiteral("a"), 1, 10, 19)});
    EXPECT_EQ(view.invoice_list()->model()->rowCount(), 0); // built before the invoice existed
    // Quick-add cancelled: the invoices tab stays up, refreshed by coming to the front.
    prompter.dialogs.push_back([](QDialog& d) {
        // The quick-add dialog is rejected. The tab still switches to the invoices, and bringing
        // it to the front refreshes the list, which now shows the invoice created after the view
        // was built.
        d.reject();
        return d.result();
    });
    view._new_invoice();
    EXPECT_EQ(prompter.calls_of(QStringLiteral("exec_dialog")).size(), 1U);
    EXPECT_EQ(view.tabs()->currentIndex(), FinanceView::IDX_INVOICES);
    EXPECT_EQ(view.invoice_list()->model()->rowCount(), 1);
    EXPECT_EQ(fc::get_all_invoices(profile_id).size(), 1U);
    // No handler is queued, so the prompter cancels the offer dialog. The offers tab comes up and
    // no offer is stored.
    view._new_offer(); // no scripted dialog: cancelled
    EXPECT_EQ(view.tabs()->currentIndex(), FinanceView::IDX_OFFERS);
    EXPECT_TRUE(fc::get_all_offers(profile_id).empty());
    view.open_invoice(inv.id);
    EXPECT_EQ(view.invoice_detail()->invoice()->id, inv.id);
}

// --- Offer list and detail, templates and exports ------------------------------------------------

TEST_F(FinanceTest, OfferDetailStatusesTotalPdfAndSelection)
{
    // Worked total: 2 × 100 at 19 % is 238, and 50 at 7 % is 53.50, for a gross of 291.50.
    const auto offer = fc::create_offer(profile_id, {{QStringLiteral("contact_id"), contact_id}},
                                        {item(QStringLiteral("Set"), 2, 100.0, 19.0), item(QStringLiteral("Bar"), 1, 50.0, 7.0)});
    const auto expired = fc::create_offer(profile_id, {{QStringLiteral("contact_id"), contact_id}}, {});
    fc::set_offer_status(expired.id, OfferStatus::EXPIRED);
    FinanceView view(profile_id);
    view.open_offer(offer.id);
    EXPECT_EQ(view.tabs()->currentIndex(), FinanceView::IDX_OFFERS);
    OfferDetailPanel* detail = view.offer_detail();
    ASSERT_TRUE(detail->offer());
    EXPECT_EQ(detail->total_label()->text(), _("fin_total_gross", {{"v", fmt_money(291.5, 2)}}));

    // Status steps in order, ending with rejected back to accepted. A later status may replace an
    // earlier one, and the list's column 4 follows each click.
    const std::pair<QPushButton*, OfferStatus> steps[] = {{detail->sent_button(), OfferStatus::SENT},
                                                          {detail->accepted_button(), OfferStatus::ACCEPTED},
                                                          {detail->rejected_button(), OfferStatus::REJECTED},
                                                          {detail->accepted_button(), OfferStatus::ACCEPTED}};
    for (const auto& [button, status] : steps) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(fc::get_offer(offer.id)->status, status);
        const int row = view.offer_list()->model()->row_of(offer.id);
        EXPECT_EQ(view.offer_list()->model()->index(row, 4).data().toString(), offer_status_shown(status).first);
    }
    QTest::mouseClick(detail->pdf_button(), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1U);
    const auto text = testing_support::run_program(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), opener.opened[0], QStringLiteral("-")});
    // The offer's PDF contains the gross 291,50 as a plain number.
    EXPECT_TRUE(text.out.contains(formatting::fmt_number(291.5, 2))) << text.out.toStdString();

    const int row = view.offer_list()->model()->row_of(expired.id);
    // The expired offer is shown in its own grey.
    EXPECT_EQ(view.offer_list()->model()->index(row, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#757575")));
    // With "rejected" no row is listed, since one offer is accepted and the other expired. Opening
    // the expired offer switches the filter to "all" and loads the offer, with a gross of 0
    // because it has no items.
    QTest::mouseClick(view.offer_list()->filters()->button(QStringLiteral("rejected")), Qt::LeftButton);
    EXPECT_EQ(view.offer_list()->model()->rowCount(), 0);
    view.open_offer(expired.id);
    EXPECT_EQ(view.offer_list()->current_filter(), QStringLiteral("all"));
    EXPECT_EQ(detail->offer()->id, expired.id);
    EXPECT_EQ(detail->total_label()->text(), _("fin_total_gross", {{"v", fmt_money(0.0, 2)}}));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

TEST_F(FinanceTest, OfferTemplatesAreEditedInTheirTab)
{
    // A new tab lists the default template, marked with " ★".
    OfferTemplateTab tab;
    ASSERT_EQ(tab.list()->count(), 1);
    EXPECT_EQ(tab.list()->item(0)->text(), offer_template_controller::DEFAULT_OFFER_TEMPLATE_NAME() + QStringLiteral(" ★"));
    // A name of blanks only adds nothing. "  Zweites  " is stored trimmed.
    prompter.texts.push_back(QStringLiteral("   "));
    QTest::mouseClick(tab.new_button(), Qt::LeftButton);
    prompter.texts.push_back(QStringLiteral("  Zweites  "));
    QTest::mouseClick(tab.new_button(), Qt::LeftButton);
    ASSERT_EQ(tab.list()->count(), 2);
    EXPECT_EQ(tab.list()->item(1)->text(), QStringLiteral("Zweites")); // "S…" sorts before "Z…"

    tab.list()->setCurrentRow(1);
    EXPECT_EQ(tab.name_field()->text(), QStringLiteral("Zweites"));
    // Renaming and new content are saved together. Afterwards the list returns to row 0, so the
    // name field shows the first template's name.
    tab.name_field()->setText(QStringLiteral("Zugabe"));
    tab.editor()->setPlainText(QStringLiteral("Hallo {{ contact_name }}\n"));
    QTest::mouseClick(tab.save_button(), Qt::LeftButton);
    const auto all = offer_template_controller::get_all_templates();
    EXPECT_EQ(all[1].name, QStringLiteral("Zugabe"));
    EXPECT_EQ(all[1].content, QStringLiteral("Hallo {{ contact_name }}\n"));
    EXPECT_EQ(tab.list()->currentRow(), 0); // after a save the first template is shown
    EXPECT_EQ(tab.name_field()->text(), all[0].name);

    // Saving a blank name leaves the stored name as it was.
    tab.name_field()->setText(QStringLiteral("  "));
    QTest::mouseClick(tab.save_button(), Qt::LeftButton);
    EXPECT_EQ(offer_template_controller::get_all_templates()[0].name, all[0].name);

    // Each delete needs a Yes queued; two deletes remove both templates, including the default
    // one.
    for (int i = 0; i < 2; ++i) {
        prompter.answers.push_back(QMessageBox::Yes);
        QTest::mouseClick(tab.delete_button(), Qt::LeftButton);
    }
    EXPECT_EQ(tab.list()->count(), 0);
    EXPECT_TRUE(offer_template_controller::get_all_templates().empty());
    // Saving with no template left stores nothing.
    QTest::mouseClick(tab.save_button(), Qt::LeftButton);
    EXPECT_TRUE(offer_template_controller::get_all_templates().empty());
}

TEST_F(FinanceTest, AnExportYearTypedAfterAClickReplacesTheYearShown)
{
    FinanceView view(profile_id);
    view.resize(1280, 800);
    view.show();
    // The view is made active, so the click gives the year field the keyboard focus.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.tabs()->setCurrentWidget(view.exports());
    // The typed "2030" must replace the year shown. The proposed file name "Rechnungen_2030.csv"
    // shows that the year shown became exactly 2030.
    testing_support::click_and_type(view.exports()->year_field(), QStringLiteral("2030"));
    // No save name is queued, so the prompter cancels the save dialog after recording the
    // proposal.
    QTest::mouseClick(view.exports()->invoices_button(), Qt::LeftButton); // the save dialog is cancelled
    ASSERT_EQ(prompter.save_proposals.size(), 1U);
    EXPECT_EQ(prompter.save_proposals[0], QStringLiteral("Rechnungen_2030.csv"));
}

TEST_F(FinanceTest, ExportTabWritesFourCsvFilesThatPythonReads)
{
    const int year = QDate::currentDate().year();
    invoice({item(QStringLiteral("Set"), 1, 100.0, 19.0)});
    invoice({item(QStringLiteral("Alt"), 1, 50.0, 19.0)}, {{QStringLiteral("date"), QDate(year - 1, 5, 5)}});
    fc::create_offer(profile_id, {{QStringLiteral("contact_id"), contact_id}}, {item(QStringLiteral("Set"), 1, 100.0, 19.0)});
    ExportTab tab(profile_id);
    // The year field accepts 2000 to 2100 and starts on the current year.
    EXPECT_EQ(tab.year_field()->minimum(), 2000);
    EXPECT_EQ(tab.year_field()->maximum(), 2100);
    EXPECT_EQ(tab.year_field()->value(), year);
    const QDir dir(QDir::home().filePath(QStringLiteral("exports")));
    QDir().mkpath(dir.path());
    const QString files[] = {dir.filePath(QStringLiteral("inv.csv")), dir.filePath(QStringLiteral("off.csv")),
                             dir.filePath(QStringLiteral("con.csv")), dir.filePath(QStringLiteral("inv_old.csv"))};
    // The four save names are used in the order of the four export clicks below: invoices, offers,
    // contacts and last year's invoices.
    for (const QString& f : files)
        prompter.save_names.push_back(f);
    QTest::mouseClick(tab.invoices_button(), Qt::LeftButton);
    QTest::mouseClick(tab.offers_button(), Qt::LeftButton);
    QTest::mouseClick(tab.contacts_button(), Qt::LeftButton);
    tab.year_field()->setValue(year - 1);
    QTest::mouseClick(tab.invoices_button(), Qt::LeftButton);
    // The proposals carry the year for invoices and offers, while the contacts file has none.
    EXPECT_EQ(prompter.save_proposals[0], QStringLiteral("Rechnungen_%1.csv").arg(year));
    EXPECT_EQ(prompter.save_proposals[1], QStringLiteral("Angebote_%1.csv").arg(year));
    EXPECT_EQ(prompter.save_proposals[2], QStringLiteral("Kontakte.csv"));
    const auto infos = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(infos.size(), 4U);
    EXPECT_EQ(infos[0].text, _("fin_saved_msg", {{"p", files[0]}}));

    // Python reads each file with ";" as the delimiter, and "utf-8-sig" also accepts a leading
    // byte-order mark. It prints the row count less the header. Worked: one invoice this year, one
    // offer, one contact (Anna) and one invoice of last year, so every file has 1.
    const auto counted = testing_support::run_python(QStringLiteral(
        "import csv, sys\n"
        "for path in sys.argv[1:]:\n"
        "    with open(path, newline='', encoding='utf-8-sig') as f:\n"
        "        print(len(list(csv.reader(f, delimiter=';'))) - 1)\n"),
        {files[0], files[1], files[2], files[3]});
    ASSERT_EQ(counted.exit_code, 0) << counted.err.toStdString();
    EXPECT_EQ(counted.out.split(u'\n', Qt::SkipEmptyParts), (QStringList(4, QStringLiteral("1"))));

    // A path that cannot be written: the error is shown and no success box follows.
    prompter.save_names.push_back(dir.filePath(QStringLiteral("missing/dir/x.csv")));
    // A name inside a folder that does not exist: one critical box, and the count of success boxes
    // stays at four.
    QTest::mouseClick(tab.contacts_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1U);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("information")).size(), 4U);
    const std::size_t calls = prompter.calls.size();
    // An absent name is a cancelled save dialog. Only that one dialog call is recorded, with no
    // box after it.
    prompter.save_names.push_back(std::nullopt);
    QTest::mouseClick(tab.contacts_button(), Qt::LeftButton);
    ASSERT_EQ(prompter.calls.size(), calls + 1); // the cancelled dialog alone
    EXPECT_EQ(prompter.calls.back().kind, QStringLiteral("get_save_file_name"));
}

// --- Finance dashboard ---------------------------------------------------------------------------

TEST_F(FinanceTest, DashboardCardsChartAndOverdueTableUnderTheStyleSheet)
{
    const QDate today = QDate::currentDate();
    const int year = today.year();
    // The paid invoice falls in March of last year, and at 0 % its 1000 is the revenue. The late
    // one is sent with its due date yesterday, for a gross of 119.
    const auto paid = invoice({item(QStringLiteral("a"), 1, 1000.0, 0.0)}, {{QStringLiteral("date"), QDate(year - 1, 3, 10)}});
    fc::set_invoice_status(paid.id, InvoiceStatus::PAID);
    const auto late = invoice({item(QStringLiteral("b"), 1, 100.0, 19.0)}, {{QStringLiteral("due_date"), today.addDays(-1)}});
    fc::set_invoice_status(late.id, InvoiceStatus::SENT);

    ui::MainWindow window;
    FinanceView* view = show_finance(window, false, QSize(1280, 800));
    DashboardTab* tab = view->dashboard();

    // The current year has no revenue: the scale ties round to even.
    EXPECT_DOUBLE_EQ(tab->chart()->scale_max(), 1.0);
    // Worked scale: a maximum of 1.0 with five labels at quarter steps gives 0, 0.25, 0.5, 0.75
    // and 1 rounded to whole money. That is 0, 0, 0 (the half rounds to even), 1 and 1.
    const QString zero = fmt_money(0.0, 0), one = fmt_money(1.0, 0);
    EXPECT_EQ(tab->chart()->scale_labels(), (std::array<QString, 5>{zero, zero, zero, one, one}));
    EXPECT_EQ(tab->card(2)->value(), fmt_money(119.0, 2));
    // The card counts only invoices stored as overdue. The late invoice is still stored as sent,
    // so the count is 0, while the overdue table already lists it, 1 day late.
    EXPECT_EQ(tab->card(3)->value(), QStringLiteral("0")); // stored as sent until a list marks it
    ASSERT_EQ(tab->overdue_model()->rowCount(), 1);
    EXPECT_EQ(tab->overdue_model()->index(0, 4).data().toString(), _("fin_days", {{"n", 1}}));

    // For last year the chart's slot 2 holds the 1000. Its labels are then 500 at the middle and
    // 1000 at the top.
    tab->year_box()->setCurrentIndex(tab->year_box()->findData(year - 1));
    EXPECT_DOUBLE_EQ(tab->chart()->data()[2], 1000.0);
    EXPECT_EQ(tab->chart()->scale_labels()[2], fmt_money(500.0, 0));
    EXPECT_EQ(tab->chart()->scale_labels()[4], fmt_money(1000.0, 0));
    // Bringing the invoices tab to the front makes its listing mark the invoice overdue. Back on
    // the dashboard, the card counts 1.
    view->tabs()->setCurrentIndex(FinanceView::IDX_INVOICES); // the listing marks it overdue
    view->tabs()->setCurrentIndex(FinanceView::IDX_DASHBOARD);
    EXPECT_EQ(tab->card(3)->value(), QStringLiteral("1"));
    QCoreApplication::processEvents();

    // The March bar in the light theme's bar colour, spanning the chart's height.
    const QImage chart = tab->chart()->grab().toImage();
    // The width less the fixed offsets used here is split into twelve slots. The x lies inside
    // slot 2, whose value is the 1000 at the scale's top, and the y lies halfway down the plot, so
    // the point falls on the bar.
    const double slot = (chart.width() - 76) / 12.0;
    const int x = int(64 + 2 * slot + slot * 0.2 + slot * 0.3);
    const QColor bar = chart.pixelColor(x, 12 + (chart.height() - 48) / 2);
    EXPECT_EQ(bar, QColor(QStringLiteral("#3949ab"))) << bar.name().toStdString();

    // The overdue amounts are red under the window's style sheet.
    QTableView* table = tab->overdue_view();
    // Only the overdue amount's cell (column 2) is grabbed, from the viewport as drawn under the
    // window's sheet.
    const QRect cell = table->visualRect(tab->overdue_model()->index(0, 2));
    const QImage shot = table->viewport()->grab(cell).toImage();
    bool red = false;
    // The search stops at the first clearly red pixel: high red with low green and blue. Any red
    // glyph in the cell is enough.
    for (int py = 0; py < shot.height() && !red; ++py)
        for (int px = 0; px < shot.width() && !red; ++px) {
            const QColor c = shot.pixelColor(px, py);
            red = c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_TRUE(red);
}

} // namespace

/// The width the item delegate leaves a cell's text in column `column` of `view` (the cell less
/// the style's item padding and text margins): a text wider than this is shown cut.
int text_room(const QTableView* view, int column)
{
    // A view-item option is filled the way the view's delegate fills it for a cell of this
    // column's width. The style then gives the rect it lays the text into.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.font = view->font();
    option.features = QStyleOptionViewItem::HasDisplay;
    // A text longer than any cell: the rect of the text is then all the cell gives it.
    option.text = QString(400, u'n');
    option.rect = QRect(0, 0, view->columnWidth(column), 30);
    const QRect text = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    // The text is laid out inside that rect less the focus-frame margin plus one pixel on each
    // side. A text wider than the result is elided.
    return text.width() - 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

// 151 invoices of a contact with a long name, the widest amount on the last page: at the
// smallest window and at 1280 x 800, in both languages and themes, the lists' columns fit
// without a horizontal scroll bar, the recipient keeps room for a name, every fixed column
// holds the widest text it can show (the far amount included), and the detail's items table
// shows eight-digit amounts whole.
TEST_F(FinanceTest, FinanceListsFitTheirPanelsAndHoldTheWidestAmountOfTheWholeListing)
{
    // The agency's name is long, so the recipient column must give way while keeping room for at
    // least "Veranstaltungs".
    const qint64 agency =
        contact(QStringLiteral("Veranstaltungsagentur Nordlicht Events"), QStringLiteral("Nordlicht GmbH"));
    const QDate today = QDate::currentDate();
    models::Invoice oldest;
    for (int i = 0; i < 151; ++i) {
        // The oldest is listed last, on the fifth page: 1.037.461,25 net + 19 % = 1.234.578,89 gross.
        const bool last = i == 150;
        oldest = invoice({item(QStringLiteral("Set"), 1, last ? 1037461.25 : 100.0 + i, 19)},
                         {{QStringLiteral("contact_id"), agency}, {QStringLiteral("date"), today.addDays(-i)}});
    }
    // The widest amount is the stored gross of the oldest invoice, 1.234.578,89, as the money
    // format shows it.
    const QString widest = fmt_money(oldest.amount_gross.value_or(0.0), 2);
    // Worked: a line of 10.374.520,08 has eight digits before the decimals. With quantity 1 the
    // line total has the same digits, so columns 3 and 4 of the items table must both hold it.
    const auto large_offer = fc::create_offer(profile_id, {{QStringLiteral("contact_id"), agency}},
                                              {item(QStringLiteral("Tour"), 1, 10374520.08, 19)});
    in_every_look([&](ui::MainWindow& window, FinanceView* view) {
        // Opening the oldest invoice selects the last row, so the model holds rows up to the fifth
        // page, including the widest amount.
        view->open_invoice(oldest.id);
        QCoreApplication::processEvents();
        QTableView* list = view->invoice_list()->view();
        const QFontMetrics fm = list->fontMetrics();
        // No horizontal scrolling, and the sum of all column widths fits the viewport.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        int columns = 0;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            columns += list->columnWidth(c);
        EXPECT_LE(columns, list->viewport()->width());
        EXPECT_LE(list->mapTo(&window, QPoint(list->width(), 0)).x(), window.width());
        // The recipient column shows its heading and a name of some length.
        EXPECT_GE(text_room(list, 2), fm.horizontalAdvance(_("fin_col_recipient")));
        EXPECT_GE(text_room(list, 2), fm.horizontalAdvance(QStringLiteral("Veranstaltungs")));
        EXPECT_GE(text_room(list, 3), fm.horizontalAdvance(widest));
        for (const auto& [status, meta] : INVOICE_STATUS_META())
            EXPECT_GE(text_room(list, 5), fm.horizontalAdvance(_(meta.label_key))) << meta.label_key;
        // The date column must hold this fixed date text in the list's font.
        EXPECT_GE(text_room(list, 1), fm.horizontalAdvance(QStringLiteral("28.08.2088")));
        // Every number and amount of the listing, whatever its digits, shows whole.
        int numbers = 0, amounts = 0;
        // The widest number text and the widest amount text among all rows held, measured in the
        // list's own font.
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            numbers = std::max(numbers, fm.horizontalAdvance(list->model()->index(r, 0).data().toString()));
            amounts = std::max(amounts, fm.horizontalAdvance(list->model()->index(r, 3).data().toString()));
        }
        EXPECT_GE(text_room(list, 0), numbers);
        EXPECT_GE(text_room(list, 3), amounts);
        // The detail beside it is not cut by the window either.
        InvoiceDetailPanel* detail = view->invoice_detail();
        // The tiles of the detail beside the list end inside the window.
        for (int i = 0; i < 5; ++i)
            EXPECT_LE(detail->tile(i)->mapTo(&window, QPoint(detail->tile(i)->width(), 0)).x(), window.width());

        view->open_offer(large_offer.id);
        QCoreApplication::processEvents();
        QTableView* offers = view->offer_list()->view();
        EXPECT_EQ(offers->horizontalScrollBar()->maximum(), 0);
        EXPECT_GE(text_room(offers, 2), fm.horizontalAdvance(QStringLiteral("Veranstaltungs")));
        QTableView* items = view->offer_detail()->items_view();
        const QString eight_digits = fmt_money(10374520.08, 2);
        ASSERT_EQ(items->model()->index(0, 3).data().toString(), eight_digits);
        EXPECT_GE(text_room(items, 3), items->fontMetrics().horizontalAdvance(eight_digits));
        EXPECT_GE(text_room(items, 4), items->fontMetrics().horizontalAdvance(eight_digits));
    });
}

/// The rows of column `column` of `view` whose text is wider than the room its cell gives it.
QStringList cut_cells(const QTableView* view, int column)
{
    // Collects the texts wider than `text_room` gives them. An empty result means that no cell of
    // the column is shown cut.
    QStringList cut;
    const QFontMetrics fm = view->fontMetrics();
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QString text = view->model()->index(r, column).data().toString();
        if (fm.horizontalAdvance(text) > text_room(view, column))
            cut << text;
    }
    return cut;
}

// Ordinary amounts of four digits and less, each digit in some of them: the program's font gives
// its digits different widths, so "2.464,00" needs more room than the highest amount "4.165,00".
// Every amount of every row shows whole in the invoice list, in both languages and themes and at
// both window sizes (the real font under the real style sheet), and so do the other fixed
// columns; the overdue table and the payments take larger amounts whole as well.
TEST_F(FinanceTest, AmountsOfEveryDigitShowWholeInEveryAmountColumn)
{
    // Each amount is stored at 0 % so that the gross is the amount. Each invoice is sent and three
    // days overdue, so all nine reach both the list and the overdue table.
    const QDate today = QDate::currentDate();
    for (const double gross : {4165.0, 2832.7, 2820.3, 2464.0, 3444.44, 4044.44, 987.65, 12.4, -444.44}) {
        const auto inv = invoice({item(QStringLiteral("Set"), 1, gross, 0.0)},
                                 {{QStringLiteral("due_date"), today.addDays(-3)}});
        fc::set_invoice_status(inv.id, InvoiceStatus::SENT);
    }
    in_every_look([&](ui::MainWindow&, FinanceView* view) {
        view->tabs()->setCurrentIndex(FinanceView::IDX_INVOICES);
        QCoreApplication::processEvents();
        QTableView* list = view->invoice_list()->view();
        // Columns 0, 1, 3 and 4 are the ones checked for cut text in every look.
        ASSERT_EQ(list->model()->rowCount(), 9);
        for (const int column : {0, 1, 3, 4})
            EXPECT_EQ(cut_cells(list, column), QStringList()) << "column " << column;
    });
    // Larger amounts in the overdue table and among the payments.
    const auto large = invoice({item(QStringLiteral("Tour"), 1, 444444444.44, 0.0)},
                               {{QStringLiteral("due_date"), today.addDays(-3)}});
    // The two payments of 404.444.444,40 and 40.000.000,00 leave 0,04 of the 444.444.444,44 open.
    // The overdue table then counts ten rows, the nine and this one.
    fc::set_invoice_status(large.id, InvoiceStatus::SENT);
    fc::add_payment(large.id, 404444444.4, today);
    fc::add_payment(large.id, 40000000.0, today);
    ui::MainWindow window;
    FinanceView* view = show_finance(window, false, QSize(config::WINDOW_MIN_WIDTH, config::WINDOW_MIN_HEIGHT));
    view->open_invoice(large.id);
    QCoreApplication::processEvents();
    QTableView* payments = view->invoice_detail()->payments_view();
    ASSERT_EQ(payments->model()->rowCount(), 2);
    // Column 1 of the payments view must hold both nine-digit amounts at the smallest window.
    EXPECT_EQ(cut_cells(payments, 1), QStringList());
    view->tabs()->setCurrentIndex(FinanceView::IDX_DASHBOARD);
    QCoreApplication::processEvents();
    QTableView* overdue = view->dashboard()->overdue_view();
    ASSERT_EQ(overdue->model()->rowCount(), 10);
    EXPECT_EQ(cut_cells(overdue, 2), QStringList());
}

// An invoice and an offer of 99.999 × 999.999,99 (an eleven-digit line, twelve digits gross) at
// the smallest window and at 1280 x 800, in both languages and themes: the detail's items table
// needs no horizontal bar and shows every heading and every amount whole, the description at
// least as wide as its heading; the list beside it gives way but is not cut off either.
TEST_F(FinanceTest, ElevenDigitLinesShowWholeInTheDetailBesideTheList)
{
    const fc::ItemMaps items{item(QStringLiteral("Besondere Leistung"), 99999, 999999.99, 19.0)};
    const auto large = invoice(items);
    const auto offer = fc::create_offer(profile_id, {{QStringLiteral("contact_id"), contact_id}}, items);
    in_every_look([&](ui::MainWindow& window, FinanceView* view) {
        for (const bool invoices : {true, false}) {
            SCOPED_TRACE(invoices ? "invoice" : "offer");
            if (invoices)
                view->open_invoice(large.id);
            else
                view->open_offer(offer.id);
            QCoreApplication::processEvents();
            // The static casts give both branches the common base type that the conditional needs;
            // the same holds for the list below.
            DocumentDetailPanel* detail = invoices ? static_cast<DocumentDetailPanel*>(view->invoice_detail())
                                                   : view->offer_detail();
            QTableView* table = detail->items_view();
            ASSERT_EQ(table->model()->rowCount(), 1);
            EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
            int columns = 0;
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                columns += table->columnWidth(c);
                // Every column is at least as wide as its header wants, so each heading shows
                // whole. Column 1 is left out of the cut-text check.
                EXPECT_GE(table->columnWidth(c), table->horizontalHeader()->sectionSizeHint(c))
                    << table->model()->headerData(c, Qt::Horizontal).toString().toStdString();
                if (c != 1) {
                    EXPECT_EQ(cut_cells(table, c), QStringList());
                }
            }
            EXPECT_LE(columns, table->viewport()->width());
            EXPECT_LE(detail->mapTo(&window, QPoint(detail->width(), 0)).x(), window.width());
            // The list beside it: at least its least width, its columns inside it, its
            // amounts whole, and not reaching under the detail.
            DocumentListPanel* list = invoices ? static_cast<DocumentListPanel*>(view->invoice_list())
                                               : view->offer_list();
            QTableView* rows = list->view();
            EXPECT_GE(rows->width(), rows->minimumWidth());
            // The list's right edge does not pass the detail's left edge.
            EXPECT_LE(rows->mapTo(&window, QPoint(rows->width(), 0)).x(), detail->mapTo(&window, QPoint()).x());
            int list_columns = 0;
            for (int c = 0; c < rows->model()->columnCount(); ++c)
                list_columns += rows->columnWidth(c);
            EXPECT_LE(list_columns, rows->viewport()->width());
            if (invoices) {
                EXPECT_EQ(cut_cells(rows, 3), QStringList());
            }
        }
    });
}

/// Whether the number cell shows its whole text.
bool shows_whole(QDoubleSpinBox* cell)
{
    // Compares the text's advance with the contents rect of the spin box's inner line edit, the
    // room its text really gets.
    const QLineEdit* text = cell->findChild<QLineEdit*>();
    return text->fontMetrics().horizontalAdvance(cell->text()) <= text->contentsRect().width();
}

// Stored line items beyond the cells' ranges (999.999,99 for a price, 99.999 for a quantity) and
// a gig whose fee lies beyond them: the cells show the values whole, the dialog hands them back
// as stored, and an unchanged save changes no stored item.
TEST_F(FinanceTest, ValuesBeyondTheCellsRangesShowWholeAndAreSavedAsTheyAre)
{
    // Worked: 150000 is above the quantity range's top of 99999, and 1.500.000 and 1.234.567,89
    // are above the price's top of 999.999,99. The offer's 2.500.000 is above it too.
    const auto stored_invoice = invoice({item(QStringLiteral("Tour"), 150000, 1500000.0, 19.0),
                                         item(QStringLiteral("Technik"), 2, 1234567.89, 7.0)});
    const auto stored_offer = fc::create_offer(profile_id, {{QStringLiteral("contact_id"), contact_id}},
                                               {item(QStringLiteral("Tour"), 1, 2500000.0, 19.0)});
    const QString items_sql = QStringLiteral(
        "SELECT description, quantity, unit_price, tax_rate FROM invoice_items UNION ALL "
        "SELECT description, quantity, unit_price, tax_rate FROM offer_items");
    const QString totals_sql = QStringLiteral("SELECT amount_net, amount_gross FROM invoices");
    const auto before = table_rows(items_sql) + table_rows(totals_sql);

    // Reads the values back with `get_items` as well as looking at the cells. The dialog must hand
    // the stored values back unchanged, not clamped to a cell's range.
    const auto check_cells = [&](DocumentDialog& d, const std::vector<std::pair<double, double>>& expected) {
        ItemsEditor* e = d.editor();
        QCoreApplication::processEvents();
        ASSERT_EQ(e->row_count(), int(expected.size()));
        const fc::ItemMaps items = e->get_items();
        for (int row = 0; row < e->row_count(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_DOUBLE_EQ(items[row].value(QStringLiteral("quantity")).toDouble(), expected[std::size_t(row)].first);
            EXPECT_DOUBLE_EQ(items[row].value(QStringLiteral("unit_price")).toDouble(), expected[std::size_t(row)].second);
            EXPECT_TRUE(shows_whole(e->qty_field(row))) << e->qty_field(row)->text().toStdString();
            EXPECT_TRUE(shows_whole(e->price_field(row))) << e->price_field(row)->text().toStdString();
            const QString total = e->table()->item(row, ItemsEditor::COL_TOT)->text();
            // Each line total fits its column's text room, and the table needs no horizontal
            // scrolling.
            EXPECT_LE(e->table()->fontMetrics().horizontalAdvance(total), text_room(e->table(), ItemsEditor::COL_TOT))
                << total.toStdString();
        }
        EXPECT_EQ(e->table()->horizontalScrollBar()->maximum(), 0);
    };
    FinanceView view(profile_id);
    view.open_invoice(stored_invoice.id);
    next_dialog<InvoiceDialog>([&](InvoiceDialog& d) {
        // Edit opens on the stored rows, and the save goes through without a critical box.
        check_cells(d, {{150000, 1500000.0}, {2, 1234567.89}});
        QTest::mouseClick(d.save_button(), Qt::LeftButton);
    });
    QTest::mouseClick(view.invoice_detail()->edit_button(), Qt::LeftButton);
    view.open_offer(stored_offer.id);
    next_dialog<OfferDialog>([&](OfferDialog& d) {
        check_cells(d, {{1, 2500000.0}});
        QTest::mouseClick(d.save_button(), Qt::LeftButton);
    });
    QTest::mouseClick(view.offer_detail()->edit_button(), Qt::LeftButton);
    EXPECT_TRUE(prompter.dialogs.empty());
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
    // An unchanged save of both documents leaves items and totals exactly as stored.
    EXPECT_EQ(table_rows(items_sql) + table_rows(totals_sql), before);

    // A gig of a fee beyond the price cell's range fills its row with the whole fee.
    gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Stadion")},
                                            {QStringLiteral("date"), QDate::currentDate()},
                                            {QStringLiteral("fee_net"), 2750000.5},
                                            {QStringLiteral("contact_id"), contact_id}});
    // Down on the focused gig box picks the gig of 2.750.000,50, beyond the price cell's range.
    // The row must hold the whole fee and store it.
    next_dialog<InvoiceDialog>([&](InvoiceDialog& d) {
        activate(d);
        d.gig_box()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(d.gig_box(), Qt::Key_Down); // from "no gig" to the gig
        check_cells(d, {{1, 2750000.5}});
        QTest::mouseClick(d.save_button(), Qt::LeftButton);
    });
    view._new_invoice();
    // The newest item by id is the one just saved from the gig.
    const auto rows = table_rows(QStringLiteral("SELECT unit_price FROM invoice_items ORDER BY id DESC LIMIT 1"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), 2750000.5);
}

// A value typed beyond a cell's range is refused with a message in the user's language, and the
// cell shows the value it had before the typing: never the range's bound, nor the digits that
// happened to fit ("150000" of "1500000").
TEST_F(FinanceTest, AValueTypedBeyondACellsRangeIsRefusedWithAMessage)
{
    // The stored row's price is 1.500.000, above the price cell's top for a new row.
    const auto stored = invoice({item(QStringLiteral("Tour"), 1, 1500000.0, 19.0)});
    struct Case {
        const char* name;
        bool stored_row; ///< typed into the stored invoice's row, else into a new invoice's
        bool price;      ///< the price cell, else the quantity
        const char* typed;
        double kept;
        const char* shown; ///< the refused value and the range, in the message
    };
    // The message text is split on its own punctuation. For "2.000.000,00 (0,00 / 1.500.000,00)"
    // the value is "2.000.000,00", the low bound "0,00" and the high bound "1.500.000,00". A
    // stored row widens its range up to its stored value. The same number texts are expected in
    // both languages; only the words around them come from the language's strings.
    const Case cases[] = {
        {"price of a new row", false, true, "1500000", 0.0, "1.500.000,00 (0,00 / 999.999,99)"},
        {"quantity of a new row", false, false, "100000", 1.0, "100.000 (0,001 / 99.999)"},
        {"price beyond a stored one", true, true, "2000000", 1500000.0, "2.000.000,00 (0,00 / 1.500.000,00)"},
    };
    FinanceView view(profile_id);
    view.open_invoice(stored.id);
    for (const char* lang : {"de", "en"}) {
        i18n::save_lang(QString::fromLatin1(lang));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(lang) + " " + c.name);
            // Calls are cleared per case, so the one warning counted is this case's own.
            prompter.calls.clear();
            next_dialog<InvoiceDialog>([&](InvoiceDialog& d) {
                activate(d);
                ItemsEditor* e = d.editor();
                QDoubleSpinBox* cell = c.price ? e->price_field(0) : e->qty_field(0);
                testing_support::click_and_type(cell, QString::fromLatin1(c.typed));
                QCoreApplication::processEvents();
                const auto warned = prompter.calls_of(QStringLiteral("warning"));
                ASSERT_EQ(warned.size(), 1U);
                EXPECT_EQ(warned[0].title, _("invdlg_value_refused_title"));
                // The field's name in the message is the one the user reads, "item 1" with its
                // label, in the language set.
                const QString field = _(c.price ? "common_field_unit_price" : "common_field_quantity");
                const QString shown = QString::fromUtf8(c.shown);
                const QString value = shown.section(u' ', 0, 0);
                const QString low = shown.section(u'(', 1).section(u' ', 0, 0);
                const QString high = shown.section(u'/', 1).chopped(1).trimmed();
                EXPECT_EQ(warned[0].text, _("invdlg_value_refused_body",
                                            {{"label", _("common_item_field", {{"n", 1}, {"label", field}})},
                                             {"value", value},
                                             {"x", low},
                                             {"y", high}}));
                // The cell keeps the value from before the typing and keeps the focus.
                EXPECT_DOUBLE_EQ(cell->value(), c.kept);
                EXPECT_EQ(QApplication::focusWidget(), cell);
                // The save stores the kept value, as the read-back below confirms.
                QTest::mouseClick(d.save_button(), Qt::LeftButton);
            });
            // The stored row is edited through the detail's edit button, while a new row comes
            // from a new invoice.
            if (c.stored_row)
                QTest::mouseClick(view.invoice_detail()->edit_button(), Qt::LeftButton);
            else
                view._new_invoice();
            // The newest item holds the kept value in the column of the cell that was typed into.
            const auto rows = table_rows(QStringLiteral("SELECT quantity, unit_price FROM invoice_items ORDER BY id DESC LIMIT 1"));
            ASSERT_EQ(rows.size(), 1);
            EXPECT_DOUBLE_EQ(rows[0][c.price ? 1 : 0].toDouble(), c.kept);
        }
    }
    // Every queued dialog was used, in both languages and all three cases.
    EXPECT_TRUE(prompter.dialogs.empty());
}

/// Whether `widget` lies inside the visible part of the scroll area's viewport.
bool inside_viewport(QWidget* widget, QScrollArea* scroll)
{
    // The widget's rect is mapped into viewport coordinates. It counts as inside only if it lies
    // wholly within the visible viewport rect.
    const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    return scroll->viewport()->rect().contains(shown);
}

// The invoice and offer dialogs at their own least size, with contacts and gigs of long names,
// in both languages and themes (the program's sheets over them): the form needs no horizontal
// scroll bar, every label, the line items' delete column, the sums (on one line, also at eleven
// digits) and the line totals show whole, the choice boxes elide the long entry they show, also
// after a gig was picked; and the ✕ of a line item has room for its glyph inside the sheet's
// padding.
TEST_F(FinanceTest, DocumentDialogsShowEverythingWholeAtTheirLeastSizeWithLongEntries)
{
    // The name and company are far longer than the contact box, so it must elide the entry it
    // shows.
    const QString long_name = QStringLiteral("Veranstaltungsagentur Nordlicht Events und Kulturmanagement");
    const qint64 agency = contact(long_name, QStringLiteral("Nordlicht Kultur- und Eventmanagement GmbH & Co. KG"));
    gig_controller::create_gig(
        profile_id,
        {{QStringLiteral("title"), QStringLiteral("Sommerfest der Stadtwerke mit Abendprogramm und Aftershow")},
         {QStringLiteral("location_name"), QStringLiteral("Festhalle am Alten Hafen, Halle 5")},
         {QStringLiteral("date"), QDate::currentDate().addDays(20)},
         {QStringLiteral("fee_net"), 1800.0},
         {QStringLiteral("contact_id"), agency}});
    for (const char* lang : {"de", "en"}) {
        i18n::save_lang(QString::fromLatin1(lang));
        for (const bool dark : {false, true}) {
            ui::MainWindow window;
            window._load_stylesheet(dark);
            window.show();
            // Both dialogs have the styled window as their parent, so the window's sheet reaches
            // them. `nullopt` means that no stored document is loaded.
            InvoiceDialog invoice(profile_id, std::nullopt, &window);
            OfferDialog offer(profile_id, std::nullopt, &window);
            for (DocumentDialog* dialog :
                 {static_cast<DocumentDialog*>(&invoice), static_cast<DocumentDialog*>(&offer)}) {
                SCOPED_TRACE(std::string(lang) + (dark ? " dark " : " light ") + dialog->metaObject()->className());
                // Each dialog is shown at its own least size, and the ASSERT below proves it took
                // that size.
                dialog->resize(dialog->minimumSize());
                dialog->show();
                // The agency's index in `contact_ids` is its index in the box, so its long entry
                // becomes the one shown.
                dialog->contact_box()->setCurrentIndex(
                    int(std::find(dialog->contact_ids().begin(), dialog->contact_ids().end(), agency) -
                        dialog->contact_ids().begin()));
                QCoreApplication::processEvents();
                ASSERT_EQ(dialog->size(), dialog->minimumSize());
                auto* scroll = dialog->findChild<QScrollArea*>();
                ItemsEditor* editor = dialog->editor();
                // Run three times: with the long contact, after a gig pick and with eleven-digit
                // sums. Each time it lets the layout settle first.
                const auto check = [&](const char* when) {
                    SCOPED_TRACE(when);
                    QCoreApplication::processEvents();
                    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
                    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
                    // Only visible labels with text are measured. Each must be wide enough for its
                    // text and lie fully inside the viewport.
                    for (QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
                        if (!label->isVisible() || label->text().isEmpty())
                            continue;
                        SCOPED_TRACE(label->text().toStdString());
                        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
                        EXPECT_TRUE(inside_viewport(label, scroll));
                    }
                    // The sums stand on one line.
                    EXPECT_EQ(editor->net_label()->y(), editor->gross_label()->y());
                    // The sums share one line and do not wrap.
                    EXPECT_FALSE(editor->gross_label()->wordWrap());
                    QTableWidget* table = editor->table();
                    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
                    // The delete column's right edge must lie inside the table's viewport, so its
                    // ✕ buttons are never scrolled away.
                    EXPECT_LE(table->columnViewportPosition(ItemsEditor::COL_DEL) +
                                  table->columnWidth(ItemsEditor::COL_DEL),
                              table->viewport()->width());
                    // The line totals show whole, on one line.
                    for (int row = 0; row < editor->row_count(); ++row) {
                        const QString total = table->item(row, ItemsEditor::COL_TOT)->text();
                        EXPECT_LE(table->fontMetrics().horizontalAdvance(total),
                                  text_room(table, ItemsEditor::COL_TOT))
                            << total.toStdString();
                    }
                    EXPECT_FALSE(table->wordWrap());
                    // The `ChoiceBox`'s own shown text must fit its edit field. When the full
                    // entry is wider than the field, the shown text must end in "…".
                    for (QComboBox* box : {dialog->contact_box(), dialog->gig_box()}) {
                        EXPECT_TRUE(inside_viewport(box, scroll));
                        auto* choice = dynamic_cast<ui::ChoiceBox*>(box);
                        ASSERT_NE(choice, nullptr);
                        QStyleOptionComboBox option;
                        option.initFrom(box);
                        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                         QStyle::SC_ComboBoxEditField, box);
                        EXPECT_LE(box->fontMetrics().horizontalAdvance(choice->shown_text()), field.width());
                        if (box->fontMetrics().horizontalAdvance(box->currentText()) > field.width()) {
                            EXPECT_TRUE(choice->shown_text().endsWith(QChar(0x2026)))
                                << choice->shown_text().toStdString();
                        }
                    }
                    // The style's contents rect of a flat button with the ✕ must be at least as
                    // wide and as high as the glyph.
                    for (int row = 0; row < editor->row_count(); ++row) {
                        QPushButton* cross = editor->delete_button(row);
                        QStyleOptionButton option;
                        option.initFrom(cross);
                        option.features = QStyleOptionButton::Flat;
                        option.text = cross->text();
                        const QRect room =
                            cross->style()->subElementRect(QStyle::SE_PushButtonContents, &option, cross);
                        EXPECT_GE(room.width(), cross->fontMetrics().horizontalAdvance(cross->text()));
                        EXPECT_GE(room.height(), cross->fontMetrics().height());
                    }
                };
                check("long contact");
                ASSERT_GT(dialog->gig_box()->count(), 1);
                // `setCurrentIndex` does not emit `activated`, so the invoice dialog's gig handler
                // is called directly to fill the rows from the gig. The offer dialog only changes
                // the entry shown.
                dialog->gig_box()->setCurrentIndex(1);
                if (auto* inv = dynamic_cast<InvoiceDialog*>(dialog))
                    inv->_on_gig_chosen(1);
                // The focus moves through the gig box and on to the description before the check.
                dialog->gig_box()->setFocus(Qt::OtherFocusReason);
                editor->desc_field(0)->setFocus(Qt::OtherFocusReason);
                check("a gig picked");
                editor->qty_field(0)->setValue(99999);
                editor->price_field(0)->setValue(999999.99);
                // Eleven-digit values make the gross of 99999 × 999.999,99 × 1.19 appear in full
                // in the sum label.
                ASSERT_TRUE(editor->gross_label()->text().contains(fmt_money(99999 * 999999.99 * 1.19, 2)));
                editor->delete_button(0)->setFocus(Qt::OtherFocusReason);
                check("eleven-digit sums");
                // Hidden before the next dialog is shown, so that only one of them is up at a
                // time.
                dialog->hide();
            }
        }
    }
}

// The gig and contact boxes hold every gig and contact. A style sheet reaching a box (the form's
// polish when a dialog opens under the window's sheet, a theme switch) lays out its list anew:
// that costs about as much for 20,000 entries as for 20, not one measured entry each.
TEST_F(FinanceTest, AStyleSheetReachingAChoiceBoxCostsTheSameForManyEntries)
{
    // The program's light sheet, read from its styles folder, is the sheet applied below.
    QFile light(QDir(theme::styles_dir()).filePath(QStringLiteral("light.qss")));
    ASSERT_TRUE(light.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(light.readAll());
    const auto restyle_ms = [&](int entries) {
        QStringList texts;
        for (int i = 0; i < entries; ++i)
            texts << ui::dated_choice(QStringLiteral("Sommerfest %1").arg(i), QDate::currentDate());
        QWidget form;
        auto* box = new ui::ChoiceBox(&form);
        ui::set_choices(box, texts);
        form.show();
        QCoreApplication::processEvents();
        // Measures the GUI thread's work from here on: three rounds of setting the sheet, removing
        // it and setting it again, each followed by the events it causes.
        const testing_support::WorkTimer work; // of the GUI thread: a busy machine does not change it
        for (int round = 0; round < 3; ++round) {
            form.setStyleSheet(round % 2 ? QString() : sheet);
            QCoreApplication::processEvents();
        }
        return qint64(work.elapsed_ms());
    };
    // This first run is thrown away: its cost includes loading the sheet's fonts and images, which
    // would inflate the figure for 20 entries.
    restyle_ms(20); // the first polish loads the sheet's fonts and images
    const qint64 few = restyle_ms(20);
    const qint64 many = restyle_ms(20000);
    // Worked bound: if 20 entries cost 30 ms, 20,000 may cost at most 190 ms. A cost that grows
    // with each entry fails this bound.
    EXPECT_LE(many, 3 * few + 100) << few << " ms for 20 entries, " << many << " ms for 20,000";
}
