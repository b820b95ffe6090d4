// The activity report dialog with a real log: kind and period filters in local days, the
// selection count, CSV read back by Python's csv module, the PDF by pdftotext, and the jump.

#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "support/fixtures.h"
#include "support/python.h"
#include "support/user_input.h"
#include "ui/prompter.h"
#include "ui/widgets/activity_report.h"
#include "ui/widgets/date_field.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/input_field.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

using i18n::_;
using ui::ActivityReportDialog;
namespace nac = next_action_controller;

namespace {

/// Saturday 14 March 2026, in a zone one hour ahead of UTC.
const QDate TODAY(2026, 3, 14);

// Each case runs in Berlin time with the clock held at 15:00 local on TODAY (14:00 UTC), so the
// default period and the month, week and custom filters all count from that day; done() moves the
// clock only while it logs a step.
class ActivityReportTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        // tzset() makes the C library read the new TZ. Without it, the local-time conversions
        // would keep the zone the process started with.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        DatabaseTest::SetUp();
        testing_support::empty_data();
        // This is the profile that every logged step and every dialog of the fixture belongs to.
        profile_id = contact_controller::get_default_profile_id();
        platform::clock::set_fixed_now(QDateTime(TODAY, QTime(15, 0)));
    }

    /// A completed step logged at the local moment `when`.
    void done(const QString& kind, qint64 id, const QString& text, const QDateTime& when,
              std::optional<QDate> due = std::nullopt)
    {
        // The step is logged while the clock reads `when`, so `when` becomes its logged time. The
        // clock is then set back, so the dialog computes its periods from TODAY and not from the
        // step's moment.
        platform::clock::set_fixed_now(when);
        database::db_session([&](database::Session& s) { nac::log_done(s, kind, id, text, due, profile_id); });
        platform::clock::set_fixed_now(QDateTime(TODAY, QTime(15, 0)));
    }

    // This selects the entry whose item data equals `key`. A key no entry holds makes findData
    // return -1, which leaves the box with no current entry.
    static void choose(QComboBox* box, const QString& key) { box->setCurrentIndex(box->findData(key)); }

    // The prompter records every prompt the dialog makes. Each path queued in save_names answers
    // one save dialog, and the opener records the files an export opens.
    ui::ScriptedPrompter prompter;
    ui::RecordingFileOpener opener;
    qint64 profile_id = 0;
};

TEST_F(ActivityReportTest, KindAndPeriodFiltersInLocalDays)
{
    const qint64 c =
        contact_controller::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Ella")}}).id;
    // 00:30 local on 14 March is 23:30 UTC on 13 March. Only local days put this step on the 14th.
    done(QStringLiteral("contact"), c, QStringLiteral("Anrufen"),
         QDateTime(TODAY, QTime(0, 30))); // 23:30 UTC the day before
    done(QStringLiteral("gig"), 999, QStringLiteral("Technik"), QDateTime(TODAY.addDays(-5), QTime(10, 0))); // Monday
    done(QStringLiteral("invoice"), 998, QStringLiteral("Mahnen"),
         QDateTime(QDate(2026, 2, 27), QTime(23, 30))); // last month

    ActivityReportDialog dialog(profile_id);
    // The default period starts a month back, on 14 February (checked next). All three steps lie
    // inside it, including 27 February.
    EXPECT_EQ(dialog.table()->model()->rowCount(), 3);
    EXPECT_EQ(dialog.count_label()->text(), _("act_count_entries", {{"n", 3}}));
    EXPECT_EQ(dialog.from_field()->date(), QDate(2026, 2, 14));
    EXPECT_FALSE(dialog.from_field()->isEnabled());
    EXPECT_EQ(dialog.period_label(), QString());
    // Newest first; the time in local time; a gone record shows "#" and its id.
    EXPECT_EQ(dialog.table()->model()->index(0, 0).data().toString(), QStringLiteral("14.03.2026 00:30"));
    // Row 1 is the second newest step, the gig dated 9 March. No gig 999 exists, so column 2 falls
    // back to "#999".
    EXPECT_EQ(dialog.table()->model()->index(1, 2).data().toString(), QStringLiteral("#999"));

    choose(dialog.type_filter(), QStringLiteral("gig"));
    EXPECT_EQ(dialog.table()->model()->rowCount(), 1);
    choose(dialog.type_filter(), QString());

    choose(dialog.period_filter(), QStringLiteral("month"));
    // The month from 1 to 14 March keeps the steps of the 14th and the 9th. The 27 February step
    // drops out.
    EXPECT_EQ(dialog.table()->model()->rowCount(), 2);
    EXPECT_EQ(dialog.period_label(), QStringLiteral("01.03.2026–14.03.2026"));
    choose(dialog.period_filter(), QStringLiteral("week"));
    // The week also keeps both March steps: the gig falls on Monday 9 March, five days back.
    EXPECT_EQ(dialog.table()->model()->rowCount(), 2);

    // The custom day 14 March holds the step done at 00:30 local time, though it is 13 March in UTC.
    choose(dialog.period_filter(), QStringLiteral("custom"));
    EXPECT_TRUE(dialog.from_field()->isEnabled());
    dialog.from_field()->setDate(TODAY);
    dialog.to_field()->setDate(TODAY);
    ASSERT_EQ(dialog.table()->model()->rowCount(), 1);
    EXPECT_EQ(dialog.table()->model()->index(0, 3).data().toString(), QStringLiteral("Anrufen"));
    // A start after the end gives an empty table with a zero count, not an error.
    dialog.from_field()->setDate(TODAY.addDays(1));
    EXPECT_EQ(dialog.table()->model()->rowCount(), 0);
    EXPECT_EQ(dialog.count_label()->text(), _("act_count_entries", {{"n", 0}}));

    // Both exports with an empty table say so and open no file dialog.
    QTest::mouseClick(dialog.csv_button(), Qt::LeftButton);
    QTest::mouseClick(dialog.pdf_button(), Qt::LeftButton);
    // The two clicks give two information prompts, one per export.
    EXPECT_EQ(prompter.calls_of(QStringLiteral("information")).size(), 2u);
    EXPECT_EQ(prompter.calls.back().text, _("act_no_entries"));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("get_save_file_name")).empty());
}

TEST_F(ActivityReportTest, TheSelectionIsExportedAsCsvAndPdfAndADoubleClickJumps)
{
    // Step i is dated TODAY minus i+1 days at 09:15 and is due 31 January. Newest first, so table
    // row r holds step r, with id 100+r. Step 0's text starts with "=", and step 11's text holds
    // the CSV delimiter and quotes.
    for (int i = 0; i < 12; ++i)
        done(QStringLiteral("offer"), 100 + i,
             i == 11  ? QStringLiteral("Preis; \"fix\"")
             : i == 0 ? QStringLiteral("=SUMME(A1:A9)")
                      : QStringLiteral("Schritt %1").arg(i),
             QDateTime(TODAY.addDays(-i - 1), QTime(9, 15)), QDate(2026, 1, 31));
    ActivityReportDialog dialog(profile_id);
    QItemSelectionModel* selection = dialog.table()->selectionModel();
    // The rows are selected out of order. The CSV must still list them in table order: row 0 (13
    // March), then row 5, then row 11.
    for (int row : {11, 0, 5})
        selection->select(dialog.table()->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(dialog.count_label()->text(), _("act_count_selected", {{"n", 3}, {"total", 12}}));
    EXPECT_TRUE(dialog.clear_button()->isEnabled());

    const QString csv_path = QDir::home().filePath(QStringLiteral("aktivitaet.csv"));
    prompter.save_names.push_back(csv_path);
    QTest::mouseClick(dialog.csv_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.save_proposals.back(), QStringLiteral("aktivitaet.csv"));
    EXPECT_EQ(prompter.calls.back().text, _("act_export_done", {{"n", 3}, {"path", csv_path}}));
    // The script checks for a UTF-8 byte-order mark and CRLF line ends, then parses the file with
    // ";" as the delimiter. This proves the quoting survives a real CSV reader.
    const auto read = testing_support::run_python(
        QStringLiteral("import csv, json, sys\n"
                       "raw = open(sys.argv[1], 'rb').read()\n"
                       "assert raw.startswith(b'\\xef\\xbb\\xbf') and raw.endswith(b'\\r\\n')\n"
                       "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))\n"
                       "print(json.dumps(rows))\n"),
        {csv_path});
    ASSERT_EQ(read.exit_code, 0) << read.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(read.out.toUtf8()).array();
    // There is one header line plus the three selected rows.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toArray()[4].toString(), _("act_col_wasdue"));
    EXPECT_EQ(rows[1].toArray()[0].toString(), QStringLiteral("13.03.2026 09:15"));
    EXPECT_EQ(rows[1].toArray()[1].toString(), _("act_type_offer"));
    EXPECT_EQ(rows[1].toArray()[3].toString(), QStringLiteral("'=SUMME(A1:A9)")); // never a live formula
    EXPECT_EQ(rows[2].toArray()[3].toString(), QStringLiteral("Schritt 5"));
    // The semicolon and the quotes come back intact, so the field was quoted.
    EXPECT_EQ(rows[3].toArray()[3].toString(), QStringLiteral("Preis; \"fix\""));
    EXPECT_EQ(rows[3].toArray()[4].toString(), QStringLiteral("31.01.2026"));

    const QString pdf_path = QDir::home().filePath(QStringLiteral("aktivitaet.pdf"));
    prompter.save_names.push_back(pdf_path);
    QTest::mouseClick(dialog.pdf_button(), Qt::LeftButton);
    // The PDF export opens its file once. The next lines check that the text holds a selected row
    // (Schritt 5) and not an unselected one (Schritt 3).
    ASSERT_EQ(opener.opened.size(), 1u);
    const auto text = testing_support::run_program(QStringLiteral("pdftotext"), {pdf_path, QStringLiteral("-")});
    ASSERT_EQ(text.exit_code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Schritt 5")));
    EXPECT_FALSE(text.out.contains(QStringLiteral("Schritt 3")));

    QTest::mouseClick(dialog.clear_button(), Qt::LeftButton);
    EXPECT_EQ(dialog.count_label()->text(), _("act_count_entries", {{"n", 12}}));
    EXPECT_FALSE(dialog.clear_button()->isEnabled());

    // A double-click opens the row's record (gone for good here) and closes the dialog.
    QSignalSpy jump(&dialog, &ActivityReportDialog::open_record);
    // The dialog must be shown and laid out before visualRect gives a real cell position.
    dialog.show();
    QCoreApplication::processEvents();
    const QRect cell = dialog.table()->visualRect(dialog.table()->model()->index(1, 1));
    // The press and release come first because a real double-click delivers them before the
    // double-click event itself.
    QTest::mousePress(dialog.table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(dialog.table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(dialog.table()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(jump.count(), 1);
    EXPECT_EQ(jump.at(0).at(0).toString(), QStringLiteral("offer"));
    // Row 1 is step 1, so the signal carries kind "offer" and id 101.
    EXPECT_EQ(jump.at(0).at(1).toLongLong(), 101);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A bound of the own period typed as no date is kept and marked when the field is left; an
// export then writes nothing and asks for no file: it would hold the rows of the period shown
// before, not of the one typed. A bound typed in full is the period exported.
TEST_F(ActivityReportTest, AnExportWithATypedBoundThatIsNoDateAsksForNoFile)
{
    // Ten gig steps at 10:00, from 14 March (i = 0) back to 5 March (i = 9).
    for (int i = 0; i < 10; ++i)
        done(QStringLiteral("gig"), 200 + i, QStringLiteral("Schritt %1").arg(i),
             QDateTime(TODAY.addDays(-i), QTime(10, 0)));
    using testing_support::Entry;
    struct Case {
        const char* lang;
        bool from; ///< typed into the first bound, else the second
        Entry entry;
        bool csv; ///< the CSV export, else the PDF
    };
    // These cases cover both languages, both bounds, four ways of entering the field and both
    // exports.
    const Case cases[] = {
        {"de", true, Entry::Tab, true},
        {"de", false, Entry::ClickStart, false},
        {"en", true, Entry::SecondClick, false},
        {"en", false, Entry::SelectAll, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << (c.from ? " from " : " to ")
                                        << testing_support::entry_name(c.entry) << (c.csv ? " CSV" : " PDF"));
        testing_support::InLanguage language(QString::fromLatin1(c.lang));
        ActivityReportDialog dialog(profile_id);
        // enter_field needs the dialog's window to be the active one.
        ASSERT_TRUE(testing_support::show_active(dialog));
        choose(dialog.period_filter(), QStringLiteral("custom"));
        ui::DateField* field = c.from ? dialog.from_field() : dialog.to_field();
        QPushButton* button = c.csv ? dialog.csv_button() : dialog.pdf_button();
        // The prompter outlives each loop pass, so its calls are cleared here. The checks below
        // then count only this case.
        prompter.calls.clear();
        testing_support::enter_field(field, c.entry);
        // 31 February does not exist. The field must keep this text and the focus, and must carry
        // the refused mark.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31.02.2026"));
        testing_support::click_on(button);
        EXPECT_TRUE(prompter.calls_of(QStringLiteral("get_save_file_name")).empty()) << "exported another period";
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_TRUE(ui::has_refused_mark(field));
        EXPECT_EQ(field->text(), QStringLiteral("31.02.2026"));
        // The same bound typed in full: the rows of the period typed are exported.
        const QString path = QDir::home().filePath(c.csv ? QStringLiteral("a.csv") : QStringLiteral("a.pdf"));
        prompter.save_names.push_back(path);
        // Select all makes the full date replace the refused text instead of adding to it.
        testing_support::enter_field(field, Entry::SelectAll);
        // "12.3.26" is read as 12 March 2026. With the end left at TODAY, the period 12–14 March
        // holds steps 0–2, so 3 rows. "8.3.26" as the end, with the start at its default of 14
        // February, holds 5–8 March, steps 6–9, so 4 rows.
        QTest::keyClicks(QApplication::focusWidget(), c.from ? QStringLiteral("12.3.26") : QStringLiteral("8.3.26"));
        testing_support::click_on(button);
        // Exactly one save dialog is asked for, by this second click.
        ASSERT_EQ(prompter.calls_of(QStringLiteral("get_save_file_name")).size(), 1U);
        EXPECT_EQ(dialog.period_bounds(), std::pair(std::optional(c.from ? QDate(2026, 3, 12) : TODAY.addMonths(-1)),
                                                    std::optional(c.from ? TODAY : QDate(2026, 3, 8))));
        EXPECT_EQ(dialog.rows_to_export().size(), c.from ? 3U : 4U);
    }
}

} // namespace
