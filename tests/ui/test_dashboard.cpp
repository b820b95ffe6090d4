// The dashboard on a fixed clock with a real database: the figures, the next actions in their
// order, the next gigs, birthdays, the backup card and what a click on a row does.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/sql_value.h"
#include "services/backup_service.h"
#include "support/fixtures.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "ui/widgets/activity_report.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using i18n::_;
using models::GigStatus;
using namespace ui::dashboard;
namespace gc = gig_controller;
namespace cc = contact_controller;

namespace {

const QDate TODAY(2026, 12, 20);

class DashboardTest : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        testing_support::empty_data();
        platform::clock::set_fixed_now(QDateTime(TODAY, QTime(12, 0)));
        profile_id = cc::get_default_profile_id();
    }

    qint64 gig(const QString& title, const QDate& date, GigStatus status = GigStatus::CONFIRMED)
    {
        return gc::create_gig(profile_id, {{QStringLiteral("title"), title},
                                           {QStringLiteral("date"), date},
                                           {QStringLiteral("status"), orm::enum_value(status)}})
            .gig.id;
    }
    qint64 contact(const QString& name, QVariantMap more = {})
    {
        more[QStringLiteral("name")] = name;
        return cc::create_contact(profile_id, more).id;
    }
    static std::vector<RowItem*> rows(Section* section)
    {
        std::vector<RowItem*> found;
        for (QWidget* w : section->content())
            if (auto* row = qobject_cast<RowItem*>(w))
                found.push_back(row);
        return found;
    }

    ui::ScriptedPrompter prompter;
    qint64 profile_id = 0;
};

TEST_F(DashboardTest, TimingOfANextActionDate)
{
    struct Case {
        std::optional<QDate> date;
        QString right, color, timing;
    };
    const std::vector<Case> cases{
        {std::nullopt, QStringLiteral("→"), QStringLiteral("#1976d2"), _("dash_no_deadline")},
        {TODAY.addDays(-1), QStringLiteral("19.12."), QStringLiteral("#c62828"), _("dash_days_overdue", {{"n", 1}})},
        {TODAY, QStringLiteral("20.12."), QStringLiteral("#c62828"), _("dash_due_today")},
        {TODAY.addDays(1), QStringLiteral("21.12."), QStringLiteral("#f57f17"), _("dash_tomorrow")},
        {TODAY.addDays(3), QStringLiteral("23.12."), QStringLiteral("#f57f17"), _("dash_in_days", {{"n", 3}})},
        {TODAY.addDays(4), QStringLiteral("24.12."), QStringLiteral("#1976d2"), _("dash_in_days", {{"n", 4}})},
    };
    for (const Case& c : cases) {
        const ActionTiming t = _action_timing(c.date, TODAY);
        EXPECT_EQ(t.right_text, c.right);
        EXPECT_EQ(t.color, c.color);
        EXPECT_EQ(t.timing_text, c.timing);
    }
}

TEST_F(DashboardTest, FiguresNextActionsInOrderAndTheNextGigs)
{
    // Twelve gigs in the next 30 days: the card counts all, the section lists eight.
    for (int i = 0; i < 12; ++i)
        gig(QStringLiteral("Gig %1").arg(i, 2, 10, QLatin1Char('0')), TODAY.addDays(i + 1));
    gig(QStringLiteral("Abgesagt"), TODAY.addDays(2), GigStatus::CANCELLED);
    // An open gig without a next action next year still asks for a next step (by its date).
    const qint64 far = gig(QStringLiteral("Silvester 2027"), QDate(2027, 12, 31), GigStatus::INQUIRY);
    // Next actions: a contact and a gig prompt on the same date, one beyond the horizon.
    const qint64 anna = contact(QStringLiteral("Anna"));
    cc::set_next_action(anna, QStringLiteral("Anna anrufen"), TODAY.addDays(14));
    const qint64 ben = contact(QStringLiteral("Ben"));
    cc::set_next_action(ben, QStringLiteral("Ben später"), TODAY.addDays(15));
    const qint64 soon = gig(QStringLiteral("Hochzeit"), TODAY.addDays(40), GigStatus::OFFER_SENT);
    gc::set_next_action(soon, QStringLiteral("Angebot nachfassen"), TODAY.addDays(-1));
    for (const auto& g : gc::get_gigs_needing_action(profile_id))
        if (g.date <= TODAY.addDays(12) && g.id != soon)
            gc::set_next_action(g.id, QStringLiteral("Technik klären ") + g.title, std::nullopt);

    DashboardView view(profile_id);
    EXPECT_EQ(view.kpi_gigs()->value(), QStringLiteral("12"));
    EXPECT_EQ(view.kpi_contacts()->value(), QStringLiteral("2"));
    EXPECT_EQ(view.kpi_revenue()->title(), _("dash_kpi_revenue", {{"year", 2026}}));
    EXPECT_EQ(view.date_label()->text(), i18n::format_date_long(TODAY));
    EXPECT_FALSE(view.refresh_timer()->isActive()); // not on the screen yet

    const auto next = rows(view.next_gigs());
    ASSERT_EQ(next.size(), 8u);
    EXPECT_EQ(next.front()->main_text(), QStringLiteral("Gig 00"));
    EXPECT_TRUE(next.front()->sub_text().startsWith(QStringLiteral("21.12.  ·  ") + _("dash_tomorrow")));

    const auto actions = rows(view.next_actions());
    ASSERT_EQ(actions.size(), 8u);
    // Overdue first; the undated gig actions sort by their gig dates.
    EXPECT_EQ(actions[0]->main_text(), QStringLiteral("Angebot nachfassen"));
    EXPECT_EQ(actions[0]->color(), QStringLiteral("#c62828"));
    EXPECT_EQ(actions[1]->main_text(), QStringLiteral("Technik klären Gig 00"));
    EXPECT_EQ(actions[1]->right_text(), QStringLiteral("→"));
    for (RowItem* row : actions)
        EXPECT_NE(row->main_text(), QStringLiteral("Ben später"));

    // With fewer gigs the contact on the horizon day and the far gig prompt come into view.
    database::db_session([&](database::Session& s) { s.exec(QStringLiteral("UPDATE gigs SET next_action = NULL, status = 'COMPLETED' WHERE title LIKE 'Gig %'")); });
    view.refresh();
    const auto later = rows(view.next_actions());
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[1]->main_text(), QStringLiteral("Anna anrufen"));
    EXPECT_EQ(later[1]->sub_text(), QStringLiteral("👤 Anna  ·  ") + _("dash_in_days", {{"n", 14}}));
    EXPECT_EQ(later[2]->main_text(), _("dash_set_next_step"));
    EXPECT_EQ(later[2]->right_text(), QStringLiteral("›"));
    EXPECT_TRUE(later[2]->sub_text().endsWith(gc::STATUS_META().at(GigStatus::INQUIRY).label));

    // A click on an action emits the record jump; on a gig row the gigs section.
    QSignalSpy jump(&view, &DashboardView::open_record);
    QTest::mousePress(later[2], Qt::LeftButton);
    ASSERT_EQ(jump.count(), 1);
    EXPECT_EQ(jump.at(0).at(0).toString(), QStringLiteral("gig"));
    EXPECT_EQ(jump.at(0).at(1).toLongLong(), far);
}

// The five-minute refresh runs only while the page is on the screen. Shown again before it fell
// due, the page waits for the rest of the interval; shown again after, it refreshes once, at once.
TEST_F(DashboardTest, TheRefreshRunsOnlyWhileShownAndOnceWhenShownAgainAfterItFellDue)
{
    const QDateTime start(TODAY, QTime(12, 0));
    DashboardView view(profile_id);
    QTimer* timer = view.refresh_timer();
    EXPECT_FALSE(timer->isActive());
    view.show();
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), DashboardView::REFRESH_INTERVAL_MS);
    view.hide();
    EXPECT_FALSE(timer->isActive());

    contact(QStringLiteral("Anna"));
    platform::clock::set_fixed_now(start.addSecs(4 * 60));
    view.show();
    EXPECT_EQ(view.kpi_contacts()->value(), QStringLiteral("0"));
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 60 * 1000);
    view.hide();

    platform::clock::set_fixed_now(start.addSecs(6 * 60));
    view.show();
    EXPECT_EQ(view.kpi_contacts()->value(), QStringLiteral("1"));
    EXPECT_EQ(timer->interval(), DashboardView::REFRESH_INTERVAL_MS);
    // Once: hidden and shown again at the same moment, it does not read again.
    view.hide();
    contact(QStringLiteral("Ben"));
    view.show();
    EXPECT_EQ(view.kpi_contacts()->value(), QStringLiteral("1"));

    // On the screen, its tick refreshes.
    view.set_refresh_interval(1);
    QTRY_COMPARE(view.kpi_contacts()->value(), QStringLiteral("2"));
    EXPECT_TRUE(timer->isActive());
    view.hide();
    EXPECT_FALSE(timer->isActive());
}

TEST_F(DashboardTest, AGigPromptAndAContactActionOnOneDateListThePromptFirst)
{
    const qint64 prompt = gig(QStringLiteral("Party"), TODAY.addDays(5), GigStatus::INQUIRY);
    const qint64 c = contact(QStringLiteral("Clara"));
    cc::set_next_action(c, QStringLiteral("Clara mailen"), TODAY.addDays(5));
    DashboardView view(profile_id);
    const auto actions = rows(view.next_actions());
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->main_text(), _("dash_set_next_step"));
    EXPECT_EQ(actions[1]->main_text(), QStringLiteral("Clara mailen"));
    QSignalSpy gigs(&view, &DashboardView::open_gigs);
    QTest::mousePress(rows(view.next_gigs()).front(), Qt::LeftButton);
    EXPECT_EQ(gigs.count(), 1);
    (void)prompt;
}

// A refresh keeps the rows it shows again as they were and makes new ones only where they
// changed; a kept row still opens its record, once per click.
TEST_F(DashboardTest, ARefreshKeepsTheUnchangedRowsAndReplacesTheChangedOnes)
{
    const qint64 first = gig(QStringLiteral("Erste"), TODAY.addDays(3), GigStatus::INQUIRY);
    gig(QStringLiteral("Zweite"), TODAY.addDays(6), GigStatus::INQUIRY);
    const qint64 anna = contact(QStringLiteral("Anna"));
    cc::set_next_action(anna, QStringLiteral("Anna anrufen"), TODAY.addDays(2));
    DashboardView view(profile_id);
    view.show();
    const auto gigs_before = rows(view.next_gigs());
    const auto actions_before = rows(view.next_actions());
    ASSERT_EQ(gigs_before.size(), 2u);
    ASSERT_EQ(actions_before.size(), 3u);

    view.refresh();
    EXPECT_EQ(rows(view.next_gigs()), gigs_before);
    EXPECT_EQ(rows(view.next_actions()), actions_before);

    gc::update_gig(first, {{QStringLiteral("title"), QStringLiteral("Erste, verlegt")}, {QStringLiteral("date"), TODAY.addDays(3)}});
    view.refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto gigs_after = rows(view.next_gigs());
    ASSERT_EQ(gigs_after.size(), 2u);
    EXPECT_EQ(gigs_after[0]->main_text(), QStringLiteral("Erste, verlegt"));
    EXPECT_NE(gigs_after[0], gigs_before[0]);
    EXPECT_EQ(gigs_after[1], gigs_before[1]);
    const auto actions_after = rows(view.next_actions());
    ASSERT_EQ(actions_after.size(), 3u);
    EXPECT_EQ(actions_after[0], actions_before[0]); // Anna's, unchanged

    QSignalSpy jump(&view, &DashboardView::open_record);
    QTest::mousePress(actions_after[0], Qt::LeftButton);
    ASSERT_EQ(jump.count(), 1);
    EXPECT_EQ(jump.at(0).at(0).toString(), QStringLiteral("contact"));
    EXPECT_EQ(jump.at(0).at(1).toLongLong(), anna);
    QSignalSpy gigs(&view, &DashboardView::open_gigs);
    QTest::mousePress(gigs_after[1], Qt::LeftButton);
    EXPECT_EQ(gigs.count(), 1);
}

TEST_F(DashboardTest, BirthdaysCarryTheAgeOfTheNextOccurrence)
{
    contact(QStringLiteral("Jana"), {{QStringLiteral("birthday"), QDate(1990, 1, 5)}});
    contact(QStringLiteral("Baby"), {{QStringLiteral("birthday"), QDate(2026, 12, 20)}});
    DashboardView view(profile_id);
    const auto rows_ = rows(view.birthdays());
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(rows_[0]->main_text(), QStringLiteral("Baby"));
    EXPECT_EQ(rows_[0]->sub_text(), QStringLiteral("20.12.  ·  ") + _("dash_today"));
    EXPECT_EQ(rows_[0]->color(), QStringLiteral("#c62828"));
    EXPECT_EQ(rows_[1]->sub_text(), QStringLiteral("05.01.  ·  ") + _("dash_in_days", {{"n", 16}}) + QStringLiteral("  ·  ") +
                                        _("dash_birthday_turns", {{"age", 37}}));
    EXPECT_EQ(rows_[1]->color(), QStringLiteral("#666"));
}

TEST_F(DashboardTest, TheBackupCardShowsTheAgeInLocalDaysAndTheQuickBackupRedrawsIt)
{
    DashboardView view(profile_id);
    auto age_text = [&] { return view.backup_status()->findChild<QLabel*>(QStringLiteral("BackupAge"))->text(); };
    EXPECT_EQ(age_text(), QStringLiteral("⚠  ") + _("dash_no_backup"));

    // A backup made at 00:30 local time yesterday is one day old.
    platform::clock::set_fixed_now(QDateTime(TODAY.addDays(-1), QTime(0, 30)));
    backup_service::create_local_backup();
    platform::clock::set_fixed_now(QDateTime(TODAY, QTime(12, 0)));
    view.refresh();
    EXPECT_EQ(age_text(), _("dash_last_backup", {{"age", _("dash_days_ago", {{"n", 1}})}}));
    EXPECT_TRUE(view.backup_status()
                    ->findChild<QLabel*>(QStringLiteral("BackupAge"))
                    ->styleSheet()
                    .contains(theme::readable_text_name(QStringLiteral("#2e7d32"))));

    platform::clock::set_fixed_now(QDateTime(TODAY.addDays(8), QTime(12, 0)));
    view.refresh();
    EXPECT_TRUE(view.backup_status()
                    ->findChild<QLabel*>(QStringLiteral("BackupAge"))
                    ->styleSheet()
                    .contains(theme::readable_text_name(QStringLiteral("#c62828"))));

    // A failed quick backup shows the box and leaves the card as it was.
    const QString before = age_text();
    backup_service::set_step_hook_for_tests([](const QString&) { throw std::runtime_error("Kein Platz"); });
    QTest::mouseClick(view.backup_button(), Qt::LeftButton);
    backup_service::set_step_hook_for_tests({});
    ASSERT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1u);
    EXPECT_EQ(prompter.calls.back().title, _("dash_backup_error"));
    EXPECT_EQ(age_text(), before);
    EXPECT_TRUE(view.backup_button()->isEnabled());

    QTest::mouseClick(view.backup_button(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(age_text(), _("dash_last_backup", {{"age", _("dash_today")}}));
}

TEST_F(DashboardTest, AFailingReadOfTheLastBackupKeepsTheCardAndTheSectionsAfterIt)
{
    const qint64 c = contact(QStringLiteral("Dora"));
    cc::set_next_action(c, QStringLiteral("Anrufen"), std::nullopt);
    cc::complete_next_action(c);
    backup_service::create_local_backup();
    DashboardView view(profile_id);
    const QString age = _("dash_last_backup", {{"age", _("dash_today")}});
    ASSERT_EQ(view.backup_status()->findChild<QLabel*>(QStringLiteral("BackupAge"))->text(), age);
    ASSERT_EQ(rows(view.recent_activity()).size(), 2u);

    // The stored backup can no longer be read; a new activity would show after the card.
    database::db_session(
        [](database::Session& s) { s.exec(QStringLiteral("UPDATE backups SET created_at = 'garbage'")); });
    cc::set_next_action(c, QStringLiteral("Vertrag schicken"), std::nullopt);
    cc::complete_next_action(c);
    view.refresh();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto* shown = view.backup_status()->findChild<QLabel*>(QStringLiteral("BackupAge"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), age);
    auto* button = view.backup_status()->findChild<QPushButton*>(QStringLiteral("DashBackupNow"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button, view.backup_button());
    EXPECT_TRUE(view.backup_status()->content().contains(button));
    EXPECT_EQ(rows(view.recent_activity()).size(), 2u);
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(DashboardTest, ActivityRowsAndTheReportsJump)
{
    const qint64 c = contact(QStringLiteral("Dora"));
    cc::set_next_action(c, QStringLiteral("Vertrag schicken"), std::nullopt);
    cc::complete_next_action(c);
    DashboardView view(profile_id);
    const auto activity = rows(view.recent_activity());
    ASSERT_EQ(activity.size(), 2u);
    EXPECT_EQ(activity[0]->main_text(), QStringLiteral("👤 Vertrag schicken"));
    EXPECT_EQ(activity[0]->right_text(), QStringLiteral("20.12. 12:00"));
    EXPECT_EQ(activity[1]->main_text(), _("dash_show_all"));

    // Rows without a target do nothing; "show all" opens the report, whose jump is passed on.
    QSignalSpy jump(&view, &DashboardView::open_record);
    QTest::mousePress(activity[0], Qt::LeftButton);
    EXPECT_TRUE(prompter.calls.empty());
    prompter.dialogs.push_back([](QDialog& d) {
        auto& report = dynamic_cast<ui::ActivityReportDialog&>(d);
        report.show();
        QCoreApplication::processEvents();
        QTableView* table = report.table();
        const QRect cell = table->visualRect(table->model()->index(0, 2));
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        return report.result();
    });
    QTest::mousePress(activity[1], Qt::LeftButton);
    ASSERT_EQ(prompter.calls_of(QStringLiteral("exec_dialog")).size(), 1u);
    ASSERT_EQ(jump.count(), 1);
    EXPECT_EQ(jump.at(0).at(0).toString(), QStringLiteral("contact"));
    EXPECT_EQ(jump.at(0).at(1).toLongLong(), c);
}

/// Boxes and dialogs that stay open the way real modal ones do: each runs an event loop for a
/// while before it answers, so the page's timer ticks and the deletions a redraw leaves behind
/// run under the handler that opened it.
class ModalPrompter : public ui::ScriptedPrompter {
public:
    static void stay_open()
    {
        QEventLoop loop;
        QTimer::singleShot(80, &loop, &QEventLoop::quit);
        loop.exec();
    }
    void information(QWidget* parent, const QString& title, const QString& text) override
    {
        stay_open();
        ScriptedPrompter::information(parent, title, text);
    }
    void critical(QWidget* parent, const QString& title, const QString& text) override
    {
        stay_open();
        ScriptedPrompter::critical(parent, title, text);
    }
    int exec_dialog(QDialog& dialog) override
    {
        stay_open();
        return ScriptedPrompter::exec_dialog(dialog);
    }
};

// Each path ran into freed memory before: it runs in a child process, so that a crash fails
// this test instead of ending the test run.
TEST_F(DashboardTest, ATickWhileABoxOfARowOrButtonIsOpenFreesNothingUnderItsHandler)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const qint64 done = contact(QStringLiteral("Dora"));
    cc::set_next_action(done, QStringLiteral("Vertrag schicken"), std::nullopt);
    cc::complete_next_action(done);
    const qint64 gone = contact(QStringLiteral("Emil"));
    cc::set_next_action(gone, QStringLiteral("Anrufen"), TODAY);

    struct Path {
        const char* name;
        std::function<void(DashboardView&)> act;
        std::function<bool(DashboardView&)> after;
    };
    const std::vector<Path> paths{
        {"the report opened by show all stays open past a tick",
         [](DashboardView& view) { QTest::mousePress(rows(view.recent_activity()).back(), Qt::LeftButton); },
         [](DashboardView& view) { return rows(view.recent_activity()).back()->main_text() == _("dash_show_all"); }},
        {"a failing quick backup shows its error box",
         [](DashboardView& view) {
             // A file where the backups folder belongs: the backup cannot begin.
             QDir(config::BACKUP_DIR()).removeRecursively();
             QFile blocker(config::BACKUP_DIR());
             blocker.open(QIODevice::WriteOnly);
             QTest::mouseClick(view.backup_button(), Qt::LeftButton);
         },
         [](DashboardView& view) { return view.backup_button()->isEnabled(); }},
        {"a next action whose record was deleted shows the record-gone box",
         [gone](DashboardView& view) {
             QObject::connect(&view, &DashboardView::open_record, &view, [&view] {
                 ui::prompter().information(&view, _("dash_sec_next_actions"), _("search_record_gone"));
             });
             cc::soft_delete_contact(gone);
             QTest::mousePress(rows(view.next_actions()).front(), Qt::LeftButton);
         },
         // The redraw held back while the box was open has run since.
         [](DashboardView& view) { return rows(view.next_actions()).empty(); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        database::close_all_connections(); // no connection is carried across the fork
        EXPECT_EXIT(
            {
                ModalPrompter modal;
                DashboardView view(profile_id);
                // The ticks of the page's timer, which runs while the page is shown; the page stays
                // hidden here, since a forked child must not paint (the painting threads of the
                // parent are not in it).
                QTimer ticks;
                ticks.setInterval(5);
                QObject::connect(&ticks, &QTimer::timeout, &view, &DashboardView::refresh);
                ticks.start();
                path.act(view);
                ModalPrompter::stay_open();
                const bool boxes_shown = modal.calls.size() == 1;
                std::_Exit(boxes_shown && path.after(view) ? 0 : 3);
            },
            testing::ExitedWithCode(0), "");
    }
}

} // namespace
