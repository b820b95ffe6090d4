// The gigs workspace on the real widgets: the gig dialog, the detail panel with its checklists
// and media, the calendar, the pipeline and the gigs view's flows, with the scripted prompter
// and a real database in the test's own HOME.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "formatting.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/owner_only.h"
#include "support/fixtures.h"
#include "support/python.h"
#include "support/user_input.h"
#include "ui/gigs/agenda_model.h"
#include "ui/gigs/calendar_view.h"
#include "ui/gigs/gig_checklists.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/gigs/gig_drag.h"
#include "ui/gigs/gig_list.h"
#include "ui/gigs/gigs_view.h"
#include "ui/gigs/pipeline_view.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/widgets/background_work.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/date_field.h"
#include "ui/widgets/next_action_bar.h"
#include "ui/widgets/time_field.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/next_action_history.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <QToolButton>

#include <semaphore>

#include <gtest/gtest.h>

using i18n::_;
using models::Gig;
using models::GigStatus;
namespace gc = gig_controller;
using namespace ui::gigs;

namespace {

/// Reaches the protected viewportEvent of a scroll area (through a member pointer of the base).
struct ViewportAccess : QAbstractScrollArea {
    using QAbstractScrollArea::viewportEvent;
};

/// Counts the paints of a widget that answer a repaint asked for: each paint while `asked` is
/// set counts and clears it.
class PaintCounter : public QObject {
public:
    // The two counters are references to the test's own variables, so the test reads the count
    // directly. They must outlive this filter, which is why the test declares them before the
    // counter.
    PaintCounter(QWidget* widget, int& paints, bool& asked) : _paints(paints), _asked(asked)
    {
        // The filter sits on the widget itself, so it sees every Paint event the widget receives
        // before the widget's own paint handling runs.
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A paint counts only while a repaint is pending, and the flag is cleared at once. However
        // many paints follow one request, that request adds at most one to the count.
        if (event->type() == QEvent::Paint && _asked) {
            ++_paints;
            _asked = false;
        }
        // Returning false passes every event, paints included, on to the widget unchanged. The
        // filter only observes.
        return false;
    }

private:
    // These bind to variables the test owns; the beat timer of the export test sets `_asked`, and
    // only this filter clears it.
    int& _paints;
    bool& _asked;
};

// Each case starts from empty tables and an empty attachments folder. The prompter's queues
// (dialog scripts, answers, texts, file lists, save names) are filled by the case before the click
// that needs them, and its recorded calls are read back with calls_of.
class GigsTest : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Run directly, the cases of this executable share one HOME: each starts from empty tables.
        testing_support::empty_tables();
        // Removing and recreating the folder leaves each case an empty attachments folder. A copy
        // left by an earlier case would make a name such as setup.png taken and push the expected
        // copies to other names.
        QDir(config::ATTACHMENTS_DIR()).removeRecursively();
        QDir().mkpath(config::ATTACHMENTS_DIR());
        // The default profile is read after the tables are emptied, so the id is the one this
        // case's gigs and contacts are created under.
        profile_id = contact_controller::get_default_profile_id();
    }

    // Creates a gig under the default profile and returns its id. Title, date and status overwrite
    // any same keys in `more`, so `more` carries only the other columns.
    qint64 gig(const QString& title, const QDate& date, GigStatus status = GigStatus::INQUIRY, QVariantMap more = {})
    {
        more[QStringLiteral("title")] = title;
        more[QStringLiteral("date")] = date;
        // The status is stored through orm::enum_value, the form the controller's map takes, not
        // the enum itself.
        more[QStringLiteral("status")] = orm::enum_value(status);
        // create_gig returns a result whose `gig` member is the stored row; only its id is kept.
        return gc::create_gig(profile_id, more).gig.id;
    }

    /// Scripts the next own dialog: `fill` edits it, then Save is clicked.
    void save_next_dialog(std::function<void(GigDialog&)> fill = {})
    {
        // The script is queued, not run: it runs when the widget under test opens its next own
        // dialog. It therefore has to be pushed before the click that opens that dialog.
        prompter.dialogs.push_back([this, fill](QDialog& d) {
            auto& dialog = dynamic_cast<GigDialog&>(d);
            // Date and status are recorded before `fill` runs, so seen_dates and seen_status hold
            // the presets the dialog opened with, one entry per scripted dialog, in order.
            seen_dates.push_back(dialog.date_field()->date());
            seen_status.push_back(dialog.status_box()->currentData().toString());
            if (fill)
                fill(dialog);
            // Save goes through the dialog's own click handling, validation included, rather than
            // through accept(). The result returned tells the caller whether the dialog was
            // accepted.
            QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            return dialog.result();
        });
    }

    /// A synthetic drop of `text` on `target`: enter, move, drop, as a drag from another
    /// program would bring them. The application only lets drop events through to the target
    /// of a drag it runs itself, so the events go to the widget's own event handling.
    static void drop(QWidget* target, const QString& text, const QPoint& pos = {5, 5})
    {
        // The mime data lives on this function's stack. Each event only points at it, and all
        // three events are delivered before it goes out of scope.
        QMimeData data;
        data.setText(text);
        // A scroll area's viewport hands its events to the area's viewportEvent.
        auto* area = qobject_cast<QAbstractScrollArea*>(target->parentWidget());
        // A list view hands its drops to the viewport widget. When the target is that viewport,
        // the event has to go to the area's viewportEvent, or the area's drop handling never sees
        // it.
        const bool viewport = area && area->viewport() == target;
        auto deliver = [&](QEvent* e) {
            if (viewport)
                (area->*&ViewportAccess::viewportEvent)(e);
            else
                static_cast<QObject*>(target)->event(e);
        };
        // Enter and move precede the drop as in a real drag. A target that checks in those
        // handlers whether the text carries a gig has made that check before the drop arrives.
        QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(&enter);
        QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(&move);
        QDropEvent event(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(&event);
    }

    // Widgets removed with deleteLater are destroyed only when their DeferredDelete events are
    // delivered. Sending those now keeps findChildren from counting rows that were already taken
    // away.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ui::ScriptedPrompter prompter;
    qint64 profile_id = 0;
    // The opener records every path the widgets ask to open, so tests compare `opened` with
    // expected files instead of launching programs.
    ui::RecordingFileOpener opener;
    // `opened` is declared after `opener`, so it binds to a list that already exists. It is the
    // same vector, not a copy.
    std::vector<QString>& opened = opener.opened;
    // Filled only by save_next_dialog scripts, one entry per dialog, in the order the dialogs
    // opened.
    std::vector<QDate> seen_dates;
    std::vector<QString> seen_status;
};

// --- Gig dialog --------------------------------------------------------------------------------

TEST_F(GigsTest, DialogFieldMapCategoriesCoordinatesAndTax)
{
    // A dialog given only a profile edits a new gig. Its presets are the new-gig title, today's
    // date and the inquiry status.
    GigDialog dialog(profile_id);
    EXPECT_EQ(dialog.windowTitle(), _("gigdlg_title_new"));
    EXPECT_EQ(dialog.date_field()->date(), QDate::currentDate());
    EXPECT_EQ(dialog.status_box()->currentData().toString(), QStringLiteral("inquiry"));
    dialog.title_field()->setText(QStringLiteral("  Club Night  "));
    // The net fee is set to 99999. The gross field cannot show 99999 × 1.19 = 118998.81 and stays
    // at its bound, while get_data below still reports 118998.81, computed from net fee and rate.
    dialog.fee_field()->setValue(99999.0);
    EXPECT_DOUBLE_EQ(dialog.gross_field()->value(), 99999.0); // the field stops at its bound
    // A decimal comma is read like a dot: "48,1374" gives 48.1374. A text that is no number, as
    // "north", leaves the longitude out of the map entirely.
    dialog.lat_field()->setText(QStringLiteral("48,1374"));
    dialog.lon_field()->setText(QStringLiteral("north"));
    // The start box is ticked and set to 00:00, so midnight is checked as a real time and not
    // taken as no time.
    dialog.start_field()->box()->setChecked(true);
    dialog.start_field()->editor()->setTime(QTime(0, 0));
    // A category that is no entry's label is kept exactly as typed. The next test covers the
    // labels.
    dialog.category_box()->setEditText(QStringLiteral("Hochzeit"));
    QVariantMap d = dialog.get_data();
    EXPECT_EQ(d.value(QStringLiteral("title")).toString(), QStringLiteral("Club Night"));
    EXPECT_DOUBLE_EQ(d.value(QStringLiteral("fee_gross")).toDouble(), 99999.0 * 1.19);
    EXPECT_DOUBLE_EQ(d.value(QStringLiteral("location_lat")).toDouble(), 48.1374);
    EXPECT_FALSE(d.value(QStringLiteral("location_lon")).isValid());
    EXPECT_EQ(d.value(QStringLiteral("start_time")).toTime(), QTime(0, 0));
    EXPECT_FALSE(d.value(QStringLiteral("end_time")).isValid()); // unticked: no time despite its preset
    EXPECT_EQ(d.value(QStringLiteral("category")).toString(), QStringLiteral("Hochzeit"));
    // A new dialog with no organizer, no travel and recurrence unticked leaves these keys out of
    // the map rather than storing zeros or empty values.
    EXPECT_FALSE(d.value(QStringLiteral("contact_id")).isValid());
    EXPECT_FALSE(d.value(QStringLiteral("travel_km")).isValid());
    EXPECT_FALSE(d.value(QStringLiteral("_recurrence")).isValid());
    dialog.category_box()->setEditText(QStringLiteral("wedding"));
    EXPECT_EQ(dialog.get_data().value(QStringLiteral("category")).toString(), QStringLiteral("wedding"));

    dialog.fee_field()->setValue(100.0);
    // Index 1 of the tax box is the rate that turns 100 net into 107 gross, the 7 % entry. The
    // gross field follows the tax box at once, without a save.
    dialog.tax_box()->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(dialog.gross_field()->value(), 107.0);

    // A blank title keeps the dialog open with the red border.
    dialog.title_field()->setText(QStringLiteral("   "));
    // The dialog is shown so that isVisible afterwards tells whether the click on Save closed it.
    dialog.show();
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // The red border is the field's whole style sheet, so an exact comparison is possible.
    EXPECT_EQ(dialog.title_field()->styleSheet(), QStringLiteral("border:1px solid red;"));
}

TEST_F(GigsTest, ATypedCategoryIsStoredAsTypedUnlessItIsAnEntryExactly)
{
    // Each case gives the interface language, the text typed into the category box and what
    // get_data returns. Only a text equal to an entry's label in that language, case included,
    // becomes that entry's stored value ("Wedding" in English to "Hochzeit"). A text differing in
    // case is stored as typed.
    const struct {
        const char* lang;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"en", "wedding", "wedding"},   {"en", "Wedding", "Hochzeit"}, {"en", "Hochzeit", "Hochzeit"},
        {"en", "Open", "Open"},         {"de", "hochzeit", "hochzeit"}, {"de", "Hochzeit", "Hochzeit"},
        {"de", "open air", "open air"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.typed);
        // The language is saved before the dialog is built, so the dialog's category entries carry
        // that language's labels.
        i18n::save_lang(QString::fromLatin1(c.lang));
        GigDialog dialog(profile_id);
        // Focus and typing need an active window. The assertion stops the case when the window
        // could not be activated.
        ASSERT_TRUE(testing_support::show_active(dialog));
        QLineEdit* field = dialog.category_box()->lineEdit();
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        // keyClicks types one character at a time, so the box's completer and line edit react as
        // they do to a user.
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        dialog.title_field()->setFocus(); // editing ends as the focus leaves
        EXPECT_EQ(dialog.get_data().value(QStringLiteral("category")).toString(), QString::fromUtf8(c.stored));
    }
}

TEST_F(GigsTest, DialogReopensStoredValuesFreeCategoryZeroVatAndMissingOrganizer)
{
    const auto contact = contact_controller::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Gone")}});
    const qint64 id = gig(QStringLiteral("Stadtfest"), QDate(2027, 6, 5), GigStatus::CONFIRMED,
                          {{QStringLiteral("category"), QStringLiteral("Stadtfest")},
                           {QStringLiteral("tax_rate"), 0.0},
                           {QStringLiteral("fee_net"), 500.0},
                           {QStringLiteral("travel_rate"), 0.0},
                           {QStringLiteral("contact_id"), contact.id},
                           {QStringLiteral("location_lat"), 48.1374},
                           {QStringLiteral("is_recurring"), true}});
    // The rule, monthly every 2, is stored apart from the is_recurring flag in the gig's data.
    gc::set_recurrence(id, QStringLiteral("monthly"), 2);
    // The organizer is soft deleted after being attached. The dialog then meets a gig whose
    // organizer is no longer among the offered contacts.
    contact_controller::soft_delete_contact(contact.id);
    // The date and status passed after the gig are presets. With an existing gig they are ignored,
    // as the date check below shows.
    GigDialog dialog(profile_id, gc::get_gig(id), QDate(2030, 1, 1), GigStatus::CANCELLED);
    EXPECT_EQ(dialog.windowTitle(), _("gigdlg_title_edit"));
    EXPECT_EQ(dialog.date_field()->date(), QDate(2027, 6, 5)); // presets apply to new gigs only
    EXPECT_EQ(dialog.category_box()->currentText(), QStringLiteral("Stadtfest"));
    // Stored fee_net 500 with tax_rate 0 shows 500 gross. The rate field shows 0.30 although a
    // travel rate of 0.0 was stored.
    EXPECT_DOUBLE_EQ(dialog.gross_field()->value(), 500.0);
    EXPECT_DOUBLE_EQ(dialog.rate_field()->value(), 0.30);
    EXPECT_EQ(dialog.lat_field()->text(), QStringLiteral("48.1374"));
    // A stored latitude is enough to open the coordinates section by itself.
    EXPECT_TRUE(dialog.coords_toggle()->isChecked());
    EXPECT_TRUE(dialog.recurring_box()->isChecked());
    EXPECT_EQ(dialog.rhythm_box()->currentData().toString(), QStringLiteral("monthly"));
    EXPECT_EQ(dialog.interval_field()->value(), 2);
    // set_recurrence was given no end date here, and the end field shows twelve months from today.
    EXPECT_EQ(dialog.end_on_field()->date(), QDate::currentDate().addMonths(12));
    const QVariantMap d = dialog.get_data();
    EXPECT_DOUBLE_EQ(d.value(QStringLiteral("tax_rate")).toDouble(), 0.0);
    EXPECT_EQ(d.value(QStringLiteral("category")).toString(), QStringLiteral("Stadtfest"));
    EXPECT_FALSE(d.value(QStringLiteral("contact_id")).isValid()); // the deleted organizer is not offered
    EXPECT_EQ(d.value(QStringLiteral("_recurrence")).toMap().value(QStringLiteral("interval_type")).toString(),
              QStringLiteral("monthly"));
    // A stored rate that is none of the offered keeps the 19 % entry.
    gc::update_gig(id, {{QStringLiteral("date"), QDate(2027, 6, 5)}, {QStringLiteral("tax_rate"), 16.0}});
    GigDialog odd(profile_id, gc::get_gig(id));
    EXPECT_DOUBLE_EQ(odd.get_data().value(QStringLiteral("tax_rate")).toDouble(), 19.0);
    // Stored amounts beyond the fields' ranges come back unchanged, not cut to the range.
    gc::update_gig(id, {{QStringLiteral("date"), QDate(2027, 6, 5)}, {QStringLiteral("fee_net"), 250000.0},
                        {QStringLiteral("travel_km"), 123456.0}});
    GigDialog large(profile_id, gc::get_gig(id));
    const QVariantMap kept = large.get_data();
    EXPECT_DOUBLE_EQ(kept.value(QStringLiteral("fee_net")).toDouble(), 250000.0);
    EXPECT_DOUBLE_EQ(kept.value(QStringLiteral("travel_km")).toDouble(), 123456.0);
}

TEST_F(GigsTest, TheOrganizerChoiceListsLiveContactsByNameBehindNoOrganizer)
{
    // A null company adds no company key, and an empty one ("Ben") adds an empty text. Both show
    // the name alone in the box.
    const auto contact = [this](const char* name, const char* company) {
        QVariantMap data{{QStringLiteral("name"), QString::fromUtf8(name)}};
        if (company)
            data[QStringLiteral("company")] = QString::fromUtf8(company);
        return contact_controller::create_contact(profile_id, data).id;
    };
    const qint64 zoe = contact("Zoe", "Club Z"), anna = contact("anna", nullptr), ben = contact("Ben", ""),
                 mia = contact("Mia Berg", "Agentur"), gone = contact("Gone", "Weg");
    // The deleted contact must not appear: five contacts give four entries plus the no-organizer
    // entry.
    contact_controller::soft_delete_contact(gone);

    GigDialog dialog(profile_id);
    QComboBox* box = dialog.organizer_box();
    // Byte order puts capitals before small letters, so "anna" comes after "Zoe". The no-organizer
    // entry leads and carries an invalid QVariant as its data.
    const std::vector<std::pair<QString, QVariant>> expected{
        {_("gigdlg_no_organizer"), QVariant()}, {QStringLiteral("Ben"), ben},
        {QStringLiteral("Mia Berg (Agentur)"), mia}, {QStringLiteral("Zoe (Club Z)"), zoe},
        {QStringLiteral("anna"), anna}}; // names in byte order, the company in brackets
    ASSERT_EQ(box->count(), int(expected.size()));
    for (int i = 0; i < box->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(box->itemText(i), expected[std::size_t(i)].first);
        EXPECT_EQ(box->itemData(i), expected[std::size_t(i)].second);
    }
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_FALSE(dialog.get_data().value(QStringLiteral("contact_id")).isValid());

    // Typing proposes every entry containing the text; an entry typed out names its contact.
    QCompleter* completer = box->completer();
    // The prefix is set on the completer directly. "gent" matches only inside "Agentur", so the
    // completer matches anywhere in an entry, not only at its start.
    completer->setCompletionPrefix(QStringLiteral("gent"));
    ASSERT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Mia Berg (Agentur)"));
    completer->setCompletionPrefix(QStringLiteral("b"));
    // "b" matches "Ben", "Berg" and "Club Z" regardless of case, three entries. "anna" has no b.
    EXPECT_EQ(completer->completionCount(), 3); // Ben, Mia Berg, Club Z
    box->setEditText(QStringLiteral("anna"));
    EXPECT_EQ(dialog.get_data().value(QStringLiteral("contact_id")).toLongLong(), anna);
    // Only an entry's full text names a contact. "ann", a prefix of "anna", gives no contact_id.
    box->setEditText(QStringLiteral("ann"));
    EXPECT_FALSE(dialog.get_data().value(QStringLiteral("contact_id")).isValid());

    // A gig's stored organizer is the entry chosen when it is edited.
    const qint64 id = gig(QStringLiteral("Fest"), QDate(2027, 6, 5), GigStatus::CONFIRMED,
                          {{QStringLiteral("contact_id"), zoe}});
    // Editing a gig with a stored organizer preselects that contact's entry, "Zoe (Club Z)", and
    // get_data reports its id.
    GigDialog editing(profile_id, gc::get_gig(id));
    EXPECT_EQ(editing.organizer_box()->currentText(), QStringLiteral("Zoe (Club Z)"));
    EXPECT_EQ(editing.get_data().value(QStringLiteral("contact_id")).toLongLong(), zoe);
}

// --- Gigs view: new-gig flows ------------------------------------------------------------------

TEST_F(GigsTest, NewGigFromListCalendarAndPipelineWithPresetsAndConflict)
{
    // Three gigs share one day. The cancelled one is left out of conflicts, so the warning below
    // names two gigs and check_conflicts later counts three live ones: these two plus "Third".
    const QDate day = QDate::currentDate().addDays(10);
    gig(QStringLiteral("Warm-up"), day, GigStatus::CONFIRMED);
    gig(QStringLiteral("Late set"), day, GigStatus::OFFER_SENT);
    gig(QStringLiteral("Called off"), day, GigStatus::CANCELLED);
    GigsView view(profile_id);
    // The view is sized and shown so that its tabs, list, calendar cells and pipeline columns get
    // real geometry before clicks land on them.
    view.resize(1280, 800);
    view.show();

    // From the list: today, inquiry; nothing on today, so no warning.
    save_next_dialog([](GigDialog& d) { d.title_field()->setText(QStringLiteral("From list")); });
    view.tabs()->setCurrentIndex(GigsView::IDX_LIST);
    QTest::mouseClick(view.list()->new_button(), Qt::LeftButton);
    ASSERT_EQ(seen_dates.size(), 1U);
    EXPECT_EQ(seen_dates[0], QDate::currentDate());
    EXPECT_EQ(seen_status[0], QStringLiteral("inquiry"));
    // Nothing is on today's date, so saving the first gig raises no conflict warning.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("warning")).empty());
    // After saving, the detail panel shows the new gig, which is how its id is found.
    ASSERT_TRUE(view.detail()->gig_id());
    EXPECT_EQ(gc::get_gig(*view.detail()->gig_id())->title, QStringLiteral("From list"));

    // From a press on a calendar day: the list tab first, the day preset, the warning names the
    // two live gigs of that day.
    view.tabs()->setCurrentIndex(GigsView::IDX_CAL);
    CalendarView* month = view.calendar()->month_view();
    // The target day's month must be shown for cell_of to return its cell; other days have no
    // cell.
    month->show_month(day.year(), day.month());
    save_next_dialog([](GigDialog& d) { d.title_field()->setText(QStringLiteral("Third")); });
    DayCell* cell = month->cell_of(day);
    ASSERT_NE(cell, nullptr);
    // The press lands three pixels in from the cell's bottom-right corner, inside the cell. It
    // opens the new-gig dialog with the cell's day as preset.
    QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(cell->width() - 3, cell->height() - 3));
    // The view has switched to the list tab by the time the scripted dialog has run, so the new
    // gig appears in the list.
    EXPECT_EQ(view.tabs()->currentIndex(), GigsView::IDX_LIST);
    EXPECT_EQ(seen_dates.at(1), day);
    const auto warnings = prompter.calls_of(QStringLiteral("warning"));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].title, _("gig_conflict_title"));
    EXPECT_EQ(warnings[0].text, _("gig_conflict_create", {{"names", "Warm-up, Late set"}}));
    // The day now holds Warm-up, Late set and Third as live gigs. Called off is not counted, so
    // three shows the new gig was created despite the warning.
    EXPECT_EQ(gc::check_conflicts(profile_id, day).size(), 3U); // created anyway

    // From a pipeline column: that status preset, the pipeline tab kept.
    view.tabs()->setCurrentIndex(GigsView::IDX_PIPELINE);
    save_next_dialog([](GigDialog& d) {
        d.title_field()->setText(QStringLiteral("Piped"));
        // The date is moved 40 days out, clear of today and of the crowded day used above.
        d.date_field()->setDate(QDate::currentDate().addDays(40));
    });
    QTest::mouseClick(view.pipeline()->column(GigStatus::CONFIRMED)->new_button(), Qt::LeftButton);
    EXPECT_EQ(seen_status.at(2), QStringLiteral("confirmed"));
    EXPECT_EQ(view.tabs()->currentIndex(), GigsView::IDX_PIPELINE);
    // The confirmed column holds Warm-up and Piped, two cards.
    EXPECT_EQ(view.pipeline()->column(GigStatus::CONFIRMED)->column()->count(), 2);

    // Cancel creates nothing.
    const int before = int(gc::get_all_gigs(profile_id).size());
    // A script that rejects returns a rejected result, and the flow must then store no gig.
    prompter.dialogs.push_back([](QDialog& d) {
        d.reject();
        return d.result();
    });
    QTest::mouseClick(view.list()->new_button(), Qt::LeftButton);
    EXPECT_EQ(int(gc::get_all_gigs(profile_id).size()), before);
}

TEST_F(GigsTest, RecurringNewGigAsksAndGeneratesOrKeepsTheRuleOnly)
{
    GigsView view(profile_id);
    const QDate base = QDate::currentDate().addDays(3);
    // Schedules a dialog for a recurring gig starting on `base`: index 2 of the rhythm box is the
    // custom day rhythm, every 10 days until `end`.
    auto recurring = [&](const QString& title, const QDate& end) {
        save_next_dialog([=](GigDialog& d) {
            d.title_field()->setText(title);
            d.date_field()->setDate(base);
            d.recurring_box()->setChecked(true);
            d.rhythm_box()->setCurrentIndex(2); // custom: days
            d.interval_field()->setValue(10);
            d.end_on_field()->setDate(end);
        });
    };
    recurring(QStringLiteral("Residency"), base.addDays(30));
    // Yes answers the question whether to generate the further dates.
    prompter.answers.push_back(QMessageBox::Yes);
    view._on_new_gig();
    const auto infos = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(infos.size(), 1U);
    // From base every 10 days until base + 30: base, +10, +20, +30. The saved gig plus three
    // generated ones make four gigs, and the message counts the three generated.
    EXPECT_EQ(infos[0].text, QStringLiteral("✓  ") + _("gig_recurring_done_msg", {{"n", 3}}));
    EXPECT_EQ(gc::get_all_gigs(profile_id).size(), 4U);

    recurring(QStringLiteral("Kept rule"), base.addDays(30));
    // No keeps only the saved gig, five in all. Its rule, with its end date, is still stored on
    // it.
    prompter.answers.push_back(QMessageBox::No);
    view._on_new_gig();
    EXPECT_EQ(gc::get_all_gigs(profile_id).size(), 5U);
    const qint64 kept = *view.detail()->gig_id();
    ASSERT_TRUE(gc::get_recurrence(kept));
    EXPECT_EQ(gc::get_recurrence(kept)->end_date, base.addDays(30));
    // Each recurring save asked one question, two in all.
    EXPECT_EQ(prompter.calls_of(QStringLiteral("question")).size(), 2U);
}

TEST_F(GigsTest, DatesAndTimesTypedOnTheKeyboardAreTheOnesStored)
{
    // Each case opens a new gig from the gig list, enters one date or time field as a user does
    // (a time field and the recurrence are ticked first), types and clicks Save. "until" is the
    // recurrence's end, kept as the rule without generating gigs. Dates show dd.MM.yyyy and
    // times HH:mm in both languages.
    using testing_support::Entry;
    struct Case {
        const char* lang;
        const char* field; ///< "date", "until", "start", "end" or "soundcheck"
        Entry entry;
        const char* typed;
        QVariant saved; ///< in get_data() and in the stored gig; invalid: refused, nothing stored
        QString shown;  ///< the field's text once saved
    };
    const QDate day(2030, 3, 5);
    const QDate end(2031, 3, 5);
    // "2030" typed into a time field is read as 20:30 and "0130" as 01:30. "31.02.2030" names no
    // day and "25:00" no time, so both are refused. In English "05/03/2030" is still read day
    // first, as 5 March.
    const Case cases[] = {
        {"de", "date", Entry::ClickStart, "05.03.2030", day, QStringLiteral("05.03.2030")},
        {"de", "date", Entry::ClickStart, "05032030", day, QStringLiteral("05.03.2030")},
        {"de", "date", Entry::ClickMiddle, "5.3.2030", day, QStringLiteral("05.03.2030")},
        {"de", "date", Entry::ClickEnd, "05.03.2030", day, QStringLiteral("05.03.2030")},
        {"de", "date", Entry::Tab, "05.03.2030", day, QStringLiteral("05.03.2030")},
        {"de", "date", Entry::Tab, "5.3.2030", day, QStringLiteral("05.03.2030")},
        {"de", "date", Entry::SelectAll, "31.12.2030", QDate(2030, 12, 31), QStringLiteral("31.12.2030")},
        {"de", "date", Entry::Tab, "31.02.2030", {}, QStringLiteral("31.02.2030")}, // no date: refused
        {"de", "until", Entry::Tab, "5.3.2031", end, QStringLiteral("05.03.2031")},
        {"de", "until", Entry::ClickStart, "05032031", end, QStringLiteral("05.03.2031")},
        {"de", "start", Entry::ClickStart, "2030", QTime(20, 30), QStringLiteral("20:30")},
        {"de", "start", Entry::Tab, "20:30", QTime(20, 30), QStringLiteral("20:30")},
        {"de", "end", Entry::ClickMiddle, "8:05", QTime(8, 5), QStringLiteral("08:05")},
        {"de", "end", Entry::SelectAll, "0130", QTime(1, 30), QStringLiteral("01:30")},
        {"de", "soundcheck", Entry::ClickEnd, "1915", QTime(19, 15), QStringLiteral("19:15")},
        {"de", "soundcheck", Entry::Tab, "25:00", {}, QStringLiteral("25:00")}, // no time: refused, not the preset
        {"en", "date", Entry::ClickStart, "05/03/2030", day, QStringLiteral("05.03.2030")},
        {"en", "date", Entry::Tab, "5.3.2030", day, QStringLiteral("05.03.2030")},
        {"en", "until", Entry::ClickMiddle, "05032031", end, QStringLiteral("05.03.2031")},
        {"en", "start", Entry::Tab, "8:05", QTime(8, 5), QStringLiteral("08:05")},
        {"en", "end", Entry::ClickStart, "2030", QTime(20, 30), QStringLiteral("20:30")},
    };
    // Maps a case's field name to the widget that receives the typing. The date fields are used
    // themselves; a time field's editor sits inside its OptionalTimeField.
    const auto field_of = [](GigDialog& d, const QString& field) -> QWidget* {
        if (field == QLatin1String("date"))
            return d.date_field();
        if (field == QLatin1String("until"))
            return d.end_on_field();
        const OptionalTimeField* time = field == QLatin1String("start") ? d.start_field()
                                        : field == QLatin1String("end") ? d.end_field()
                                                                        : d.soundcheck_field();
        return time->editor();
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own title, so a gig stored by an earlier case is never taken for this
        // case's gig.
        const QString title = QStringLiteral("Gig %1").arg(++n);
        const QString field = QString::fromLatin1(c.field);
        SCOPED_TRACE(testing::Message() << title.toStdString() << ", " << c.lang << ", " << c.field << ", "
                                        << entry_name(c.entry) << ", " << c.typed);
        // The language object lives for this iteration only, so each case's view and dialog are
        // built in that case's language.
        testing_support::InLanguage language(QString::fromLatin1(c.lang));
        GigsView view(profile_id);
        view.resize(1280, 800);
        view.show();
        QVariantMap data;
        QString shown;
        // The script captures `data` and `shown` by reference. It runs during the click on the new
        // button below, while both are still alive.
        prompter.dialogs.push_back([&](QDialog& d) {
            auto& dialog = dynamic_cast<GigDialog&>(d);
            EXPECT_TRUE(testing_support::show_active(dialog));
            QTest::keyClicks(dialog.title_field(), title);
            // "until" needs the recurrence ticked, clicked 7 px in from its left edge at mid
            // height. A time field needs its own box ticked, since an unticked time field stores
            // no time.
            if (field == QLatin1String("until"))
                testing_support::click_on(dialog.recurring_box(), QPoint(7, dialog.recurring_box()->height() / 2));
            else if (field != QLatin1String("date"))
                testing_support::click_on(
                    qobject_cast<OptionalTimeField*>(field_of(dialog, field)->parentWidget())->box());
            // enter_field reaches the field the way the case's Entry names: a click at its start,
            // middle or end, Tab, or select-all.
            testing_support::enter_field(field_of(dialog, field), c.entry);
            // The text goes to whatever holds the focus, so the entry method decides where the
            // typed characters land.
            QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
            QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            // Both are read after the click on Save, whether or not Save closed the dialog, so a
            // refused text's display can be checked too.
            data = dialog.get_data();
            shown = field_of(dialog, field)->property("text").toString();
            // A text that is no date or time keeps the dialog open with the focus on the field.
            EXPECT_EQ(dialog.isVisible(), !c.saved.isValid());
            if (dialog.isVisible()) {
                EXPECT_EQ(QApplication::focusWidget(), field_of(dialog, field));
                // A refused dialog is still open. Rejecting it lets the prompter's exec return,
                // and with it the click on the new button.
                dialog.reject();
            }
            return dialog.result();
        });
        // For "until", No answers the question about generating dates, so only the rule is stored.
        if (field == QLatin1String("until"))
            prompter.answers.push_back(QMessageBox::No); // the rule alone
        QTest::mouseClick(view.list()->new_button(), Qt::LeftButton);
        // A refused case never reaches the question. Its unused No is cleared, so the next case
        // does not take it.
        prompter.answers.clear();
        EXPECT_EQ(shown, c.shown);
        // The gig is whatever the detail panel shows after the flow. On a refusal that may be an
        // earlier case's gig, which is why the titles are compared.
        const std::optional<Gig> gig = view.detail()->gig_id() ? gc::get_gig(*view.detail()->gig_id()) : std::nullopt;
        if (!c.saved.isValid()) {
            EXPECT_TRUE(!gig || gig->title != title) << "stored although refused";
            continue;
        }
        if (!gig || gig->title != title) {
            ADD_FAILURE() << "not saved";
            continue;
        }
        // Turns the stored optional time into a QTime variant, or an invalid variant when none is
        // stored, so it compares with `saved`.
        const auto time_of = [](const std::optional<models::Time>& t) { return t ? QVariant(QTime(*t)) : QVariant(); };
        if (field == QLatin1String("date")) {
            EXPECT_EQ(data.value(QStringLiteral("date")), c.saved);
            EXPECT_EQ(QVariant(gig->date), c.saved);
        } else if (field == QLatin1String("until")) {
            EXPECT_EQ(data.value(QStringLiteral("_recurrence")).toMap().value(QStringLiteral("end_date")), c.saved);
            const auto rule = gc::get_recurrence(gig->id);
            EXPECT_EQ(rule && rule->end_date ? QVariant(*rule->end_date) : QVariant(), c.saved);
        } else {
            EXPECT_EQ(data.value(field + QStringLiteral("_time")), c.saved);
            const auto& stored = field == QLatin1String("start") ? gig->start_time
                                 : field == QLatin1String("end") ? gig->end_time
                                                                 : gig->soundcheck_time;
            EXPECT_EQ(time_of(stored), c.saved);
        }
    }
}

// --- List and detail ---------------------------------------------------------------------------

TEST_F(GigsTest, NotesStayWithTheGigTheyWereTypedFor)
{
    const qint64 a = gig(QStringLiteral("Gig A"), QDate(2027, 5, 1), GigStatus::INQUIRY, {{QStringLiteral("notes"), QStringLiteral("old A")}});
    const qint64 b = gig(QStringLiteral("Gig B"), QDate(2027, 5, 2), GigStatus::INQUIRY, {{QStringLiteral("notes"), QStringLiteral("B's own")}});
    GigsView view(profile_id);
    view.resize(1280, 800);
    ASSERT_TRUE(testing_support::show_active(view));
    view.open_gig(a);
    // The same notes field serves every gig. Text typed for A must be stored for A before the
    // panel loads B into this field.
    ui::NotesEdit* notes = view.detail()->notes_field();
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("old A"));
    notes->setFocus();
    ASSERT_TRUE(notes->hasFocus());
    // The cursor moves to the end, so the typed words follow the existing notes: "old A plus
    // more".
    notes->moveCursor(QTextCursor::End);
    QTest::keyClicks(notes, QStringLiteral(" plus more"));

    QListView* list = view.list()->view();
    // The row is found through the model's own order and clicked at its centre, as a user selects
    // another gig.
    const QRect row_b = list->visualRect(view.list()->model()->index(view.list()->model()->row_of(b)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row_b.center());
    EXPECT_EQ(view.detail()->gig_id(), b);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("B's own"));
    EXPECT_EQ(gc::get_gig(a)->notes, QStringLiteral("old A plus more"));
    EXPECT_EQ(gc::get_gig(b)->notes, QStringLiteral("B's own"));

    // Emptying the notes and leaving the field clears them.
    notes->setFocus();
    notes->clear();
    view.list()->search_field()->setFocus();
    EXPECT_FALSE(gc::get_gig(b)->notes.has_value());
}

TEST_F(GigsTest, AnEmptyClipboardPastesNothingIntoTheNotesOfTheDialogAndTheDetail)
{
    GigDetailPanel detail(profile_id);
    detail.load_gig(gig(QStringLiteral("Gig A"), QDate(2027, 5, 1), GigStatus::INQUIRY));
    // Both notes fields, the detail panel's and the dialog's, are checked: pasting from an empty
    // clipboard leaves each field as it was.
    testing_support::expect_empty_paste_changes_nothing(detail.notes_field());
    GigDialog dialog(profile_id);
    testing_support::expect_empty_paste_changes_nothing(dialog.notes_field());
}

TEST_F(GigsTest, ListFiltersCountAndRefreshWithoutSelection)
{
    const QDate today = QDate::currentDate();
    // "night" occurs in Friday Night's title, in Open Air's city Nightcity and in Wedding's notes.
    // The search below matches titles and cities only, so it finds two.
    gig(QStringLiteral("Friday Night"), QDate(2027, 1, 8), GigStatus::CONFIRMED, {{QStringLiteral("category"), QStringLiteral("Club")}});
    gig(QStringLiteral("Open Air"), QDate(2027, 1, 9), GigStatus::CANCELLED, {{QStringLiteral("location_city"), QStringLiteral("Nightcity")}});
    gig(QStringLiteral("Wedding"), QDate(2027, 1, 10), GigStatus::INQUIRY,
        {{QStringLiteral("notes"), QStringLiteral("night")}, {QStringLiteral("category"), QStringLiteral("Stadtfest")},
         {QStringLiteral("next_action"), QStringLiteral("Call")}, {QStringLiteral("next_action_date"), today}});
    gig(QStringLiteral("Later"), QDate(2027, 1, 11), GigStatus::INQUIRY,
        {{QStringLiteral("next_action"), QStringLiteral("Call")}, {QStringLiteral("next_action_date"), today.addDays(1)}});
    GigListPanel list(profile_id);
    EXPECT_EQ(list.count_label()->text(), _("gig_count", {{"n", 4}}));
    list.search_field()->setText(QStringLiteral("NIGHT"));
    EXPECT_EQ(list.model()->rowCount(), 2); // title and city, not notes
    list.search_field()->clear();
    // The status filters behave like radio buttons. Clicking the ticked one again keeps it ticked,
    // so one status filter is always chosen.
    QTest::mouseClick(list.status_filters()->button(QStringLiteral("cancelled")), Qt::LeftButton);
    ASSERT_EQ(list.model()->rowCount(), 1);
    EXPECT_EQ(list.model()->row_at(0).title, QStringLiteral("Open Air"));
    QTest::mouseClick(list.status_filters()->button(QStringLiteral("cancelled")), Qt::LeftButton); // stays ticked
    EXPECT_TRUE(list.status_filters()->button(QStringLiteral("cancelled"))->isChecked());
    QTest::mouseClick(list.status_filters()->button(QStringLiteral("all")), Qt::LeftButton);
    // The due filter keeps gigs whose next action date is today or earlier. Wedding's is today and
    // shows; Later's is tomorrow and does not.
    list.due_box()->setChecked(true);
    ASSERT_EQ(list.model()->rowCount(), 1);
    EXPECT_EQ(list.model()->row_at(0).title, QStringLiteral("Wedding"));
    list.due_box()->setChecked(false);
    // Category: only the canonical value; the free-text category appears under "all" alone.
    list.category_box()->setCurrentIndex(list.category_box()->findData(QStringLiteral("Club")));
    list.refresh();
    EXPECT_EQ(list.model()->rowCount(), 1);
    list.category_box()->setCurrentIndex(0);
    list.refresh();

    QSignalSpy selected(&list, &GigListPanel::gig_selected);
    // Selecting a gig emits gig_selected once. The refresh then clears the selection without
    // emitting a second time.
    list.select_gig(list.model()->row_at(2).gig_id);
    ASSERT_EQ(selected.size(), 1);
    list.refresh();
    EXPECT_FALSE(list.view()->selectionModel()->currentIndex().isValid());
    EXPECT_EQ(selected.size(), 1);
    // The row: date with short weekday, no start time leaves four blanks before the venue.
    const GigRow row = list.model()->row_at(0);
    // Row 0 is Friday Night, the earliest date. Its details text equals the date with its short
    // weekday.
    EXPECT_EQ(row.details, i18n::format_date_wd(QDate(2027, 1, 8), true));
}

TEST_F(GigsTest, ALongListShowsEveryRowInOrderFromItsPages)
{
    // More gigs than three pages, dated so that the list order is the reverse of creation.
    const int n = 3 * ui::PagedRows<GigRow>::PAGE_SIZE + 5;
    std::vector<qint64> ids;
    for (int i = 0; i < n; ++i) {
        QVariantMap more;
        if (i % 2)
            more[QStringLiteral("location_city")] = QStringLiteral("Köln");
        // The date is 2027-01-01 plus (n - i) days: gig 0 gets the latest date and gig n-1 the
        // earliest, so the list's date order reverses creation. Titles are zero padded to three
        // digits, "Gig 007". Every odd gig is in Köln.
        ids.push_back(gig(QStringLiteral("Gig %1").arg(i, 3, 10, QLatin1Char('0')), QDate(2027, 1, 1).addDays(n - i),
                          GigStatus::CONFIRMED, more));
    }
    GigListPanel list(profile_id);
    list.resize(320, 600);
    list.show();
    ASSERT_EQ(list.model()->rowCount(), n);
    EXPECT_EQ(list.count_label()->text(), _("gig_count", {{"n", n}}));
    for (int row = 0; row < n; ++row) {
        // Row r holds the gig created as number n - 1 - r, read through gig_id_at and row_at
        // alike, across all four pages.
        ASSERT_EQ(list.model()->gig_id_at(row), ids[std::size_t(n - 1 - row)]) << row;
        EXPECT_EQ(list.model()->row_at(row).title, QStringLiteral("Gig %1").arg(n - 1 - row, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(list.model()->row_at(row).gig_id, list.model()->gig_id_at(row));
    }

    // Scrolled to the end, the last row is on screen and painted from its own page.
    list.refresh();
    list.view()->scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex last = list.model()->index(n - 1);
    EXPECT_TRUE(list.view()->viewport()->rect().intersects(list.view()->visualRect(last)));
    // The last row is the earliest created gig, "Gig 000", read through the model's display and id
    // roles.
    EXPECT_EQ(last.data(Qt::DisplayRole).toString(), QStringLiteral("Gig 000"));
    EXPECT_EQ(last.data(GigListModel::GigIdRole).toLongLong(), ids[0]);

    // Selecting a gig whose page has not been read makes it current and reports it.
    list.refresh();
    QSignalSpy selected(&list, &GigListPanel::gig_selected);
    // ids[1] has the second latest date, so it sits on row n - 2. It is selected although its page
    // was not read after the refresh.
    list.select_gig(ids[1]);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toLongLong(), ids[1]);
    EXPECT_EQ(list.view()->selectionModel()->currentIndex().row(), n - 2);
    EXPECT_EQ(list.model()->row_at(n - 2).title, QStringLiteral("Gig 001"));

    // A search over the paged list: the city in any case, the order kept.
    list.search_field()->setText(QStringLiteral("KÖLN"));
    ASSERT_EQ(list.model()->rowCount(), n / 2);
    EXPECT_EQ(list.model()->row_at(0).title, QStringLiteral("Gig %1").arg(n % 2 ? n - 2 : n - 1, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(list.model()->row_at(n / 2 - 1).title, QStringLiteral("Gig 001"));
    EXPECT_EQ(list.count_label()->text(), _("gig_count", {{"n", n / 2}}));

    // A gig deleted after the list was read keeps its row, without texts, until the next refresh.
    list.search_field()->clear();
    // The row stays because the list was read before the deletion. Its texts come back empty, and
    // the rows beside it are unaffected until refresh drops it.
    gc::soft_delete_gig(ids[0]);
    EXPECT_EQ(list.model()->row_at(n - 1).gig_id, ids[0]);
    EXPECT_TRUE(list.model()->row_at(n - 1).title.isEmpty());
    EXPECT_EQ(list.model()->row_at(n - 2).title, QStringLiteral("Gig 001"));
    list.refresh();
    EXPECT_EQ(list.model()->rowCount(), n - 1);
}

TEST_F(GigsTest, DetailTilesStepperNextActionAndDelete)
{
    // Home coordinates in the profile give the location tile its distance. From (52.52, 13.405) to
    // the gig's (48.1374, 11.5755) the helper test gives 504.29 km, shown as ≈ 504 km.
    settings_controller::save_profile(profile_id, {{QStringLiteral("home_lat"), 52.52}, {QStringLiteral("home_lon"), 13.405}});
    const qint64 id = gig(QStringLiteral("<b>Munich</b> & co"), QDate(2027, 3, 5), GigStatus::OFFER_SENT,
                          {{QStringLiteral("location_lat"), 48.1374}, {QStringLiteral("location_lon"), 11.5755},
                           {QStringLiteral("location_name"), QStringLiteral("Halle")}, {QStringLiteral("travel_km"), 120.0},
                           {QStringLiteral("travel_rate"), 0.0}, {QStringLiteral("soundcheck_time"), QTime(20, 30)},
                           {QStringLiteral("fee_gross"), 0.0}});
    GigDetailPanel panel(profile_id);
    QSignalSpy updated(&panel, &GigDetailPanel::gig_updated);
    EXPECT_FALSE(panel.showing_content());
    panel.load_gig(id);
    ASSERT_TRUE(panel.showing_content());
    EXPECT_EQ(panel.title_label()->text(), QStringLiteral("<b>Munich</b> & co"));
    // The title label is plain text, so the markup and ampersand in the title show as typed.
    EXPECT_EQ(panel.title_label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel.location_tile()->value(), QStringLiteral("Halle\n≈ 504 km"));
    // 120 km at 0.30 per km gives 36.00 €, the same 0.30 the dialog shows for a stored rate of
    // 0.0.
    EXPECT_EQ(panel.travel_tile()->value(), QStringLiteral("120 km\n= 36.00 €"));
    EXPECT_EQ(panel.times_tile()->value(), QStringLiteral("Sound: 20:30"));
    // A gross fee of 0 shows the dash, like a missing fee.
    EXPECT_EQ(panel.fee_tile()->value(), _("common_dash"));
    // The stepper's style sheets mark the current status in its own colour, an earlier step in one
    // shade and a later step in a paler one.
    EXPECT_TRUE(panel.stepper()->button(GigStatus::OFFER_SENT)->styleSheet().contains(QStringLiteral("#f57f17")));
    EXPECT_TRUE(panel.stepper()->button(GigStatus::INQUIRY)->styleSheet().contains(QStringLiteral("rgba(90,107,192,0.55)")));
    EXPECT_TRUE(panel.stepper()->button(GigStatus::COMPLETED)->styleSheet().contains(QStringLiteral("rgba(140,150,175,0.20)")));

    // A step back is allowed. The click stores inquiry at once, ticks that step and emits
    // gig_updated once.
    QTest::mouseClick(panel.stepper()->button(GigStatus::INQUIRY), Qt::LeftButton);
    EXPECT_EQ(gc::get_gig(id)->status, GigStatus::INQUIRY);
    EXPECT_TRUE(panel.stepper()->button(GigStatus::INQUIRY)->isChecked());
    EXPECT_EQ(updated.size(), 1);

    ui::NextActionBar* bar = panel.next_action_bar();
    bar->text_field()->setText(QStringLiteral("  Vertrag schicken "));
    bar->due_box()->setChecked(true);
    bar->date_field()->setDate(QDate(2027, 2, 1));
    // Return saves the trimmed text with its due date.
    QTest::keyClick(bar->text_field(), Qt::Key_Return);
    EXPECT_EQ(gc::get_gig(id)->next_action, QStringLiteral("Vertrag schicken"));
    EXPECT_EQ(gc::get_gig(id)->next_action_date, QDate(2027, 2, 1));
    bar->text_field()->setText(QStringLiteral("typed, not saved"));
    // Done clears the stored action and logs the stored text. The unsaved typed text is neither
    // logged nor kept. gig_updated has now fired three times: the status, the save and Done.
    QTest::mouseClick(bar->done_button(), Qt::LeftButton);
    EXPECT_FALSE(gc::get_gig(id)->next_action.has_value());
    EXPECT_EQ(next_action_controller::get_log(QStringLiteral("gig"), id).front().text, QStringLiteral("Vertrag schicken"));
    EXPECT_EQ(updated.size(), 3);

    // Reminder rows show user text literally.
    prompter.dialogs.push_back([](QDialog& d) {
        auto& r = dynamic_cast<ReminderDialog&>(d);
        r.message_field()->setText(QStringLiteral("  <i>bring</i> cables "));
        r.days_field()->setValue(14);
        r.accept();
        return d.result();
    });
    QTest::mouseClick(panel.add_reminder_button(), Qt::LeftButton);
    const auto rows = panel.reminder_list()->findChildren<QLabel*>(QStringLiteral("ReminderText"));
    ASSERT_EQ(rows.size(), 1);
    // The row label escapes the message for display, while the stored message is the trimmed raw
    // text.
    EXPECT_TRUE(rows[0]->text().contains(QStringLiteral("&lt;i&gt;bring&lt;/i&gt; cables")));
    EXPECT_EQ(gc::get_reminders(id).front().message, QStringLiteral("<i>bring</i> cables"));

    // The first delete is answered No and keeps the gig. The second is answered Yes, deletes it
    // and leaves the panel empty with no gig id.
    prompter.answers.push_back(QMessageBox::No);
    QTest::mouseClick(panel.delete_button(), Qt::LeftButton);
    EXPECT_TRUE(gc::get_gig(id));
    prompter.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(panel.delete_button(), Qt::LeftButton);
    EXPECT_FALSE(gc::get_gig(id));
    EXPECT_FALSE(panel.showing_content());
    EXPECT_FALSE(panel.gig_id());
}

TEST_F(GigsTest, EditWarnsOnConflictAndAFailingStatusWriteKeepsTheStoredStatus)
{
    const qint64 other = gig(QStringLiteral("Other"), QDate(2027, 4, 4), GigStatus::CONFIRMED);
    const qint64 id = gig(QStringLiteral("Mine"), QDate(2027, 4, 3), GigStatus::CONFIRMED);
    GigDetailPanel panel(profile_id);
    panel.load_gig(id);
    // The edit moves Mine onto Other's day, so the save warns and names Other, then stores the new
    // date anyway.
    save_next_dialog([](GigDialog& d) { d.date_field()->setDate(QDate(2027, 4, 4)); });
    QTest::mouseClick(panel.edit_button(), Qt::LeftButton);
    EXPECT_EQ(gc::get_gig(id)->date, QDate(2027, 4, 4));
    const auto warnings = prompter.calls_of(QStringLiteral("warning"));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].text, _("gig_conflict_update", {{"names", "Other"}}));
    // The date label follows the save without reloading the panel.
    EXPECT_EQ(panel.date_label()->text(), i18n::format_date_long(QDate(2027, 4, 4)));
    (void)other;

    // The gig's row is taken away under the panel: the failing write shows a critical box.
    database::db_session([&](database::Session& s) {
        // The trigger aborts every update of the status column, so the stepper's write fails
        // inside the database.
        s.exec(QStringLiteral("CREATE TRIGGER no_status BEFORE UPDATE OF status ON gigs BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    });
    QTest::mouseClick(panel.stepper()->button(GigStatus::COMPLETED), Qt::LeftButton);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1U);
    // After the failed write the stepper shows the stored status, confirmed, not the step clicked.
    EXPECT_TRUE(panel.stepper()->button(GigStatus::CONFIRMED)->isChecked());
    EXPECT_FALSE(panel.stepper()->button(GigStatus::COMPLETED)->isChecked());
}

// --- Checklists and media ----------------------------------------------------------------------

TEST_F(GigsTest, ChecklistAddTickRemoveAndTemplate)
{
    const qint64 a = gig(QStringLiteral("A"), QDate(2027, 1, 1));
    const qint64 b = gig(QStringLiteral("B"), QDate(2027, 1, 2));
    GigDetailPanel panel(profile_id);
    panel.load_gig(a);
    ChecklistTab* tech = panel.tech_rider();
    // Four texts for four clicks. The blank one is refused and stores nothing; the others are
    // trimmed, so three entries are stored.
    prompter.texts = {QStringLiteral("  Mixer  "), QStringLiteral("   "), QStringLiteral("Monitor"), QStringLiteral("DI box")};
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(tech->add_button(), Qt::LeftButton);
        // Each add rebuilds the rows. The old ones go through deleteLater and are cleared before
        // the next click.
        settle();
    }
    // The panel is never shown, so no box is visible. A row counts unless its parent was hidden
    // explicitly, which isHidden reports without the panel being shown.
    auto texts = [](ChecklistTab* tab) {
        QStringList out;
        for (QCheckBox* box : tab->findChildren<QCheckBox*>())
            if (box->isVisible() || !box->parentWidget()->isHidden())
                out << box->text();
        return out;
    };
    auto entries = read_checklist(a, QStringLiteral("tech"));
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].text, QStringLiteral("Mixer"));
    EXPECT_FALSE(entries[0].checked);
    EXPECT_EQ(texts(tech), (QStringList{QStringLiteral("Mixer"), QStringLiteral("Monitor"), QStringLiteral("DI box")}));
    // A tick is stored at once, with no save step.
    tech->findChildren<QCheckBox*>()[0]->setChecked(true);
    EXPECT_TRUE(read_checklist(a, QStringLiteral("tech"))[0].checked);
    // The remove button of the second row removes Monitor, leaving Mixer and DI box.
    QTest::mouseClick(tech->findChildren<QPushButton*>(QStringLiteral("RowRemove"))[1], Qt::LeftButton);
    settle();
    entries = read_checklist(a, QStringLiteral("tech"));
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[1].text, QStringLiteral("DI box"));

    // Empty template: the dialog proposes the defaults; OK stores them and merges them.
    ChecklistTab* equip = panel.equipment();
    // The lines are trimmed and blank lines dropped, giving three items. The template is saved and
    // merged into this gig's equipment list.
    prompter.multiline_texts.push_back(QStringLiteral("Laptop\n  Kopfhörer \n\nKabel-Set"));
    QTest::mouseClick(equip->extra_button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(prompter.text_defaults.back(), _("gig_equip_template_default"));
    EXPECT_EQ(settings_controller::get_setting(QStringLiteral("equipment_template")),
              QStringLiteral("[\"Laptop\", \"Kopfh\\u00f6rer\", \"Kabel-Set\"]"));
    EXPECT_EQ(read_checklist(a, QStringLiteral("equipment")).size(), 3U);
    // On another gig that already holds "Laptop", only the others are added, without asking.
    panel.load_gig(b);
    // A checked Laptop entry is written straight into gig B's equipment rider, so the merge meets
    // an item already present.
    database::db_session([&](database::Session& s) {
        models::Rider r;
        r.gig_id = b;
        r.rider_type = QStringLiteral("equipment");
        QJsonObject laptop;
        laptop.insert(QStringLiteral("text"), QStringLiteral("Laptop"));
        laptop.insert(QStringLiteral("checked"), true);
        QJsonArray items;
        items.append(laptop);
        r.items = QJsonValue(items);
        s.insert(r);
    });
    const auto asked = prompter.calls_of(QStringLiteral("get_multiline_text")).size();
    // Two clicks ask nothing, because a template is stored. Laptop is not added twice and keeps
    // its tick, so B has three entries with Laptop first.
    QTest::mouseClick(equip->extra_button(), Qt::LeftButton);
    QTest::mouseClick(equip->extra_button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(prompter.calls_of(QStringLiteral("get_multiline_text")).size(), asked);
    entries = read_checklist(b, QStringLiteral("equipment"));
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_TRUE(entries[0].checked);
    EXPECT_EQ(entries[2].text, QStringLiteral("Kabel-Set"));
    // Ticks survive loading another gig and coming back.
    panel.load_gig(a);
    panel.load_gig(b);
    settle();
    EXPECT_TRUE(equip->findChildren<QCheckBox*>()[0]->isChecked());
}

TEST_F(GigsTest, MediaFilesCopyWithFreeNamesOpenAndRemove)
{
    const qint64 id = gig(QStringLiteral("Media"), QDate(2027, 1, 1));
    const QString src = QDir(QDir::homePath()).filePath(QStringLiteral("src"));
    QDir().mkpath(src + QStringLiteral("/other"));
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // 1536 bytes with no picture data. It shows as 1536 / 1024 = 1.5 KB.
    write(src + QStringLiteral("/setup.png"), QByteArray(1536, 'x')); // not a decodable picture
    // Same name from another folder: the copy must take a free name, setup_1.png.
    write(src + QStringLiteral("/other/setup.png"), "y");
    write(src + QStringLiteral("/README"), "");
    GigDetailPanel panel(profile_id);
    panel.load_gig(id);
    MediaTab* media = panel.media();
    // Two batches. The second brings setup.png a third time, so it is copied as setup_2.png.
    prompter.open_files.push_back({src + QStringLiteral("/setup.png"), src + QStringLiteral("/other/setup.png"), src + QStringLiteral("/README")});
    prompter.open_files.push_back({src + QStringLiteral("/setup.png")});
    QTest::mouseClick(media->add_button(), Qt::LeftButton);
    settle();
    QTest::mouseClick(media->add_button(), Qt::LeftButton);
    settle();
    const QString folder = gig_files_dir(id);
    auto names = [&] {
        QStringList out;
        for (QLabel* l : media->findChildren<QLabel*>(QStringLiteral("MediaName")))
            out << l->text();
        return out;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("setup.png"), QStringLiteral("setup_1.png"), QStringLiteral("README"),
                                   QStringLiteral("setup_2.png")}));
    const auto sizes = media->findChildren<QLabel*>(QStringLiteral("MediaSize"));
    // The empty README shows no size label, so three sizes stand for four files.
    ASSERT_EQ(sizes.size(), 3); // the empty README shows no size
    EXPECT_EQ(sizes[0]->text(), QStringLiteral("1.5 KB"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/setup_1.png")));
    // Copies and their folders are the user's alone, like everything in the data folder.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/setup_1.png")).permissions(), platform::OWNER_ONLY_FILE);
    for (const QString& dir : {folder, QFileInfo(folder).absolutePath()})
        EXPECT_EQ(QFileInfo(dir).permissions(), platform::OWNER_ONLY_DIR) << dir.toStdString();

    // The second row's Open asks the opener for the copy's absolute path, never the source file.
    QTest::mouseClick(media->findChildren<QPushButton*>(QStringLiteral("MediaOpen"))[1], Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0], QFileInfo(folder + QStringLiteral("/setup_1.png")).absoluteFilePath());
    // With its copy gone, Open warns and names the missing path instead of opening anything.
    QFile::remove(folder + QStringLiteral("/README"));
    QTest::mouseClick(media->findChildren<QPushButton*>(QStringLiteral("MediaOpen"))[2], Qt::LeftButton);
    ASSERT_EQ(prompter.calls_of(QStringLiteral("warning")).size(), 1U);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("warning"))[0].text.contains(folder + QStringLiteral("/README")));

    // The first removal is declined, and the four rows stay. The second is confirmed and deletes
    // setup.png from disk as well.
    prompter.answers = {QMessageBox::No, QMessageBox::Yes};
    QTest::mouseClick(media->findChildren<QPushButton*>(QStringLiteral("RowRemove"))[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(names().size(), 4);
    QTest::mouseClick(media->findChildren<QPushButton*>(QStringLiteral("RowRemove"))[0], Qt::LeftButton);
    settle();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/setup.png")));
    EXPECT_EQ(names().size(), 3);

    // A batch whose second copy fails stores nothing and leaves no copy behind.
    prompter.open_files.push_back({src + QStringLiteral("/setup.png"), src + QStringLiteral("/missing.wav")});
    QTest::mouseClick(media->add_button(), Qt::LeftButton);
    settle();
    const auto errors = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("missing.wav")));
    EXPECT_EQ(names().size(), 3);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/setup.png")));
}

TEST_F(GigsTest, MediaCopiesNeverShareAFileWithAnotherRecord)
{
    const qint64 id = gig(QStringLiteral("Media"), QDate(2027, 1, 1));
    const QString src = QDir(QDir::homePath()).filePath(QStringLiteral("flyer.png"));
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("flyer");
    }
    GigDetailPanel panel(profile_id);
    panel.load_gig(id);
    MediaTab* media = panel.media();
    const QString folder = gig_files_dir(id);
    const auto add = [&] {
        prompter.open_files.push_back({src});
        QTest::mouseClick(media->add_button(), Qt::LeftButton);
        settle();
    };
    const auto remove_row = [&](int row) {
        prompter.answers.push_back(QMessageBox::Yes);
        QTest::mouseClick(media->findChildren<QPushButton*>(QStringLiteral("RowRemove"))[row], Qt::LeftButton);
        settle();
    };
    const auto stored_paths = [&] {
        QStringList out;
        database::db_session([&](database::Session& s) {
            for (const QVariantList& row : s.rows(QStringLiteral("SELECT filepath FROM gig_files ORDER BY id")))
                out << row[0].toString();
        });
        return out;
    };

    // The copy goes missing; the file added again takes a name no stored record uses, and
    // deleting the broken entry leaves the new entry's file alone.
    add();
    ASSERT_EQ(stored_paths().size(), 1);
    ASSERT_TRUE(QFile::remove(stored_paths()[0]));
    add();
    const QStringList paths = stored_paths();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_EQ(QFileInfo(paths[1]).fileName(), QStringLiteral("flyer_1.png"));
    // Removing the broken entry removes only its record. The new entry's file, a different path,
    // stays.
    remove_row(0);
    EXPECT_EQ(stored_paths(), QStringList{paths[1]});
    EXPECT_TRUE(QFile::exists(paths[1]));

    // Two records on one file (as data written before may hold): the file goes with the last.
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("INSERT INTO gig_files (gig_id, filename, filepath) VALUES (?, ?, ?)"),
               {id, QStringLiteral("flyer_1.png"), paths[1]});
    });
    panel.load_gig(id);
    remove_row(0);
    EXPECT_EQ(stored_paths().size(), 1);
    EXPECT_TRUE(QFile::exists(paths[1]));
    remove_row(0);
    EXPECT_TRUE(stored_paths().isEmpty());
    EXPECT_FALSE(QFile::exists(paths[1]));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

TEST_F(GigsTest, RiderPdfIsWrittenInThePdfFolderAndOpened)
{
    const qint64 id = gig(QStringLiteral("AC/DC Night"), QDate(2027, 1, 1));
    GigDetailPanel panel(profile_id);
    panel.load_gig(id);
    ChecklistTab* tech = panel.tech_rider();
    // An empty rider is refused with an information box, and no PDF is written or opened.
    QTest::mouseClick(tech->extra_button(), Qt::LeftButton); // empty: refused
    ASSERT_EQ(prompter.calls_of(QStringLiteral("information")).size(), 1U);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("information"))[0].text, _("gig_empty_rider_msg"));
    prompter.texts = {QStringLiteral("Zwei Monitore"), QStringLiteral("Pioneer Mixer")};
    QTest::mouseClick(tech->add_button(), Qt::LeftButton);
    settle();
    QTest::mouseClick(tech->add_button(), Qt::LeftButton);
    settle();
    // One item is ticked. Both items still appear in the PDF.
    tech->findChildren<QCheckBox*>().front()->setChecked(true);
    QTest::mouseClick(tech->extra_button(), Qt::LeftButton);
    // The slash in "AC/DC Night" becomes a dash in the file name, in the PDF folder.
    const QString path = QDir(config::PDF_DIR()).filePath(QStringLiteral("TechRider_AC-DC Night.pdf"));
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(QFileInfo(opened[0]).absoluteFilePath(), QFileInfo(path).absoluteFilePath());
    // pdftotext -layout prints the PDF's text to standard output, so the items can be searched in
    // it.
    const auto text = testing_support::run_program(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_EQ(text.exit_code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Zwei Monitore")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("Pioneer Mixer")));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

// --- Calendar ----------------------------------------------------------------------------------

TEST_F(GigsTest, MonthGridRowsCellsAndNavigationBounds)
{
    CalendarView month(profile_id);
    struct Case {
        int year, month, rows;
    };
    // Weeks start on Monday. February 2027 starts on a Monday and has 28 days: 4 rows. August 2025
    // starts on a Friday: 5 rows. March 2026 starts on a Sunday with 31 days: 6 rows.
    for (const Case c : {Case{2027, 2, 4}, Case{2025, 8, 5}, Case{2026, 3, 6}}) {
        month.show_month(c.year, c.month);
        settle();
        EXPECT_EQ(month.week_rows(), c.rows) << c.year << "-" << c.month;
        EXPECT_EQ(int(month.cells().size()), c.rows * 7);
    }
    month.show_month(2027, 2);
    EXPECT_TRUE(month.cells().front()->day() == QDate(2027, 2, 1));
    EXPECT_TRUE(month.cells().back()->day() == QDate(2027, 2, 28));
    month.show_month(2025, 8);
    // August 2025's first row begins with days of July. Those cells hold no day.
    EXPECT_FALSE(month.cells().front()->day().has_value());
    EXPECT_EQ(month.cells().back()->day(), QDate(2025, 8, 31));
    EXPECT_EQ(month.summary()->text(), _("cal_gig_count", {{"n", 0}, {"s", "s"}}));

    // The navigation runs from January 2000 to December 2100. Prev in January 2000 and Next in
    // December 2100 keep the month shown.
    month.show_month(2000, 1);
    QTest::mouseClick(month.prev_month_button(), Qt::LeftButton);
    EXPECT_EQ(std::make_pair(month.year(), month.month()), std::make_pair(2000, 1));
    month.show_month(2001, 1);
    QTest::mouseClick(month.prev_month_button(), Qt::LeftButton);
    EXPECT_EQ(std::make_pair(month.year(), month.month()), std::make_pair(2000, 12));
    month.show_month(2100, 12);
    QTest::mouseClick(month.next_month_button(), Qt::LeftButton);
    EXPECT_EQ(month.year(), 2100);
}

TEST_F(GigsTest, AMonthRefreshShowsEveryDayAsANewlyBuiltGridDoes)
{
    // What a grid shows, cell by cell in row order: the day, its bars (text and status), "+n"
    // and the gigs its pop-up lists.
    const auto look = [](const CalendarView& grid) {
        QStringList cells;
        for (const DayCell* cell : grid.cells()) {
            QString text = cell->day() ? cell->day()->toString(Qt::ISODate) : QStringLiteral("-");
            for (const GigEventButton* bar : cell->findChildren<GigEventButton*>())
                text += u'|' + bar->text() + u'/' + bar->property("status").toString();
            if (cell->more_button())
                text += u'|' + cell->more_button()->text();
            for (const models::Gig& g : cell->gigs())
                text += QStringLiteral("|%1:%2:%3").arg(g.id).arg(g.title).arg(g.fee_gross.value_or(0.0));
            cells << text;
        }
        return cells;
    };
    const qint64 a = gig(QStringLiteral("A"), QDate(2027, 3, 3), GigStatus::INQUIRY, {{QStringLiteral("start_time"), QTime(20, 0)}});
    for (int i = 0; i < 3; ++i)
        gig(QStringLiteral("Crowd %1").arg(i), QDate(2027, 3, 10), GigStatus::CONFIRMED);
    const qint64 c = gig(QStringLiteral("C"), QDate(2027, 3, 20), GigStatus::OFFER_SENT);

    CalendarView month(profile_id);
    month.show_month(2027, 3);
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"nothing", [] {}},
        {"a title", [&] { gc::update_gig(a, {{QStringLiteral("date"), QDate(2027, 3, 3)}, {QStringLiteral("title"), QStringLiteral("A & B")}}); }},
        {"a fee only", [&] { gc::update_gig(a, {{QStringLiteral("date"), QDate(2027, 3, 3)}, {QStringLiteral("fee_gross"), 250.0}}); }},
        {"a fourth gig on a day", [&] { gig(QStringLiteral("Crowd 3"), QDate(2027, 3, 10)); }},
        {"a status", [&] { gc::set_status(c, GigStatus::CONFIRMED); }},
        {"a day", [&] { gc::set_date(a, QDate(2027, 3, 4)); }},
        {"a deleted gig", [&] { gc::soft_delete_gig(c); }},
        {"another month", [&] { month.show_month(2027, 2); }},
        {"back again", [&] { month.show_month(2027, 3); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        // After each change the refreshed grid must equal a grid built from scratch for the same
        // month, cell for cell.
        month.refresh();
        settle();
        CalendarView fresh(profile_id);
        fresh.show_month(month.year(), month.month());
        EXPECT_EQ(look(month), look(fresh));
        EXPECT_EQ(int(month.cells().size()), month.week_rows() * 7);
    }
}

TEST_F(GigsTest, CalendarDropMovesTheGigAndRefreshesListAndPipeline)
{
    const QDate day = QDate::currentDate().addDays(2);
    const QDate target = QDate::currentDate().addDays(4);
    const qint64 id = gig(QStringLiteral("Move me"), day, GigStatus::CONFIRMED);
    for (int i = 0; i < 5; ++i)
        gig(QStringLiteral("Crowd %1").arg(i), target.addDays(1), GigStatus::INQUIRY, {{QStringLiteral("fee_gross"), 100.0}});
    // A second profile owns a gig. Dropping it onto this profile's calendar must not move it.
    const qint64 foreign_profile = database::db_session([](database::Session& s) {
        models::Profile p;
        p.name = QStringLiteral("Other");
        s.insert(p);
        return p.id;
    });
    const qint64 foreign = gc::create_gig(foreign_profile, {{QStringLiteral("title"), QStringLiteral("Theirs")},
                                                             {QStringLiteral("date"), QDate(2027, 1, 1)}}).gig.id;
    GigsView view(profile_id);
    view.tabs()->setCurrentIndex(GigsView::IDX_CAL);
    CalendarView* month = view.calendar()->month_view();
    month->show_month(target.year(), target.month());
    settle();
    // Five gigs on one day: three bars and a "+2" button.
    if (DayCell* crowded = month->cell_of(target.addDays(1))) {
        EXPECT_EQ(crowded->findChildren<GigEventButton*>().size(), 3);
        ASSERT_NE(crowded->more_button(), nullptr);
        EXPECT_EQ(crowded->more_button()->text(), _("cal_more", {{"n", 2}}));
    }
    QSignalSpy moved(view.calendar(), &CalendarContainer::gig_moved);

    // Text without the prefix, a prefix with letters, a foreign gig and the own day change nothing.
    if (DayCell* own = month->cell_of(day)) {
        // The gig's own day is no move, so gig_moved stays silent.
        drop(own, GIG_DRAG_PREFIX + QString::number(id));
    }
    // Plain text, a prefix followed by letters and another profile's gig: none of them moves
    // anything.
    for (const QString& text : {QStringLiteral("hello"), GIG_DRAG_PREFIX + QStringLiteral("abc"), GIG_DRAG_PREFIX + QString::number(foreign)})
        if (DayCell* cell = month->cell_of(target))
            drop(cell, text);
    EXPECT_EQ(moved.size(), 0);
    EXPECT_EQ(gc::get_gig(foreign)->date, QDate(2027, 1, 1));

    DayCell* cell = month->cell_of(target);
    ASSERT_NE(cell, nullptr);
    // Spaces around the id are accepted. The gig moves, gig_moved fires once and the target cell
    // holds it.
    drop(cell, GIG_DRAG_PREFIX + QStringLiteral(" ") + QString::number(id) + QStringLiteral(" "));
    settle();
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(gc::get_gig(id)->date, target);
    ASSERT_NE(month->cell_of(target), nullptr);
    EXPECT_EQ(month->cell_of(target)->gigs().size(), 1U);
    // The agenda, the list and the pipeline show the new date as they come into sight.
    view.calendar()->tabs()->setCurrentIndex(1);
    const AgendaModel* agenda = view.calendar()->agenda()->model();
    bool listed = false;
    // `listed` takes the result of the gig's last row, and that row must carry the new date.
    for (int row = 0; row < agenda->rowCount(); ++row)
        if (agenda->entry(row).kind == AgendaEntry::Kind::Gig && agenda->gig_of(agenda->entry(row)).id == id)
            listed = agenda->entry(row).date == target;
    EXPECT_TRUE(listed);
    view.tabs()->setCurrentIndex(GigsView::IDX_LIST);
    const GigListModel* model = view.list()->model();
    const int row = model->row_of(id);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(model->row_at(row).details.startsWith(i18n::format_date_wd(target, true)));
    view.tabs()->setCurrentIndex(GigsView::IDX_PIPELINE);
    const GigCard card = view.pipeline()->column(GigStatus::CONFIRMED)->column()->card(0);
    EXPECT_TRUE(card.date_line.contains(target.toString(QStringLiteral("dd.MM.yyyy"))));
}

// In a child process: the pop-up used to go with its cell, and the test run with it.
TEST_F(GigsTest, ARedrawOfTheMonthWhileADaysPopupIsOpenLeavesThePopupAlive)
{
    // The fast style forks without starting the program again. The child inherits this process's
    // state, the gigs just written included.
    GTEST_FLAG_SET(death_test_style, "fast");
    const QDate day = QDate::currentDate().addDays(3);
    for (int i = 0; i < 5; ++i)
        gig(QStringLiteral("Crowd %1").arg(i), day, GigStatus::INQUIRY);
    // A forked child must not share the parent's open connections, so they are closed first and
    // reopened by whichever process uses the database.
    database::close_all_connections(); // no connection is carried across the fork
    EXPECT_EXIT(
        {
            CalendarView month(profile_id);
            month.show_month(day.year(), day.month());
            DayCell* cell = month.cell_of(day);
            if (!cell || !cell->more_button())
                std::_Exit(4);
            prompter.dialogs.push_back([&month](QDialog& popup) {
                // The refresh runs while the popup is open. The 20 ms event loop lets queued
                // events and deletions of the redraw run before the popup's buttons are used.
                month.refresh(); // the month redrawn while the pop-up is up
                QEventLoop loop;
                QTimer::singleShot(20, &loop, &QEventLoop::quit);
                loop.exec();
                const auto gigs = popup.findChildren<QPushButton*>(QStringLiteral("PopupGig"));
                if (gigs.size() != 5)
                    std::_Exit(5);
                // A click on one of the five gigs answers the popup. The child then checks that
                // exactly one dialog ran and that the day still has a cell.
                QTest::mouseClick(gigs.front(), Qt::LeftButton);
                return popup.result();
            });
            QTest::mouseClick(cell->more_button(), Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            std::_Exit(prompter.calls_of(QStringLiteral("exec_dialog")).size() == 1 && month.cell_of(day) ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(GigsTest, AgendaModesGreyPastAndEscapedTitles)
{
    const QDate today = QDate::currentDate();
    // The title with markup and ampersand must appear in the agenda exactly as typed.
    gig(QStringLiteral("<Tom & Jerry>"), today, GigStatus::CONFIRMED, {{QStringLiteral("fee_gross"), 300.0}});
    gig(QStringLiteral("Yesterday"), today.addDays(-1), GigStatus::COMPLETED);
    gig(QStringLiteral("Long ago"), QDate(2001, 5, 5), GigStatus::COMPLETED);
    AgendaView agenda(profile_id);
    agenda.resize(700, 500);
    agenda.show();
    const AgendaModel* model = agenda.model();
    auto gig_rows = [&] {
        std::vector<int> rows;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->entry(row).kind == AgendaEntry::Kind::Gig)
                rows.push_back(row);
        return rows;
    };
    auto titles = [&] {
        QStringList out;
        for (const int row : gig_rows())
            out << model->text(row);
        return out;
    };
    // The default mode shows only today's gig. Yesterday and 2001 stay out, and today's row is not
    // past.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("<Tom & Jerry>")});
    const std::vector<int> rows = gig_rows();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_FALSE(model->index(rows[0]).data(AgendaModel::PastRole).toBool());
    QSignalSpy selected(&agenda, &AgendaView::gig_selected);
    QTest::mouseClick(agenda.list()->viewport(), Qt::LeftButton, {}, agenda.list()->visualRect(model->index(rows[0])).center());
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toLongLong(), model->gig_of(model->entry(rows[0])).id);
    // A click on a header opens nothing.
    QTest::mouseClick(agenda.list()->viewport(), Qt::LeftButton, {}, agenda.list()->visualRect(model->index(0)).center());
    EXPECT_EQ(selected.size(), 1);
    // Index 2 of the mode box shows every gig. The earliest, from 2001, is greyed as past, and the
    // label counts three gigs and the 300 of fees.
    agenda.mode_box()->setCurrentIndex(2);
    settle();
    EXPECT_EQ(titles().size(), 3);
    EXPECT_TRUE(model->index(gig_rows()[0]).data(AgendaModel::PastRole).toBool());
    EXPECT_EQ(agenda.count_label()->text(), _("cal_gig_count", {{"n", 3}, {"s", "s"}}) + QStringLiteral("  ·  ") +
                                                formatting::fmt_money(300.0, 0));
}

TEST_F(GigsTest, AgendaEntriesStandInTheOrderAndWithTheTextsOfTheListItReplaced)
{
    // Two months before today's and today's month: a day with three gigs (two at one time, one
    // without a time), a cancelled gig, fees that add up and one of 0.
    const QDate today = QDate::currentDate();
    // Both days lie in the month two months back. Today's gig falls in the current month.
    const QDate first = today.addMonths(-2);
    const QDate d1(first.year(), first.month(), 3);
    const QDate d2(first.year(), first.month(), 9);
    const qint64 late = gig(QStringLiteral("Late"), d1, GigStatus::CONFIRMED,
                            {{QStringLiteral("start_time"), QTime(22, 0)}, {QStringLiteral("fee_gross"), 500.0}});
    const qint64 early = gig(QStringLiteral("Early"), d1, GigStatus::OFFER_SENT, {{QStringLiteral("start_time"), QTime(18, 0)}});
    const qint64 same_time = gig(QStringLiteral("Also early"), d1, GigStatus::INQUIRY, {{QStringLiteral("start_time"), QTime(18, 0)}});
    const qint64 untimed = gig(QStringLiteral(""), d1, GigStatus::INQUIRY);
    const qint64 off = gig(QStringLiteral("Off"), d2, GigStatus::CANCELLED, {{QStringLiteral("fee_gross"), 250.0}});
    const qint64 now = gig(QStringLiteral("Tonight"), today, GigStatus::CONFIRMED, {{QStringLiteral("location_city"), QStringLiteral("Köln")}});

    AgendaView agenda(profile_id);
    agenda.mode_box()->setCurrentIndex(2);
    settle();
    const AgendaModel* model = agenda.model();
    using K = AgendaEntry::Kind;
    // A month header names the month and year, the count with its plural suffix and, when not 0,
    // the fee total. The month of d1 has five gigs and 500 + 250 = 750.
    const auto month_line = [](const QDate& d, int n, double fee) {
        QString text = i18n::month_name(d.month()) + QLatin1Char(' ') + QString::number(d.year()) + QStringLiteral("   ·   ") +
                       _("cal_gig_count", {{"n", n}, {"s", n == 1 ? "" : "s"}});
        if (fee != 0.0)
            text += QStringLiteral("  ·  ") + formatting::fmt_money(fee, 0);
        return text;
    };
    const auto day_line = [](const QDate& d) {
        return i18n::weekday_name(d.dayOfWeek() - 1) + QStringLiteral(", ") + d.toString(QStringLiteral("dd.MM.yyyy"));
    };
    struct Expected {
        K kind;
        QString text;
        qint64 gig = 0;
    };
    // Within a day, gigs go by start time, and a gig without one counts as 00:00. A tie keeps
    // creation order, and the cancelled gig is listed and counted too.
    const std::vector<Expected> expected{
        {K::Month, month_line(d1, 5, 750.0)},
        {K::Day, day_line(d1)},
        {K::Gig, _("cal_no_title"), untimed}, // no time counts as 00:00
        {K::Gig, QStringLiteral("Early"), early},
        {K::Gig, QStringLiteral("Also early"), same_time}, // a tie keeps the order of creation
        {K::Gig, QStringLiteral("Late"), late},
        {K::Day, day_line(d2)},
        {K::Gig, QStringLiteral("Off"), off},
        {K::Month, month_line(today, 1, 0.0)},
        {K::Day, day_line(today)},
        {K::Gig, QStringLiteral("Tonight"), now},
    };
    ASSERT_EQ(model->rowCount(), int(expected.size()));
    for (int row = 0; row < model->rowCount(); ++row) {
        const AgendaEntry& e = model->entry(row);
        const Expected& want = expected[std::size_t(row)];
        EXPECT_EQ(e.kind, want.kind) << row;
        EXPECT_EQ(model->text(row), want.text) << row;
        if (want.gig) {
            EXPECT_EQ(model->gig_of(e).id, want.gig) << row;
        }
    }
    // Row 10 is Tonight with its city as venue. Row 7, Off, takes the cancelled status colour.
    EXPECT_EQ(model->row_of(model->entry(10)).venue, QStringLiteral("Köln"));
    EXPECT_EQ(model->row_of(model->entry(7)).status_color, gc::STATUS_META().at(GigStatus::CANCELLED).color);
    EXPECT_TRUE(model->is_past_month(model->entry(0)));
    EXPECT_FALSE(model->is_past_month(model->entry(8)));
    EXPECT_TRUE(model->is_past(model->entry(1)));
    // Today is not past, so the rows for today's month and day are not greyed.
    EXPECT_FALSE(model->is_past(model->entry(9))); // today is not past
    // The count covers all six gigs, the cancelled one too, and the fee 750.
    EXPECT_EQ(agenda.count_label()->text(), _("cal_gig_count", {{"n", 6}, {"s", "s"}}) + QStringLiteral("  ·  ") +
                                                formatting::fmt_money(750.0, 0));

    // "upcoming" keeps today's month alone; a refresh selects nothing, as the old list could not.
    agenda.mode_box()->setCurrentIndex(0);
    settle();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->text(0), month_line(today, 1, 0.0));
    EXPECT_EQ(model->gig_of(model->entry(2)).id, now);
    EXPECT_FALSE(agenda.list()->selectionModel()->hasSelection());
    EXPECT_EQ(agenda.list()->selectionMode(), QAbstractItemView::NoSelection);

    // No gigs in the mode: the one empty entry.
    gc::soft_delete_gig(now);
    agenda.refresh();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->entry(0).kind, K::Empty);
    EXPECT_EQ(model->text(0), _("cal_empty"));
    EXPECT_EQ(agenda.count_label()->text(), _("cal_gig_count", {{"n", 0}, {"s", "s"}}));
}

TEST_F(GigsTest, AChangeShowsInEveryTabAsItComesIntoSight)
{
    const QDate day = QDate::currentDate().addDays(3);
    const qint64 id = gig(QStringLiteral("Stepped"), day, GigStatus::INQUIRY);
    gig(QStringLiteral("Other"), day.addDays(1), GigStatus::INQUIRY);
    GigsView view(profile_id);
    view.resize(1200, 800);
    view.show();
    view.open_gig(id);
    const GigListModel* list = view.list()->model();

    // A click on the stepper: the list in sight shows the new status at once, its selection
    // cleared by the refresh as before; the pipeline and the calendar when shown.
    view.detail()->stepper()->button(GigStatus::CONFIRMED)->click();
    EXPECT_EQ(list->row_at(list->row_of(id)).status_label, gc::STATUS_META().at(GigStatus::CONFIRMED).label);
    EXPECT_FALSE(view.list()->view()->selectionModel()->hasSelection());
    view.tabs()->setCurrentIndex(GigsView::IDX_PIPELINE);
    EXPECT_EQ(view.pipeline()->column(GigStatus::CONFIRMED)->column()->gig_ids(), std::vector<qint64>{id});
    view.tabs()->setCurrentIndex(GigsView::IDX_CAL);
    view.calendar()->month_view()->show_month(day.year(), day.month());
    ASSERT_NE(view.calendar()->month_view()->cell_of(day), nullptr);
    EXPECT_EQ(view.calendar()->month_view()->cell_of(day)->gigs().front().status, GigStatus::CONFIRMED);

    // A drop on the pipeline: the board at once, the list when its tab comes back.
    view.tabs()->setCurrentIndex(GigsView::IDX_PIPELINE);
    // The pipeline is in sight, so the drop shows on the board at once. The list takes the new
    // status when its tab comes back.
    drop(view.pipeline()->column(GigStatus::COMPLETED)->column()->viewport(), GIG_DRAG_PREFIX + QString::number(id));
    EXPECT_EQ(view.pipeline()->column(GigStatus::COMPLETED)->column()->gig_ids(), std::vector<qint64>{id});
    view.tabs()->setCurrentIndex(GigsView::IDX_LIST);
    EXPECT_EQ(list->row_at(list->row_of(id)).status_label, gc::STATUS_META().at(GigStatus::COMPLETED).label);

    // A new gig from the pipeline is selected in the list, which shows it when its tab comes.
    view.tabs()->setCurrentIndex(GigsView::IDX_PIPELINE);
    save_next_dialog([](GigDialog& d) { d.title_field()->setText(QStringLiteral("Fresh")); });
    // The new gig is created from the pipeline with a day and status preset, and the list is asked
    // to select it before its tab is shown.
    view._on_new_gig(day, GigStatus::OFFER_SENT);
    view.tabs()->setCurrentIndex(GigsView::IDX_LIST);
    const QModelIndex current = view.list()->view()->selectionModel()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(list->row_at(current.row()).title, QStringLiteral("Fresh"));
}

// --- Pipeline ----------------------------------------------------------------------------------

TEST_F(GigsTest, PipelineDropStoresTheStatusAndCardsNeitherVanishNorDouble)
{
    const QDate today = QDate::currentDate();
    const qint64 a = gig(QStringLiteral("A"), today.addDays(5), GigStatus::INQUIRY);
    gig(QStringLiteral("B"), today.addDays(6), GigStatus::CONFIRMED, {{QStringLiteral("fee_gross"), 800.0}});
    gig(QStringLiteral("C"), today.addDays(7), GigStatus::CONFIRMED,
        {{QStringLiteral("next_action"), QStringLiteral("Call")}, {QStringLiteral("next_action_date"), today.addDays(-1)}});
    gig(QStringLiteral("X"), today.addDays(8), GigStatus::CANCELLED);
    PipelineBoard board(profile_id);
    board.resize(1200, 700);
    board.show();
    auto total_cards = [&] {
        int n = 0;
        for (GigStatus s : gc::STATUS_PIPELINE())
            n += board.column(s)->column()->count();
        return n;
    };
    // Only gigs in pipeline statuses have cards, so X, cancelled, adds none: three cards.
    EXPECT_EQ(total_cards(), 3);
    EXPECT_EQ(board.column(GigStatus::CONFIRMED)->count_badge()->text(), QStringLiteral("2"));
    EXPECT_EQ(board.column(GigStatus::CONFIRMED)->sum_label()->text(), formatting::fmt_money(800.0, 0));
    EXPECT_EQ(board.column(GigStatus::COMPLETED)->sum_label()->text(), QStringLiteral("–"));
    // C's next action was due yesterday, so its action line is red. A has no next action and its
    // card shows the hint.
    EXPECT_EQ(board.column(GigStatus::CONFIRMED)->column()->card(1).action_color, QStringLiteral("#ef5350"));
    EXPECT_TRUE(board.column(GigStatus::INQUIRY)->column()->card(0).action_hint);

    QSignalSpy moved(&board, &PipelineBoard::gig_moved);
    PipelineColumn* inquiry = board.column(GigStatus::INQUIRY)->column();
    // A drop on a card's own column changes nothing and emits nothing.
    drop(inquiry->viewport(), GIG_DRAG_PREFIX + QString::number(a)); // its own column
    EXPECT_EQ(moved.size(), 0);
    PipelineColumn* completed = board.column(GigStatus::COMPLETED)->column();
    // The card moves from inquiry to completed. Total cards stay three, so it neither disappears
    // nor shows twice.
    drop(completed->viewport(), GIG_DRAG_PREFIX + QString::number(a));
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(gc::get_gig(a)->status, GigStatus::COMPLETED);
    EXPECT_EQ(total_cards(), 3);
    EXPECT_EQ(completed->gig_ids(), std::vector<qint64>{a});
    EXPECT_EQ(inquiry->count(), 0);
    drop(inquiry->viewport(), GIG_DRAG_PREFIX + QString::number(a)); // back again
    EXPECT_EQ(gc::get_gig(a)->status, GigStatus::INQUIRY);
    EXPECT_EQ(total_cards(), 3);
    // "12x" is no id, so the drop is ignored and moved stays at two.
    drop(inquiry->viewport(), QStringLiteral("tarvello-gig:12x"));
    EXPECT_EQ(moved.size(), 2);
}

/// The colour most pixels of `image` have: a widget's background.
QColor dominant_colour(const QImage& image)
{
    // Counts each pixel value. max_element keeps the first of equal counts, the smallest QRgb in
    // the map's order.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // The most frequent value is taken as the background colour, since text covers fewer pixels.
    return QColor(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
}

/// The WCAG contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        // Converts an sRGB channel from 0 to 1 into linear light: the low part is divided by
        // 12.92, the rest raised to 2.4.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter luminance always goes on top. Black against white gives (1 + 0.05) / (0 + 0.05)
    // = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(GigsTest, ABarTooNarrowForItsTitleEndsInAnEllipsis)
{
    // With the start time the bar's full text is "22:00 Weltmusik Wochenende". At 700 px it does
    // not fit and is elided; at 2400 px it fits whole.
    const QString wide = QStringLiteral("Weltmusik Wochenende"); // the 20 characters a bar shows at most
    gig(wide, QDate(2027, 3, 3), GigStatus::CONFIRMED, {{QStringLiteral("start_time"), QTime(22, 0)}});
    gig(QStringLiteral("Bar"), QDate(2027, 3, 3), GigStatus::INQUIRY);
    CalendarView month(profile_id);
    month.show_month(2027, 3);
    for (const int width : {700, 2400}) {
        SCOPED_TRACE(width);
        month.resize(width, 700);
        month.show();
        QCoreApplication::processEvents();
        std::vector<GigEventButton*> bars;
        for (DayCell* cell : month.cells())
            for (GigEventButton* bar : cell->findChildren<GigEventButton*>())
                bars.push_back(bar);
        ASSERT_EQ(bars.size(), 2u);
        GigEventButton* bar = bars[0];
        QStyleOptionButton option;
        option.initFrom(bar);
        // The room is the width the style gives a push button's contents, the same width the
        // elision is computed against.
        const int room = bar->style()->subElementRect(QStyle::SE_PushButtonContents, &option, bar).width();
        const QString full = QStringLiteral("22:00 ") + wide;
        const QString elided = bar->fontMetrics().elidedText(full, Qt::ElideRight, room);
        EXPECT_EQ(elided.endsWith(QChar(0x2026)), width == 700) << elided.toStdString();
        EXPECT_EQ(bar->shown_text(), elided);
        EXPECT_EQ(bars[1]->shown_text(), QStringLiteral("Bar"));

        // The bar paints what a bar of the elided text paints, not the whole text clipped.
        QPushButton same(elided, bar->parentWidget());
        same.setObjectName(bar->objectName());
        same.setProperty("status", bar->property("status"));
        same.setGeometry(bar->geometry());
        same.show();
        EXPECT_EQ(bar->grab().toImage(), same.grab().toImage());
    }
}

TEST_F(GigsTest, TheOrganizerSuggestionsAndTheTickedStatusFilterFollowTheTheme)
{
    contact_controller::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Mia Club")}});
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ui::MainWindow window;
        auto* list = new GigListPanel(profile_id);
        testing_support::show_as_page(window, QStringLiteral("gigs"), list, dark, QSize(1280, 800));
        QCoreApplication::processEvents();

        // The ticked status chip stands clearly apart from the others, its label readable.
        ui::FilterButtonRow* filters = list->status_filters();
        const QImage ticked = filters->button(filters->current())->grab().toImage();
        const QImage other = filters->button(QStringLiteral("cancelled"))->grab().toImage();
        const QColor ticked_bg = dominant_colour(ticked), other_bg = dominant_colour(other);
        // A ratio of at least 3 between the backgrounds of the ticked chip and an unticked one is
        // required in both themes.
        EXPECT_GE(contrast(ticked_bg, other_bg), 3.0) << ticked_bg.name().toStdString() << " " << other_bg.name().toStdString();

        // The organizer's suggestions pop up in the theme's colours, not in the platform's white.
        GigDialog dialog(profile_id, std::nullopt, std::nullopt, std::nullopt, &window);
        ASSERT_TRUE(testing_support::show_active(dialog));
        QLineEdit* typed = dialog.organizer_box()->lineEdit();
        // Tab focus selects the line edit's text, so the typed "Mia" replaces it and the completer
        // opens.
        dialog.organizer_box()->setFocus(Qt::TabFocusReason); // as Tab enters it: the entry's text selected
        QTest::keyClicks(typed, QStringLiteral("Mia"));
        QAbstractItemView* popup = dialog.organizer_box()->completer()->popup();
        ASSERT_TRUE(popup->isVisible());
        const QColor popup_bg = dominant_colour(popup->grab().toImage());
        if (dark)
            EXPECT_LT(popup_bg.lightnessF(), 0.25) << popup_bg.name().toStdString();
        else
            EXPECT_GT(popup_bg.lightnessF(), 0.9) << popup_bg.name().toStdString();
        popup->hide();
    }
}

TEST_F(GigsTest, ALongPipelineColumnListsEveryCardInBoardOrderWithItsTotals)
{
    // Two pages and more of completed gigs, newest first created; two share a day.
    const int n = 2 * ui::PagedRows<GigCard>::PAGE_SIZE + 7;
    std::vector<qint64> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(gig(QStringLiteral("Done %1").arg(i), QDate(2025, 1, 1).addDays(i == n - 1 ? 2 : n - i),
                          GigStatus::COMPLETED, {{QStringLiteral("fee_gross"), 10.25}}));
    gig(QStringLiteral("Open"), QDate(2027, 1, 1), GigStatus::INQUIRY);
    PipelineBoard board(profile_id);
    board.resize(1200, 700);
    board.show();
    PipelineColumn* completed = board.column(GigStatus::COMPLETED)->column();
    ASSERT_EQ(completed->count(), n);
    // By date, equal dates by id: the last two created share the first day.
    std::vector<qint64> expected(ids.rbegin(), ids.rend());
    // Reversed creation order puts the later-created of the two first. Sorting equal dates by id
    // puts the earlier id first, hence the swap.
    std::swap(expected[0], expected[1]);
    EXPECT_EQ(completed->gig_ids(), expected);
    EXPECT_EQ(completed->card(n - 1).title, QStringLiteral("Done 0"));
    EXPECT_EQ(completed->card(n - 1).gig_id, ids[0]);
    EXPECT_EQ(board.column(GigStatus::COMPLETED)->count_badge()->text(), QString::number(n));
    // Each gig holds 10.25, so the label shows the total 10.25 × n.
    EXPECT_EQ(board.column(GigStatus::COMPLETED)->sum_label()->text(), formatting::fmt_money(10.25 * n, 0));
    EXPECT_EQ(board.column(GigStatus::INQUIRY)->column()->count(), 1);

    // The view holds the first page of cards and fetches the next ones as it scrolls to the end.
    EXPECT_EQ(completed->model()->rowCount(), ui::PagedRows<GigCard>::PAGE_SIZE);
    // Each scroll to the end fetches one more page. Ten turns are far more than the three pages
    // need.
    for (int turn = 0; turn < 10 && completed->model()->rowCount() < n; ++turn) {
        completed->scrollToBottom();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(completed->model()->rowCount(), n);
    completed->scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex last = completed->model()->index(n - 1, 0);
    EXPECT_TRUE(completed->viewport()->rect().intersects(completed->visualRect(last)));
    EXPECT_GT(completed->visualRect(last).top(), completed->visualRect(completed->model()->index(n - 2, 0)).top());
    EXPECT_EQ(last.data(GigCardModel::GigIdRole).toLongLong(), ids[0]);
    // A refresh drops back to the first page, while count still reports every card.
    board.refresh();
    EXPECT_EQ(completed->model()->rowCount(), ui::PagedRows<GigCard>::PAGE_SIZE);
    EXPECT_EQ(completed->count(), n);
}

TEST_F(GigsTest, OpeningAGigTheListFilterHidesShowsItsStoredState)
{
    const qint64 a = gig(QStringLiteral("Hidden"), QDate(2027, 3, 1), GigStatus::INQUIRY);
    gig(QStringLiteral("Listed"), QDate(2027, 3, 2), GigStatus::CANCELLED);
    GigsView view(profile_id);
    // The cancelled filter hides the inquiry gig from the list, so opening it cannot rely on a
    // list row.
    QTest::mouseClick(view.list()->status_filters()->button(QStringLiteral("cancelled")), Qt::LeftButton);
    ASSERT_EQ(view.list()->model()->row_of(a), -1);
    Q_EMIT view.pipeline()->gig_opened(a);
    ASSERT_TRUE(view.detail()->showing_content());
    EXPECT_EQ(view.detail()->title_label()->text(), QStringLiteral("Hidden"));
    // Changed elsewhere while shown, then opened again: the stored state shows.
    gc::update_gig(a,
                   {{QStringLiteral("title"), QStringLiteral("Renamed")}, {QStringLiteral("date"), QDate(2027, 3, 1)}});
    // Opening the same gig again reloads it from the database, so the title changed behind the
    // panel shows.
    Q_EMIT view.pipeline()->gig_opened(a);
    EXPECT_EQ(view.detail()->gig_id(), a);
    EXPECT_EQ(view.detail()->title_label()->text(), QStringLiteral("Renamed"));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

// A card whose title wraps onto a second line when the board gets narrower is as tall as its
// lines: its next-step line is not hidden under the next card, in either theme.
TEST_F(GigsTest, APipelineCardGrowsWithItsTitleWhenTheBoardNarrows)
{
    gig(QStringLiteral("Eisfestival Essen – Main Stage"), QDate(2027, 1, 10));
    gig(QStringLiteral("Clubnacht"), QDate(2027, 1, 11));
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ui::MainWindow window;
        auto* board = new PipelineBoard(profile_id);
        testing_support::show_as_page(window, QStringLiteral("gigs"), board, dark, QSize(1600, 800));
        QCoreApplication::processEvents();
        PipelineColumn* column = board->column(GigStatus::INQUIRY)->column();
        ASSERT_EQ(column->count(), 2);
        // The height of the first card while the title fits on one line.
        const int wide_title = column->visualRect(column->model()->index(0, 0)).height();
        window.resize(1150, 800); // the columns about 255 px wide
        // The window's layout reaches the columns through posted events, and a column lays its
        // cards out in a turn of its own: the cards are looked at once it has had every turn.
        const auto apart = [&] {
            return column->visualRect(column->model()->index(1, 0)).top() >=
                   column->visualRect(column->model()->index(0, 0)).bottom();
        };
        QElapsedTimer waited;
        waited.start();
        // Events are processed in 20 ms slices until the column is narrower than 280 px and the
        // cards are laid apart, for at most 20 s.
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while ((column->viewport()->width() >= 280 || !apart()) && waited.elapsed() < 20000);
        ASSERT_LT(column->viewport()->width(), 280);

        EXPECT_GT(column->visualRect(column->model()->index(0, 0)).height(), wide_title)
            << "the title takes two lines now";
        EXPECT_TRUE(apart()) << "the first card's last line lies under the second card";
    }
}

TEST_F(GigsTest, PipelineDeleteAsksByNameAndEmptiesTheDetailOfThatGig)
{
    const qint64 a = gig(QStringLiteral("Shown"), QDate::currentDate().addDays(3), GigStatus::INQUIRY);
    const qint64 b = gig(QStringLiteral("Other"), QDate::currentDate().addDays(4), GigStatus::INQUIRY);
    GigsView view(profile_id);
    view.open_gig(a);
    ASSERT_TRUE(view.detail()->showing_content());
    prompter.answers = {QMessageBox::Yes};
    // Deleting another gig keeps the detail panel's gig. The question names the gig by its title.
    Q_EMIT view.pipeline()->gig_delete_requested(b);
    EXPECT_TRUE(view.detail()->showing_content());
    EXPECT_EQ(prompter.calls_of(QStringLiteral("question")).back().text, _("gig_delete_named", {{"title", "Other"}}));
    prompter.answers = {QMessageBox::Yes};
    Q_EMIT view.pipeline()->gig_delete_requested(a);
    EXPECT_FALSE(view.detail()->showing_content());
    EXPECT_FALSE(gc::get_gig(a));
    // A deleted gig is still asked about, with the fallback name because its title cannot be read.
    Q_EMIT view.pipeline()->gig_delete_requested(a); // gone: still asked, by the fallback name
    EXPECT_EQ(prompter.calls_of(QStringLiteral("question")).back().text, _("gig_delete_named", {{"title", _("gig_this_gig")}}));
    view.tabs()->setCurrentIndex(GigsView::IDX_PIPELINE);
    EXPECT_EQ(view.pipeline()->column(GigStatus::INQUIRY)->column()->count(), 0);
}

// --- Exports ---------------------------------------------------------------------------------

TEST_F(GigsTest, AYearTypedAfterAClickReplacesTheYearShown)
{
    GigsView view(profile_id);
    view.resize(1280, 800);
    ASSERT_TRUE(testing_support::show_active(view));
    view.tabs()->setCurrentIndex(GigsView::IDX_EXPORT);
    // click_and_type clicks into the year and types. 2030 replaces the year shown and becomes the
    // proposed file name.
    testing_support::click_and_type(view.year_field(), QStringLiteral("2030"));
    // No save name is queued, so the save dialog ends as cancelled. The proposed name is still
    // recorded.
    QTest::mouseClick(view.ical_button(), Qt::LeftButton); // the save dialog is cancelled
    ASSERT_EQ(prompter.save_proposals.size(), 1U);
    EXPECT_EQ(prompter.save_proposals[0], QStringLiteral("Gigs_2030.ics"));

    view.tabs()->setCurrentIndex(GigsView::IDX_CAL);
    const auto boxes = view.tabs()->currentWidget()->findChildren<QSpinBox*>();
    ASSERT_EQ(boxes.size(), 1); // the year of the month shown
    QSpinBox* calendar_year = boxes.front();
    testing_support::click_and_type(calendar_year, QStringLiteral("2031"));
    EXPECT_EQ(calendar_year->value(), 2031);
}

TEST_F(GigsTest, ExportsOfAYearAreWrittenWhereChosenAndReadBack)
{
    gig(QStringLiteral("Frühlingsfest"), QDate(2026, 4, 18), GigStatus::CONFIRMED,
        {{QStringLiteral("start_time"), QTime(21, 0)}, {QStringLiteral("travel_km"), 42.0},
         {QStringLiteral("location_city"), QStringLiteral("Köln")}, {QStringLiteral("fee_gross"), 595.0}});
    gig(QStringLiteral("Other year"), QDate(2025, 4, 18), GigStatus::CONFIRMED, {{QStringLiteral("travel_km"), 10.0}});
    GigsView view(profile_id);
    view.year_field()->setValue(1990);
    // 2000 is the year field's lowest value, so 1990 is raised to it.
    EXPECT_EQ(view.year_field()->value(), 2000);
    view.year_field()->setValue(2026);
    const QString dir = QDir::homePath();
    // The third save name is empty, so the PDF export ends as cancelled and writes nothing.
    prompter.save_names = {dir + QStringLiteral("/out.ics"), dir + QStringLiteral("/log.csv"), std::nullopt};
    QTest::mouseClick(view.ical_button(), Qt::LeftButton);
    QTest::mouseClick(view.logbook_csv_button(), Qt::LeftButton);
    QTest::mouseClick(view.logbook_pdf_button(), Qt::LeftButton); // cancelled: nothing
    ASSERT_EQ(prompter.save_proposals.size(), 3U);
    EXPECT_EQ(prompter.save_proposals[0], QStringLiteral("Gigs_2026.ics"));
    EXPECT_EQ(prompter.save_proposals[1], QStringLiteral("Fahrtenbuch_2026.csv"));
    EXPECT_EQ(prompter.save_proposals[2], QStringLiteral("Fahrtenbuch_2026.pdf"));
    // Only the calendar file is opened. The CSV logbook is announced with its path instead.
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0], dir + QStringLiteral("/out.ics"));
    const auto infos = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(infos.size(), 1U);
    EXPECT_EQ(infos[0].text, _("gig_fahrtenbuch_saved", {{"path", dir + QStringLiteral("/log.csv")}}));

    // Python's icalendar reads the file back. Only the gig from 2026 is in it, not the one from
    // 2025.
    const auto ical = testing_support::run_python(QStringLiteral(
        "import sys, icalendar\n"
        "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
        "print('|'.join(str(e.get('summary')) for e in cal.walk('VEVENT')))\n"), {dir + QStringLiteral("/out.ics")});
    ASSERT_EQ(ical.exit_code, 0) << ical.err.toStdString();
    EXPECT_EQ(ical.out.trimmed(), QStringLiteral("Frühlingsfest"));
    // The CSV starts with a byte order mark and uses semicolons, so Python reads it as UTF-8 with
    // signature and ";" as delimiter.
    const auto csv = testing_support::run_python(QStringLiteral(
        "import sys, csv\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))\n"
        "print(len(rows)); print(any('Frühlingsfest' in ' '.join(r) for r in rows))\n"), {dir + QStringLiteral("/log.csv")});
    ASSERT_EQ(csv.exit_code, 0) << csv.err.toStdString();
    EXPECT_TRUE(csv.out.contains(QStringLiteral("True")));

    // A failing write shows its error and neither announces nor opens anything.
    prompter.save_names = {dir + QStringLiteral("/no/such/folder/out.ics"), dir + QStringLiteral("/no/such/folder/log.csv")};
    QTest::mouseClick(view.ical_button(), Qt::LeftButton);
    QTest::mouseClick(view.logbook_csv_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 2U);
    EXPECT_EQ(opened.size(), 1U);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("information")).size(), 1U);
}

// A long export is written off the window's thread: meanwhile the window's timers fire, it
// paints, and a progress dialog names the file until the file is written. What the user does
// meanwhile (Escape on the progress, a click on a tab, the window's close button) is dropped,
// not acted on later; what fails there still reaches the user. The work is held on its thread
// until the window has shown all of that.
TEST_F(GigsTest, ALongExportShowsItsProgressWhileTheWindowKeepsPainting)
{
    // The gigs are inserted directly through a session. Only their title, date and travel are set.
    database::db_session([this](database::Session& s) {
        for (int i = 0; i < 3; ++i) {
            Gig g;
            g.profile_id = profile_id;
            g.title = QStringLiteral("Gig %1").arg(i + 1);
            g.date = QDate(2026, 3, 1).addDays(i);
            g.travel_km = 25;
            s.insert(g);
        }
    });
    GigsView view(profile_id);
    view.resize(1280, 800);
    ASSERT_TRUE(testing_support::show_active(view));
    view.tabs()->setCurrentIndex(GigsView::IDX_EXPORT);
    view.year_field()->setValue(2026);

    // The hook blocks the export's work on this semaphore until the beat releases it, so the
    // window's behaviour during the work can be watched.
    std::binary_semaphore go_on(0);
    ui::set_work_hook_for_tests([&] { go_on.acquire(); });
    // While the work is held, a timer asks for repaints, notes the progress dialogs shown and,
    // once one shows, acts as a user would; a beat later it lets the work go on.
    int beats = 0;
    int paints = 0;
    bool repaint_asked = false;
    QStringList shown;
    bool acted = false;
    bool stayed_after_escape = false;
    QTimer beat;
    beat.setInterval(20);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        // A negative count marks the work as released, and later beats do nothing.
        if (beats < 0)
            return;
        ++beats;
        repaint_asked = true;
        view.update();
        QProgressDialog* visible = nullptr;
        for (QProgressDialog* progress : view.findChildren<QProgressDialog*>())
            if (progress->isVisible()) {
                visible = progress;
                if (!shown.contains(progress->labelText()))
                    shown << progress->labelText();
            }
        // After acting, or after 3000 beats of 20 ms (a minute), the beat notes whether the
        // progress dialog is still up and releases the work.
        if (acted || beats > 3000) { // a minute: far beyond the dialog's delay
            stayed_after_escape = visible != nullptr;
            beats = -beats;
            go_on.release();
            return;
        }
        // The beat acts only once a progress dialog is visible and the window has painted at least
        // once since a repaint was asked.
        if (!visible || paints == 0)
            return;
        QTest::keyClick(visible, Qt::Key_Escape);
        QTabBar* bar = view.tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(GigsView::IDX_LIST).center());
        // The window's close button or Alt+F4: the window system asks the window to close.
        QCloseEvent close;
        // Marked spontaneous, the close event looks like one from the window system, as the close
        // button or Alt+F4 sends.
        QSpontaneKeyEvent::setSpontaneous(&close);
        QApplication::sendEvent(view.windowHandle(), &close);
        acted = true;
    });
    PaintCounter counter(&view, paints, repaint_asked);
    beat.start();

    const QString file = QDir::homePath() + QStringLiteral("/Fahrtenbuch_2026.pdf");
    prompter.save_names = {file};
    // The click returns only after the export has finished, so all checks below see the finished
    // file.
    QTest::mouseClick(view.logbook_pdf_button(), Qt::LeftButton);
    beat.stop();
    // The hook is cleared, so the second export below runs without waiting on the semaphore.
    ui::set_work_hook_for_tests({});
    EXPECT_TRUE(acted) << "no progress dialog, or no paint, while the work was held";
    EXPECT_GT(paints, 0) << "the window did not repaint during the export";
    EXPECT_EQ(shown, QStringList{_("common_writing_file", {{"name", QStringLiteral("Fahrtenbuch_2026.pdf")}})});
    EXPECT_TRUE(stayed_after_escape) << "Escape closed the progress of work that goes on";
    EXPECT_EQ(view.tabs()->currentIndex(), GigsView::IDX_EXPORT) << "a click given during the work acted";
    EXPECT_TRUE(view.isVisible()) << "a close asked for during the work closed the window";
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
    ASSERT_EQ(opened, std::vector<QString>{file});
    EXPECT_GT(QFileInfo(file).size(), 0);
    for (const QProgressDialog* progress : view.findChildren<QProgressDialog*>())
        EXPECT_FALSE(progress->isVisible());

    // The folder cannot be made where a file stands: the error of the export's thread is shown.
    QFile blocker(QDir::homePath() + QStringLiteral("/a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A file stands where the export needs a folder, so the folder cannot be made. The error
    // raised on the export's thread reaches the critical box.
    prompter.save_names = {blocker.fileName() + QStringLiteral("/Fahrtenbuch_2026.pdf")};
    QTest::mouseClick(view.logbook_pdf_button(), Qt::LeftButton);
    const auto critical = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(critical.size(), 1U);
    EXPECT_TRUE(critical[0].text.contains(QStringLiteral("a-file"))) << critical[0].text.toStdString();
    EXPECT_EQ(opened.size(), 1U);
}

// --- Helpers -----------------------------------------------------------------------------------

TEST(GigHelpers, DistanceDragTextAndNames)
{
    // Great-circle distance in km, the same distance the location tile shows rounded as ≈ 504 km.
    EXPECT_NEAR(_haversine_km(52.52, 13.405, 48.1374, 11.5755), 504.29, 0.01);
    // Halves round to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
    EXPECT_EQ(ui::round_half_even(12.5), 12);
    EXPECT_EQ(ui::round_half_even(13.5), 14);
    // The cut counts code points, not UTF-16 units. 𝒜 takes two units yet counts as one, so two
    // code points are "𝒜b".
    EXPECT_EQ(ui::cut_code_points(QStringLiteral("𝒜bcdef"), 2), QStringLiteral("𝒜b"));
    EXPECT_EQ(equipment_template_json({}), QStringLiteral("[]"));
    EXPECT_EQ(category_label(QStringLiteral("Hochzeit")), _("cat_wedding"));
    EXPECT_EQ(canonical_category(_("cat_wedding")), QStringLiteral("Hochzeit"));
    EXPECT_EQ(canonical_category(QStringLiteral("Stadtfest")), QStringLiteral("Stadtfest"));
    QMimeData data;
    data.setText(QStringLiteral("tarvello-gig: 42 "));
    // Spaces around the id are trimmed. A negative id is refused, and another prefix does not
    // count as a gig at all.
    EXPECT_EQ(dropped_gig_id(&data), 42);
    data.setText(QStringLiteral("tarvello-gig:-5"));
    EXPECT_FALSE(dropped_gig_id(&data));
    data.setText(QStringLiteral("other:5"));
    EXPECT_FALSE(carries_gig(&data));
    // This test has no fixture, so config is initialised here before the PDF folder is read.
    config::init();
    EXPECT_EQ(QFileInfo(rider_pdf_path(QStringLiteral("AC/DC Night"), 3)).fileName(), QStringLiteral("TechRider_AC-DC Night.pdf"));
    EXPECT_EQ(QFileInfo(rider_pdf_path(QStringLiteral("AC/DC Night"), 3)).absolutePath(), QFileInfo(config::PDF_DIR()).absoluteFilePath());
    // A line break or any other control character of the title never reaches the file name.
    EXPECT_EQ(QFileInfo(rider_pdf_path(QStringLiteral("Club\nNacht\r\t\x1b"), 3)).fileName(),
              QStringLiteral("TechRider_Club-Nacht---.pdf"));
    EXPECT_EQ(QFileInfo(rider_pdf_path(QStringLiteral("a\\b"), 3)).fileName(), QStringLiteral("TechRider_a-b.pdf"));
    // Gigs titled with dots alone keep a rider each, and the gig titled with that number its own.
    EXPECT_EQ(QFileInfo(rider_pdf_path(QStringLiteral("..."), 3)).fileName(), QStringLiteral("TechRider-3.pdf"));
    EXPECT_EQ(QFileInfo(rider_pdf_path(QStringLiteral(" . "), 4)).fileName(), QStringLiteral("TechRider-4.pdf"));
    EXPECT_EQ(QFileInfo(rider_pdf_path(QStringLiteral("3"), 5)).fileName(), QStringLiteral("TechRider_3.pdf"));
}

} // namespace
