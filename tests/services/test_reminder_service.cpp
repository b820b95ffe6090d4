// The start-up check on a real database: due reminders, overdue invoices and due next actions
// of one profile, their order and the dialog's lines.

#include "services/reminder_service.h"

#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "platform/clock.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using database::db_session;
using database::Session;
using models::GigStatus;
using models::InvoiceStatus;

namespace cc = contact_controller;
namespace gc = gig_controller;
namespace rs = reminder_service;

namespace {

// Every date in these tests is an offset from this day, and SetUp pins the clock to its noon, so
// days_late counts stay fixed. For example, a gig five days on falls on 15.06.2026, the date the
// dialog lines show.
const QDate TODAY(2026, 6, 10);

// Turns a UTF-8 literal into a QString, so names such as "Club Süd" and "Gelöscht" keep their
// umlauts.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Each test gets a fresh database, a fixed clock, the default profile and one contact that the
// helpers below attach gigs, invoices and offers to.
class Reminders : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The service measures lateness against this fixed moment, not the real date. Without it,
        // every expected days_late would drift with the calendar.
        platform::clock::set_fixed_now(QDateTime(TODAY, QTime(12, 0)));
        profile = cc::get_default_profile_id();
        // Invoices and offers fall back to this contact, and its name appears as the invoice
        // line's customer and as a contact action's reference.
        club = cc::create_contact(profile, {{S("name"), S("Club Süd")}}).id;
    }

    // Creates a gig of the profile for the club, in_days after TODAY. A reminder's day count
    // reaches back from this gig date: a gig in 5 days with a 7-day reminder is 7 − 5 = 2 days
    // late.
    qint64 gig(const char* title, int in_days, GigStatus status = GigStatus::CONFIRMED)
    {
        return gc::create_gig(profile, {{S("title"), S(title)},
                                        {S("date"), TODAY.addDays(in_days)},
                                        {S("status"), orm::enum_value(status)},
                                        {S("contact_id"), club}})
            .gig.id;
    }

    // Inserts the invoice straight through a session, dated 30 days back. A contact of 0 means the
    // club.
    qint64 invoice(const char* number, InvoiceStatus status, std::optional<int> due_in_days, double gross = 119.0,
                   qint64 contact = 0)
    {
        return db_session([&](Session& s) {
            models::Invoice i;
            i.contact_id = contact ? contact : club;
            i.invoice_number = S(number);
            i.date = TODAY.addDays(-30);
            // Without due_in_days the invoice keeps no due date, and the next test expects such an
            // invoice never to count as overdue.
            if (due_in_days)
                i.due_date = TODAY.addDays(*due_in_days);
            i.status = status;
            i.amount_gross = gross;
            s.insert(i);
            return i.id;
        });
    }

    // Inserts an offer dated TODAY, a draft unless told otherwise; the actions test gives it a
    // next action by SQL.
    qint64 offer(const char* number, models::OfferStatus status = models::OfferStatus::DRAFT)
    {
        return db_session([&](Session& s) {
            models::Offer o;
            o.contact_id = club;
            o.offer_number = S(number);
            o.date = TODAY;
            o.status = status;
            s.insert(o);
            return o.id;
        });
    }

    // Runs raw SQL in its own session, for states the tests set by hand: an inactive reminder, a
    // soft-deleted invoice, next actions of offers and invoices.
    static void exec(const char* sql, const QVariantList& params = {})
    {
        db_session([&](Session& s) { s.exec(S(sql), params); });
    }

    qint64 profile = 0;
    qint64 club = 0;
};

} // namespace

// Only three of the eight reminders count. The rest are not yet due, inactive, on a completed,
// cancelled or deleted gig, or of another profile. The three are ordered most late first.
TEST_F(Reminders, DueRemindersByTriggerDayOnlyOfOpenLiveGigsOfTheProfile)
{
    const qint64 fest = gig("Sommerfest", 5);
    gc::add_reminder(fest, S("custom"), 5, S("Technik anfragen")); // due today
    gc::add_reminder(fest, S("contract"), 7, QString());           // 2 days late, message empty
    gc::add_reminder(fest, S("custom"), 3, S("noch nicht"));       // in 2 days
    // Nine days before a gig in five, this reminder would be 4 days late and come first, if
    // deactivating it did not drop it.
    const qint64 inactive = gc::add_reminder(fest, S("custom"), 9, S("inaktiv")).id;
    exec("UPDATE reminders SET is_active = 0 WHERE id = ?", {inactive});
    // Both trigger 5 days before a gig tomorrow, so each is 4 days late, yet their gigs' status
    // keeps them out.
    gc::add_reminder(gig("Fertig", 1, GigStatus::COMPLETED), S("custom"), 5, S("completed"));
    gc::add_reminder(gig("Abgesagt", 1, GigStatus::CANCELLED), S("custom"), 5, S("cancelled"));
    const qint64 deleted = gig("Gelöscht", 1);
    gc::add_reminder(deleted, S("custom"), 5, S("deleted"));
    gc::soft_delete_gig(deleted);
    // A second profile inserted directly. Its reminder, one day before a gig today, is 1 day late
    // but must not show for the first profile.
    const qint64 other_profile = db_session([](Session& s) {
        models::Profile p;
        p.name = S("Zweites Projekt");
        s.insert(p);
        return p.id;
    });
    const qint64 foreign = gc::create_gig(other_profile, {{S("title"), S("Fremd")}, {S("date"), TODAY}}).gig.id;
    gc::add_reminder(foreign, S("custom"), 1, S("foreign"));
    // A gig still at inquiry status counts, even though its date has passed. Its day-0 reminder
    // against yesterday's gig is 1 day late.
    const qint64 past = gig("Vorbei", -1, GigStatus::INQUIRY);
    gc::add_reminder(past, S("custom"), 0, S("Nachbereitung")); // 1 day late

    const auto alerts = rs::get_startup_alerts(profile);

    ASSERT_EQ(alerts.due_reminders.size(), 3u);
    EXPECT_EQ(alerts.due_reminders[0].days_late, 2);
    EXPECT_EQ(alerts.due_reminders[0].reminder.reminder_type, S("contract"));
    EXPECT_EQ(alerts.due_reminders[1].days_late, 1);
    EXPECT_EQ(alerts.due_reminders[1].reminder.gig->title, S("Vorbei"));
    EXPECT_EQ(alerts.due_reminders[2].days_late, 0);
    EXPECT_EQ(alerts.due_reminders[2].reminder.message, S("Technik anfragen"));

    // A single section, since there are no overdue invoices or due actions.
    const auto sections = rs::dialog_sections(alerts);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].heading, S("<b>Erinnerungen (3):</b>"));
    ASSERT_EQ(sections[0].lines.size(), 3u);
    // With the message empty, the line shows the reminder type instead. The gig date is in German
    // form, and a late reminder gets the red colour.
    EXPECT_EQ(sections[0].lines[0].text, S("  • contract  –  Sommerfest (15.06.2026)  [2T überfällig]"));
    EXPECT_EQ(sections[0].lines[0].color, S("#c62828"));
    // A reminder due today carries no lateness bracket and gets the amber colour.
    EXPECT_EQ(sections[0].lines[2].text, S("  • Technik anfragen  –  Sommerfest (15.06.2026)"));
    EXPECT_EQ(sections[0].lines[2].color, S("#f57f17"));
    EXPECT_EQ(rs::summary_text(alerts), S("3 Erinnerung(en)"));
}

TEST_F(Reminders, OverdueInvoicesAreTheUnpaidOnesPastTheirDueDate)
{
    // A gross of 1190 checks the thousands separator in the line's amount.
    invoice("RE-2026-001", InvoiceStatus::SENT, -3, 1190.0);
    invoice("RE-2026-002", InvoiceStatus::OVERDUE, -10);
    invoice("RE-2026-003", InvoiceStatus::PARTIAL, -1);
    invoice("RE-2026-004", InvoiceStatus::PAID, -20);
    invoice("RE-2026-005", InvoiceStatus::DRAFT, -20);
    invoice("RE-2026-006", InvoiceStatus::SENT, 0);
    invoice("RE-2026-007", InvoiceStatus::SENT, std::nullopt);
    invoice("RE-2026-008", InvoiceStatus::CANCELLED, -20);
    // Soft-deletes the invoice by setting deleted_at, which the alerts must honour even though it
    // is sent and 5 days past due.
    exec("UPDATE invoices SET deleted_at = '2026-06-01 00:00:00.000000' WHERE id = ?",
         {invoice("RE-2026-009", InvoiceStatus::SENT, -5)});

    const auto alerts = rs::get_startup_alerts(profile);

    std::vector<QString> numbers;
    for (const auto& i : alerts.overdue_invoices)
        numbers.push_back(i.invoice_number);
    // Most overdue first: 10, 3 and 1 days. Excluded are invoices that are paid, drafts,
    // cancelled, due today (0 is not past), without a due date, or deleted.
    EXPECT_EQ(numbers, (std::vector<QString>{S("RE-2026-002"), S("RE-2026-001"), S("RE-2026-003")}));
    const auto sections = rs::dialog_sections(alerts);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].heading, S("<b>Überfällige Rechnungen (3):</b>"));
    // The second line is 001, formatted the German way: 1190.0 becomes "1.190,00 EUR", followed by
    // its 3 days late.
    EXPECT_EQ(sections[0].lines[1].text, S("  • RE-2026-001  Club Süd  –  1.190,00 EUR  [3T überfällig]"));
    for (const auto& line : sections[0].lines)
        EXPECT_EQ(line.color, S("#c62828"));
}

TEST_F(Reminders, DueActionsMostOverdueFirstTiesInKindOrder)
{
    const qint64 fest = gig("Sommerfest", 5);
    gc::set_next_action(fest, S("Technik klären"), TODAY.addDays(-2));
    // A gig with an empty title shows "Gig" as its reference.
    const qint64 untitled = gig("", 8);
    gc::set_next_action(untitled, S("Setlist schicken"), TODAY.addDays(-5));
    // An action dated tomorrow is not due. The contact action with no date at all, below, is never
    // due.
    gc::set_next_action(gig("Morgen", 9), S("Später"), TODAY.addDays(1));
    cc::set_next_action(club, S("Anrufen"), TODAY.addDays(-2));
    const qint64 agency = cc::create_contact(profile, {{S("name"), S("Agentur")}}).id;
    cc::set_next_action(agency, S("Ohne Datum"), std::nullopt);
    const qint64 offer_id = offer("ANG-2026-001");
    exec("UPDATE offers SET next_action = 'Nachfassen', next_action_date = ? WHERE id = ?",
         {TODAY.addDays(-2).toString(Qt::ISODate), offer_id});
    // The invoice itself is due in 10 days, but its next action is due today. The action alone
    // counts, with days_late 0.
    const qint64 invoice_id = invoice("RE-2026-002", InvoiceStatus::SENT, 10);
    exec("UPDATE invoices SET next_action = 'Mahnen', next_action_date = ? WHERE id = ?",
         {TODAY.toString(Qt::ISODate), invoice_id});

    const auto items = rs::get_due_action_items(profile);

    struct Expected {
        const char* kind;
        qint64 id;
        const char* text;
        const char* reference;
    };
    // Order is by days late, most first: 5, then the four at 2 and 0. Ties keep kind order: gig,
    // contact, offer, invoice.
    const Expected expected[] = {
        {"gig", untitled, "Setlist schicken", "Gig"},     {"gig", fest, "Technik klären", "Sommerfest"},
        {"contact", club, "Anrufen", "Club Süd"},         {"offer", offer_id, "Nachfassen", "ANG-2026-001"},
        {"invoice", invoice_id, "Mahnen", "RE-2026-002"},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].kind, S(expected[i].kind));
        EXPECT_EQ(items[i].record_id, expected[i].id);
        EXPECT_EQ(items[i].next_action, S(expected[i].text));
        EXPECT_EQ(items[i].reference, S(expected[i].reference));
    }

    const auto alerts = rs::get_startup_alerts(profile);
    EXPECT_EQ(alerts.due_actions[0].days_late, 5);
    EXPECT_EQ(alerts.due_actions[4].days_late, 0);
    const auto sections = rs::dialog_sections(alerts);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].heading, S("<b>Fällige nächste Schritte (5):</b>"));
    // Each kind has its own mark before the action text, and late lines are red.
    EXPECT_EQ(sections[0].lines[0].text, S("  • 🎵 Setlist schicken  –  Gig  [5T überfällig]"));
    EXPECT_EQ(sections[0].lines[2].text, S("  • 👤 Anrufen  –  Club Süd  [2T überfällig]"));
    EXPECT_EQ(sections[0].lines[3].text, S("  • 📄 Nachfassen  –  ANG-2026-001  [2T überfällig]"));
    // An action due today reads "heute fällig" and is amber, like a reminder due today.
    EXPECT_EQ(sections[0].lines[4].text, S("  • 🧾 Mahnen  –  RE-2026-002  [heute fällig]"));
    EXPECT_EQ(sections[0].lines[0].color, S("#c62828"));
    EXPECT_EQ(sections[0].lines[4].color, S("#f57f17"));
}

TEST_F(Reminders, SectionsListFiveEntriesAndCountAllInTheirOrder)
{
    // Seven contacts whose actions are 0 to 6 days late.
    for (int i = 0; i < 7; ++i)
        cc::set_next_action(cc::create_contact(profile, {{S("name"), S("Kontakt %1").arg(i)}}).id, S("Anrufen"),
                            TODAY.addDays(-i));
    invoice("RE-2026-001", InvoiceStatus::SENT, -3);
    gc::add_reminder(gig("Fest", 1), S("custom"), 1, S("Los"));

    const auto alerts = rs::get_startup_alerts(profile);
    const auto sections = rs::dialog_sections(alerts);

    // Sections come in a fixed order: reminders, overdue invoices, actions.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_TRUE(sections[0].heading.contains(S("Erinnerungen (1)")));
    EXPECT_TRUE(sections[1].heading.contains(S("Rechnungen (1)")));
    EXPECT_EQ(sections[2].heading, S("<b>Fällige nächste Schritte (7):</b>"));
    // The heading counts all seven actions, but only five lines are listed. "Kontakt 6", 6 days
    // late, comes first.
    EXPECT_EQ(sections[2].lines.size(), 5u);
    EXPECT_TRUE(sections[2].lines[0].text.contains(S("Kontakt 6")));
    // The summary names actions first, unlike the sections' order.
    EXPECT_EQ(rs::summary_text(alerts), S("7 fällige Aktion(en) · 1 Erinnerung(en) · 1 überfällige Rechnung(en)"));
}

TEST_F(Reminders, NothingPendingGivesEmptyAlerts)
{
    // Reminder 7 days before a gig in 30 is due in 23 days. The invoice is due in 14 and the
    // action tomorrow, so nothing is pending.
    gc::add_reminder(gig("Später", 30), S("custom"), 7, S("noch lange hin"));
    invoice("RE-2026-001", InvoiceStatus::SENT, 14);
    cc::set_next_action(club, S("Morgen anrufen"), TODAY.addDays(1));

    const auto alerts = rs::get_startup_alerts(profile);

    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(rs::dialog_sections(alerts).empty());
    // With nothing pending, the summary is an empty string.
    EXPECT_EQ(rs::summary_text(alerts), QString());
    EXPECT_TRUE(rs::get_due_action_items(profile).empty());
}
