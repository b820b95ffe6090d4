// The start-up reminder dialog driven as the user meets it: modal over the main window, closed
// with its button.

#include "ui/startup_reminder_dialog.h"

#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "platform/clock.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QDate TODAY(2026, 6, 10);

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class StartupDialog : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The clock is pinned before any alert is built, because every "due today" and "days
        // overdue" text counts whole days from this instant.
        platform::clock::set_fixed_now(QDateTime(TODAY, QTime(9, 0)));
        profile = contact_controller::get_default_profile_id();
        // The contact's name holds HTML tags, so each test can see whether an entry renders markup
        // or shows it exactly as typed.
        club = contact_controller::create_contact(profile, {{S("name"), S("Club <b>Süd</b>")}}).id;
    }

    qint64 profile = 0;
    qint64 club = 0;
};

// A snapshot of the dialog that inspect_and_close fills in. `shown` stays false when no modal
// dialog was up at the moment the timer fired.
struct Seen {
    bool shown = false;
    QString title;
    QWidget* parent = nullptr;
    bool modal = false;
    int minimum_width = 0;
    QStringList texts;
    QStringList styles;
    QStringList names;
    QString button;
    bool button_default = false;
};

/// Reads the modal dialog once it is up, then presses its button.
void inspect_and_close(Seen& seen)
{
    // A zero-delay single shot runs on the next pass of any event loop. If show_startup_dialog
    // opens its dialog modally, the dialog's own loop runs this lambda, and the button click ends
    // that loop. If no dialog opens, a later processEvents runs it and it finds no modal widget.
    // `seen` is captured by reference, so it must outlive that pass.
    QTimer::singleShot(0, [&seen] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.shown = true;
        seen.title = dialog->windowTitle();
        seen.parent = dialog->parentWidget();
        seen.modal = dialog->isModal();
        seen.minimum_width = dialog->minimumWidth();
        // Labels are recorded in findChildren order; the tests expect the headline first, then the
        // section header, then the entries.
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            seen.texts << label->text();
            seen.styles << label->styleSheet();
            seen.names << label->objectName();
        }
        // `findChild` returns the first push button; the tests expect the dialog to have exactly
        // one.
        auto* button = dialog->findChild<QPushButton*>();
        seen.button = button->text();
        seen.button_default = button->isDefault();
        button->click();
    });
}

} // namespace

// A next action due tomorrow is not pending yet, so no dialog is built and the call returns false.
// processEvents then lets the queued lambda run to prove that no modal widget appeared, and no
// QDialog child may be left on the window.
TEST_F(StartupDialog, NothingPendingShowsNothing)
{
    contact_controller::set_next_action(club, S("Morgen"), TODAY.addDays(1));
    QWidget window;
    Seen seen;
    inspect_and_close(seen);

    EXPECT_FALSE(ui::show_startup_dialog(profile, &window));

    QApplication::processEvents();
    EXPECT_FALSE(seen.shown);
    EXPECT_TRUE(window.findChildren<QDialog*>().isEmpty());
}

TEST_F(StartupDialog, OverdueInvoiceIsListedModallyOverTheWindowUntilUnderstood)
{
    // The invoice is due three days before the fixed day, which gives the "[3T überfällig]"
    // suffix. The amount 595.0 appears with a decimal comma and the EUR unit.
    database::db_session([&](database::Session& s) {
        models::Invoice invoice;
        invoice.contact_id = club;
        invoice.invoice_number = S("RE-2026-007");
        invoice.date = TODAY.addDays(-17);
        invoice.due_date = TODAY.addDays(-3);
        invoice.status = models::InvoiceStatus::OVERDUE; // as an invoice listing stored it
        invoice.amount_gross = 595.0;
        s.insert(invoice);
    });
    QWidget window;
    Seen seen;
    inspect_and_close(seen);

    EXPECT_TRUE(ui::show_startup_dialog(profile, &window));

    // ASSERT rather than EXPECT, because every field below is set only when the lambda found the
    // dialog.
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, S("Ausstehende Aufgaben"));
    EXPECT_EQ(seen.parent, &window);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.minimum_width, 480);
    EXPECT_EQ(seen.texts, (QStringList{S("⚠  Ausstehende Aufgaben"), S("<b>Überfällige Rechnungen (1):</b>"),
                                       S("  • RE-2026-007  Club <b>Süd</b>  –  595,00 EUR  [3T überfällig]")}));
    // Late lines take their red from the theme's sheet (#c62828 on the light one, a lighter red
    // on the dark one); see the contrast test of the shipped sheets.
    EXPECT_EQ(seen.names.last(), S("AlertLineLate"));
    // The late line carries no inline sheet; its colour comes only from its object name.
    EXPECT_EQ(seen.styles.last(), QString());
    EXPECT_EQ(seen.button, S("Verstanden"));
    EXPECT_TRUE(seen.button_default);
}

TEST_F(StartupDialog, EntryTextsAreShownAsTypedNotAsMarkup)
{
    // The tags in the action text must reach the label untouched.
    contact_controller::set_next_action(club, S("<i>Anrufen</i>"), TODAY);
    reminder_service::StartupAlerts alerts = reminder_service::get_startup_alerts(profile);
    QWidget window;
    // build_startup_dialog returns the dialog without running it, so its labels can be read
    // directly, with no timer.
    auto dialog = ui::build_startup_dialog(alerts, &window);

    const auto labels = dialog->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    // Only the section header is rich text (its bold tags). The entry is plain, so the tags in the
    // contact name and in the action text show as typed.
    EXPECT_EQ(labels[1]->textFormat(), Qt::RichText);
    EXPECT_EQ(labels[2]->textFormat(), Qt::PlainText);
    EXPECT_EQ(labels[2]->text(), S("  • 👤 <i>Anrufen</i>  –  Club <b>Süd</b>  [heute fällig]"));
    // A line due today gets its colour inline, unlike the late line in the previous test, which
    // relies on the theme.
    EXPECT_EQ(labels[2]->styleSheet(), S("color: #f57f17;"));
}

// Two texts test wrapping: a sentence repeated three times that can break at spaces, and 400
// characters with no break point. Each must keep the dialog's frame within the screen's usable
// width and the button inside the dialog.
TEST_F(StartupDialog, LongEntriesWrapAndTheDialogStaysWithinTheScreen)
{
    QWidget window;
    const int available = window.screen()->availableGeometry().width();
    const QString words = S("Rückruf wegen Technik, Anfahrt, Parkplatz und Catering klären ").repeated(3);
    // Guards that the repeated sentence is at least 160 characters.
    ASSERT_GE(words.size(), 160);
    const QString word = QString(400, QLatin1Char('x')); // nowhere to break it
    for (const QString& text : {words, word}) {
        SCOPED_TRACE(text.size());
        contact_controller::set_next_action(club, text, TODAY);
        // A fresh dialog is built for each text after the next action is replaced. It is closed at
        // the end of the iteration and freed when its smart pointer goes out of scope.
        auto dialog = ui::build_startup_dialog(reminder_service::get_startup_alerts(profile), &window);
        dialog->show();
        // The size a window manager gives it: what it asks for, within its own bounds.
        dialog->resize(dialog->sizeHint());
        QApplication::processEvents();
        EXPECT_LE(dialog->frameGeometry().width(), available);
        const auto labels = dialog->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 3);
        EXPECT_TRUE(labels[2]->wordWrap());
        const QPushButton* button = dialog->findChild<QPushButton*>();
        EXPECT_LE(button->geometry().right(), dialog->width()) << "the button is on the dialog";
        dialog->close();
    }
}

/// The pixels of `image` that differ from its top-left one: what text draws on a plain ground.
qsizetype ink(const QImage& image)
{
    // The top-left pixel is taken as the background. A pixel counts as ink when its red, green and
    // blue differences add up to more than 96. For example, on white, a grey of 200,200,200
    // differs by 165 and counts, while 230,230,230 differs by 75 and does not.
    const QColor ground = image.pixelColor(0, 0);
    qsizetype count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                         std::abs(c.blue() - ground.blue()) >
                     96;
        }
    return count;
}

// The dialog as a user with many pending items meets it, on the screen this case runs on (see
// passes_on_screen): five wrapped entries per section, one next action a single word of 160
// characters. Every entry shows whole at its wrapped height, nothing overlaps, and the button
// lies inside the dialog and on the screen.
TEST_F(StartupDialog, ManyLongEntriesShowWholeAndTheButtonStaysOnTheScreen)
{
    // own_screen gives an empty size unless this run has a screen to itself, and the case is
    // skipped then.
    const QSize screen = testing_support::own_screen();
    if (screen.isEmpty())
        GTEST_SKIP() << "runs on a screen of its own";
    // Seven rounds each add a gig two days ahead with a custom reminder, and a new contact with an
    // overdue invoice of a seven-digit amount and a long next action. This fills every section
    // with wide entries.
    for (int i = 0; i < 7; ++i) {
        const qint64 gig = gig_controller::create_gig(
                               profile, {{S("title"), S("Sommerfest im Stadtpark mit Open-Air-Bühne %1").arg(i)},
                                         {S("date"), TODAY.addDays(2)},
                                         {S("contact_id"), club}})
                               .gig.id;
        gig_controller::add_reminder(gig, S("custom"), 7 + i,
                                     S("Technik-Rider, Bühnenplan und Ablaufplan an den Veranstalter schicken"));
        const qint64 contact =
            contact_controller::create_contact(
                profile, {{S("name"), S("Kulturverein der Musikfreunde Nordstadt und Umgebung e.V. %1").arg(i)}})
                .id;
        database::db_session([&](database::Session& s) {
            models::Invoice invoice;
            invoice.contact_id = contact;
            invoice.invoice_number = S("RE-2026-%1").arg(100 + i);
            invoice.date = TODAY.addDays(-40);
            invoice.due_date = TODAY.addDays(-20 - i);
            invoice.status = models::InvoiceStatus::OVERDUE;
            invoice.amount_gross = 1234567.89;
            s.insert(invoice);
        });
        contact_controller::set_next_action(
            contact,
            i == 0 ? QString(160, QLatin1Char('W'))
                   : S("Rückruf wegen Technik, Anfahrt, Parkplatz, Catering und Gästeliste klären, dann Vertrag"),
            TODAY.addDays(-40 + i)); // the long word is the latest, listed first
    }
    QWidget window;
    // The parent fills the whole screen and is visible, so the dialog is placed over a real window
    // on that screen.
    window.resize(screen);
    window.show();
    auto dialog = ui::build_startup_dialog(reminder_service::get_startup_alerts(profile), &window);
    dialog->show();
    QApplication::processEvents();

    // frameGeometry includes the window decorations, and availableGeometry leaves out the space
    // reserved by the desktop, so the whole window must fit in what the user can see.
    const QRect available = dialog->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(dialog->frameGeometry()))
        << "the dialog lies on the screen: " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " "
        << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
    // Maps a widget's rectangle into dialog coordinates, so labels at any nesting depth and the
    // button can be compared and checked for overlap.
    const auto on_dialog = [&](QWidget* w) { return QRect(w->mapTo(dialog.get(), QPoint(0, 0)), w->size()); };
    QList<QWidget*> parts;
    bool long_word_seen = false;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().left(40).toStdString());
        ASSERT_TRUE(label->isVisible());
        EXPECT_GE(on_dialog(label).left(), 0);
        EXPECT_LE(on_dialog(label).right(), dialog->width()) << "the whole width of the entry is in sight";
        // A label narrower than its minimum size hint would clip text on the right; for wrapping
        // labels, heightForWidth gives the height needed at the current width.
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << "no line is cut at the right";
        if (label->hasHeightForWidth()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line is cut below";
        }
        if (label->text().contains(QString(160, QLatin1Char('W')))) {
            long_word_seen = true;
            // The word is broken where the line ends, not cut off: the label draws as much ink
            // as the whole text drawn on one long line.
            const QImage shown = label->grab().toImage();
            // The reference image is wide enough for the whole text on one line plus 20 px. It has
            // the shown label's height and background and is drawn with the label's font and text
            // colour, at the ascent so the first line sits at the top. If the label clipped the
            // word, its ink would fall below 95 % of this image's; the margin allows for
            // differences in antialiasing.
            QImage whole(label->fontMetrics().horizontalAdvance(label->text()) + 20, shown.height(),
                         QImage::Format_ARGB32);
            whole.fill(shown.pixelColor(0, 0));
            QPainter painter(&whole);
            painter.setFont(label->font());
            painter.setPen(label->palette().color(label->foregroundRole()));
            painter.drawText(QPoint(0, label->fontMetrics().ascent()), label->text());
            painter.end();
            EXPECT_GE(ink(shown), 0.95 * ink(whole));
        }
        parts << label;
    }
    EXPECT_TRUE(long_word_seen);
    auto* button = dialog->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    // The button's rectangle must lie inside the dialog, and its global rectangle inside the
    // screen's usable area.
    EXPECT_TRUE(dialog->rect().contains(button->geometry())) << "the button is whole";
    EXPECT_TRUE(available.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
    parts << button;
    // Every pair of parts is checked once; for n parts that is n(n−1)/2 checks.
    for (qsizetype i = 0; i < parts.size(); ++i)
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(on_dialog(parts[i]).intersects(on_dialog(parts[j]))) << "overlap: " << i << " and " << j;
}

// Asks passes_on_screen to run the named case at each screen size and expects it to pass; the
// message names the size that failed.
TEST(StartupDialogScreens, ManyLongEntriesShowWholeOnCommonLaptopScreens)
{
    for (const QSize& screen : {QSize(1280, 800), QSize(1366, 768)})
        EXPECT_TRUE(testing_support::passes_on_screen(
            screen, QStringLiteral("StartupDialog.ManyLongEntriesShowWholeAndTheButtonStaysOnTheScreen")))
            << screen.width() << "x" << screen.height();
}
