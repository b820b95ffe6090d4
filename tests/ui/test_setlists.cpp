// The setlists section on the real widgets: the track dialog and the track database tab, the
// setlist list, the editor with its picker, reordering, removal, notes, rename and PDF, with the
// scripted prompter and a real database in the test's own HOME.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/setlist_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "support/fixtures.h"
#include "support/python.h"
#include "support/user_input.h"
#include "support/work_time.h"
#include "ui/prompter.h"
#include "ui/setlists/setlist_view.h"
#include "ui/setlists/track_dialog.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/search_choice.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using i18n::_;
using models::Track;
namespace sc = setlist_controller;
using namespace ui::setlists;

namespace {

/// A list of UTF-8 texts.
QStringList L(std::initializer_list<const char*> items)
{
    // Each item is read as UTF-8 and appended in order, so expected rows keep the dash, umlauts
    // and emoji written in the literals; an empty list gives an empty QStringList.
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

/// Reaches the protected viewportEvent of a scroll area (through a member pointer of the base).
struct ViewportAccess : QAbstractScrollArea {
    using QAbstractScrollArea::viewportEvent;
};

// Fixture for every case below: each starts from emptied tables and the default profile, and the
// prompter and opener members are filled before, or read after, the clicks that open dialogs,
// prompts or files.
class SetlistsTest : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the two steps after it, emptying the tables and
        // reading the default profile, both go to the database.
        DatabaseTest::SetUp();
        // Run directly, the cases of this executable share one HOME: each starts from empty tables.
        testing_support::empty_tables();
        // The default profile owns everything the helpers create unless a call passes another one.
        profile_id = contact_controller::get_default_profile_id();
    }

    qint64 track(const QString& title, QVariantMap more = {}, std::optional<qint64> profile = std::nullopt)
    {
        // Set after the caller's extra fields, so a "title" key in more is always overwritten by
        // the title argument.
        more[QStringLiteral("title")] = title;
        // value_or falls back to the fixture's profile when no profile is given; only the new
        // row's id is returned to the caller.
        return sc::create_track(profile.value_or(profile_id), more).id;
    }

    /// Rows of the editor's entry list as shown.
    static QStringList entry_texts(SetlistEditor& editor)
    {
        // The row texts are taken from the entry model as it holds them, numbering and padding
        // included, not from the database.
        QStringList out;
        for (const EntryRow& row : editor.entry_model()->rows())
            out << row.text;
        return out;
    }

    // Reads the stored entries back from the database, so tests check what was written rather than
    // what the widget shows.
    static std::vector<qint64> stored_order(qint64 setlist_id)
    {
        std::vector<qint64> ids;
        const auto setlist = sc::get_setlist(setlist_id);
        // A track listed twice in the setlist appears twice here, in the stored order.
        for (const auto& entry : setlist->tracks.get())
            ids.push_back(entry.track_id);
        return ids;
    }

    /// A synthetic drop on the entry list's viewport, as a drag inside the list brings it.
    static void drop(EntryListView* list, const QByteArray& payload, const QPoint& pos)
    {
        // The payload goes under the entry list's own MIME type; the tests write it as "<setlist
        // id>:<row>".
        QMimeData data;
        data.setData(ENTRY_MIME_TYPE, payload);
        // The pointer to member is taken through ViewportAccess, which makes the protected
        // viewportEvent nameable here; the call is still virtual, so the entry list's own handling
        // of each event runs.
        auto deliver = [&](QEvent* e) { (list->*&ViewportAccess::viewportEvent)(e); };
        // Enter, move and drop are delivered in the order a real drag brings them, so handling
        // that depends on an accepted enter or move also runs; no real drag loop is started.
        QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(&enter);
        QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(&move);
        QDropEvent event(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(&event);
        QCoreApplication::processEvents(); // the move is stored once the drop has ended
    }

    /// A shown editor holding a new setlist with the given tracks.
    std::unique_ptr<SetlistEditor> editor_with(const std::vector<qint64>& tracks, const QString& name = QStringLiteral("Friday"))
    {
        // The tracks are stored before the editor exists, so the editor shows the stored order it
        // reads back.
        const auto setlist = sc::create_setlist(profile_id, name);
        sc::set_tracks(setlist.id, tracks);
        // The caller owns the returned editor; each call also creates a new setlist in the
        // database.
        auto editor = std::make_unique<SetlistEditor>(profile_id);
        // Sized and shown so that visualRect gives real row geometry for the clicks and drops the
        // tests aim at rows.
        editor->resize(720, 600);
        editor->show();
        // Loads the setlist freshly read after set_tracks, not the value create_setlist returned.
        editor->load(*sc::get_setlist(setlist.id));
        return editor;
    }

    qint64 gig(const QString& title, const QDate& date, const QString& city = {}, const QString& venue = {})
    {
        // The title and date are always set; city and venue are added only when given, so a gig
        // without them stores none.
        QVariantMap data{{QStringLiteral("title"), title}, {QStringLiteral("date"), date}};
        if (!city.isEmpty())
            data.insert(QStringLiteral("location_city"), city);
        if (!venue.isEmpty())
            data.insert(QStringLiteral("location_name"), venue);
        // Only the new gig's id is returned.
        return gig_controller::create_gig(profile_id, data).gig.id;
    }

    /// The gig linked to the setlist of this name; 0 when it has none, -1 when there is no such
    /// setlist.
    qint64 linked_gig(const QString& setlist_name) const
    {
        // The first setlist of the profile with that name decides; a setlist without a gig gives
        // 0, which keeps it apart from -1 for a missing name.
        for (const auto& setlist : sc::get_all_setlists(profile_id))
            if (setlist.name == setlist_name)
                return setlist.gig_id.value_or(0);
        return -1;
    }

    // Texts of the choice entries in their order, the "no gig" entry included.
    static QStringList texts_of(const ui::ChoiceEntries& result)
    {
        QStringList out;
        for (const ui::ChoiceEntry& entry : result.entries)
            out << entry.text;
        return out;
    }

    // Scripted answers: tests push texts, answers, dialog drivers and search answers before the
    // click that asks, and read the recorded calls and search results after it.
    ui::ScriptedPrompter prompter;
    // Collects the paths the widgets hand over for opening; the PDF tests read them back.
    ui::RecordingFileOpener opener;
    // Set in SetUp, before any case runs.
    qint64 profile_id = 0;
};

// --- Track dialog and database tab -------------------------------------------------------------

TEST_F(SetlistsTest, TrackDialogNewStoresOfferedValuesAndZeroesAsNone)
{
    // The tab is never shown here; a click on its new button runs the dialog through the first
    // function queued in the prompter's dialogs.
    TrackDatabaseTab tab(profile_id);
    // A blank title keeps the dialog open with the focus on the title.
    prompter.dialogs.push_back([](QDialog& d) {
        // A reference dynamic_cast throws std::bad_cast if the prompter hands over another dialog
        // type, so a wrong dialog fails the test at once.
        auto& dialog = dynamic_cast<TrackDialog&>(d);
        EXPECT_EQ(dialog.windowTitle(), _("trkdlg_title_new"));
        // 25 entries in the key box; index 24 is the last, so the list ends with Bm.
        EXPECT_EQ(dialog.key_box()->count(), 25);
        EXPECT_EQ(dialog.key_box()->itemText(4), QStringLiteral("D#/Eb"));
        EXPECT_EQ(dialog.key_box()->itemText(24), QStringLiteral("Bm"));
        // An empty year shows the dash text instead of a number.
        EXPECT_EQ(dialog.year_box()->text(), _("common_dash"));
        // The dialog is made the active window so that the focus it sets can be seen through
        // hasFocus.
        QApplication::setActiveWindow(&dialog);
        // Only blanks count as a blank title; the focus is put elsewhere so that the dialog moving
        // it back to the title can be checked.
        dialog.title_field()->setText(QStringLiteral("   "));
        dialog.artist_field()->setFocus();
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        // QDialog::result() is 0 (Rejected) while the dialog has not been accepted.
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_TRUE(dialog.title_field()->hasFocus());
        EXPECT_TRUE(dialog.get_result().isEmpty());
        // The blanks around the title and the genre must not reach the database.
        dialog.title_field()->setText(QStringLiteral("  Strobe  "));
        dialog.bpm_box()->setValue(124.5);
        dialog.key_box()->setCurrentIndex(dialog.key_box()->findText(QStringLiteral("F#m")));
        dialog.year_box()->setValue(2009);
        // 3 minutes and 5 seconds are stored as 3 * 60 + 5 = 185 seconds.
        dialog.minutes_box()->setValue(3);
        dialog.seconds_box()->setValue(5);
        dialog.genre_field()->setText(QStringLiteral(" Progressive "));
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        // The result after the second save is returned as the dialog's outcome.
        return dialog.result();
    });
    // Consumes the first queued driver; the second one is pushed afterwards for the next click.
    QTest::mouseClick(tab.new_button(), Qt::LeftButton);
    // Everything at its empty value: no BPM, key, year or duration is stored.
    prompter.dialogs.push_back([](QDialog& d) {
        auto& dialog = dynamic_cast<TrackDialog&>(d);
        // Only the title is set; every other box stays at its empty value.
        dialog.title_field()->setText(QStringLiteral("Bare"));
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        return dialog.result();
    });
    QTest::mouseClick(tab.new_button(), Qt::LeftButton);

    // The order of the two stored tracks is not assumed: each is picked by its title.
    const auto tracks = sc::get_all_tracks(profile_id);
    ASSERT_EQ(tracks.size(), 2u);
    const Track& bare = tracks[0].title == QStringLiteral("Bare") ? tracks[0] : tracks[1];
    const Track& strobe = tracks[0].title == QStringLiteral("Bare") ? tracks[1] : tracks[0];
    EXPECT_EQ(strobe.title, QStringLiteral("Strobe"));
    EXPECT_EQ(strobe.genre, QStringLiteral("Progressive"));
    EXPECT_EQ(strobe.bpm, 124.5);
    EXPECT_EQ(strobe.key, QStringLiteral("F#m"));
    EXPECT_EQ(strobe.year, 2009);
    // The minutes and seconds of the dialog, 3:05, come back as 185 seconds.
    EXPECT_EQ(strobe.duration_sec, 185);
    // Each optional field of the bare track is unset, not stored as zero or as an empty text.
    EXPECT_FALSE(bare.bpm || bare.key || bare.year || bare.duration_sec || bare.artist || bare.notes);

    // The table: BPM to one decimal, dashes for what is not set, the count below.
    ASSERT_EQ(tab.model()->rowCount(), 2);
    // The count label uses the same translated text with the number of rows.
    EXPECT_EQ(tab.count_label()->text(), _("setl_stat_tracks", {{"count", 2}}));
    // Row order is not assumed either: each row's seven cells are checked against the track its
    // first cell names.
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int c = 0; c < 7; ++c)
            cells << tab.model()->index(row, c).data().toString();
        if (cells[0] == QStringLiteral("Strobe"))
            EXPECT_EQ(cells, (L({"Strobe", "–", "Progressive", "124.5", "F#m", "2009", "3:05"})));
        else
            EXPECT_EQ(cells, (L({"Bare", "–", "–", "–", "–", "–", "–"})));
    }
}

TEST_F(SetlistsTest, TrackEditClearsEmptiedFieldsAndDeleteAsksFirst)
{
    // The key is outside the dialog's list, the label is not part of the dialog, and 3900 seconds
    // exceed an hour.
    const qint64 id = track(QStringLiteral("Long One"), {{QStringLiteral("artist"), QStringLiteral("DJ Old")},
                                                          {QStringLiteral("genre"), QStringLiteral("Techno")},
                                                          {QStringLiteral("key"), QStringLiteral("Xm")},
                                                          {QStringLiteral("duration_sec"), 3900},
                                                          {QStringLiteral("label"), QStringLiteral("Kompakt")},
                                                          {QStringLiteral("notes"), QStringLiteral("peak")}});
    TrackDatabaseTab tab(profile_id);
    // At an hour or more the duration shows hours: 3900 s gives 1:05:00 in the last column.
    EXPECT_EQ(tab.model()->index(0, 6).data().toString(), QStringLiteral("1:05:00"));
    // Edit without a current row does nothing.
    QTest::mouseClick(tab.edit_button(), Qt::LeftButton);
    // Without a current row the edit button must not open any dialog.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("exec_dialog")).empty());

    // The only row is made current, as a click on it would.
    tab.table()->selectionModel()->setCurrentIndex(tab.model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    prompter.dialogs.push_back([](QDialog& d) {
        auto& dialog = dynamic_cast<TrackDialog&>(d);
        EXPECT_EQ(dialog.windowTitle(), _("trkdlg_title_edit"));
        EXPECT_EQ(dialog.artist_field()->text(), QStringLiteral("DJ Old"));
        // A key outside the list is offered as an entry of its own and stays chosen.
        EXPECT_EQ(dialog.key_box()->currentText(), QStringLiteral("Xm"));
        // 3900 / 60 gives 65 minutes and no seconds: the minutes box holds more than 59.
        EXPECT_EQ(dialog.minutes_box()->value(), 65);
        EXPECT_EQ(dialog.seconds_box()->value(), 0);
        // An emptied artist and notes of blanks only must be stored as no value, not as texts.
        dialog.artist_field()->clear();
        dialog.notes_box()->setPlainText(QStringLiteral("   "));
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        return dialog.result();
    });
    QTest::mouseClick(tab.edit_button(), Qt::LeftButton);
    // Read back from the database, not from the table.
    auto stored = sc::get_track(id);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->artist.has_value());
    EXPECT_FALSE(stored->notes.has_value());
    // The unlisted key, kept as its own entry in the box, is written back unchanged.
    EXPECT_EQ(stored->key, QStringLiteral("Xm")); // an edit of other fields keeps it
    EXPECT_EQ(stored->genre, QStringLiteral("Techno"));
    EXPECT_EQ(stored->label, QStringLiteral("Kompakt")); // not part of the dialog, never touched
    EXPECT_EQ(stored->duration_sec, 3900);

    // A track in a setlist: deleting it keeps the entry. No keeps the track.
    const auto setlist = sc::create_setlist(profile_id, QStringLiteral("Keeps"));
    // The track goes into a setlist before it is deleted, so the entry's fate can be checked.
    sc::add_track_to_setlist(setlist.id, id);
    // The only row is made current again before each delete.
    tab.table()->selectionModel()->setCurrentIndex(tab.model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The first question is answered No: the track must stay.
    prompter.answers.push_back(QMessageBox::No);
    QTest::mouseClick(tab.delete_button(), Qt::LeftButton);
    ASSERT_EQ(prompter.calls_of(QStringLiteral("question")).size(), 1u);
    // The question names the track's title.
    EXPECT_EQ(prompter.calls_of(QStringLiteral("question"))[0].text, _("setl_track_delete_msg", {{"title", "Long One"}}));
    EXPECT_TRUE(sc::get_track(id));
    // The second question is answered Yes.
    prompter.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(tab.delete_button(), Qt::LeftButton);
    EXPECT_FALSE(sc::get_track(id));
    // The table and its count follow the delete: no rows, count 0.
    EXPECT_EQ(tab.model()->rowCount(), 0);
    EXPECT_EQ(tab.count_label()->text(), _("setl_stat_tracks", {{"count", 0}}));
    // The setlist entry survives the track and still holds the deleted track's id.
    EXPECT_EQ(stored_order(setlist.id), std::vector<qint64>{id});
}

TEST_F(SetlistsTest, SearchNarrowsTheTableAlsoToSharedTracks)
{
    // The genres differ in case, and only two of the three contain "house".
    track(QStringLiteral("Alpha"), {{QStringLiteral("genre"), QStringLiteral("Deep House")}});
    track(QStringLiteral("Beta"), {{QStringLiteral("genre"), QStringLiteral("Techno")}});
    const qint64 shared = track(QStringLiteral("Gamma"), {{QStringLiteral("genre"), QStringLiteral("house")}});
    // A track with no profile is shared; it must still be listed in the profile's table.
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("UPDATE tracks SET profile_id = NULL WHERE id = ?"), {shared});
    });
    TrackDatabaseTab tab(profile_id);
    // The shared track counts: three rows, not two.
    EXPECT_EQ(tab.model()->rowCount(), 3);
    // Typing in upper case matches "Deep House" and "house" alike, so the search ignores case and
    // matches inside the text.
    QTest::keyClicks(tab.search_field(), QStringLiteral("HOUSE"));
    ASSERT_EQ(tab.model()->rowCount(), 2);
    // The two matches are sorted before comparing, since the table's order of them is not what is
    // checked.
    QStringList titles{tab.model()->track_at(0).title, tab.model()->track_at(1).title};
    titles.sort();
    EXPECT_EQ(titles, (L({"Alpha", "Gamma"})));
    EXPECT_EQ(tab.count_label()->text(), _("setl_stat_tracks", {{"count", 2}}));
    tab.search_field()->clear();
    // Emptying the search brings back all three rows.
    EXPECT_EQ(tab.model()->rowCount(), 3);
}

TEST_F(SetlistsTest, ALongTrackTableShowsEveryRowInArtistOrderFromItsPages)
{
    // More tracks than two pages, created in the reverse of the artist order; two tie on artist
    // and title and keep the order they were stored in.
    const int n = 2 * ui::PagedRows<models::Track>::PAGE_SIZE + 9;
    // Track i gets artist number n - i, except i = 1, which gets "Same" and artist 000; every
    // third track (i divisible by 3) is "Deep House".
    std::vector<qint64> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(track(i == 1 ? QStringLiteral("Same") : QStringLiteral("Song %1").arg(i),
                            {{QStringLiteral("artist"), QStringLiteral("Artist %1").arg(i == 1 ? 0 : n - i, 3, 10, QLatin1Char('0'))},
                             {QStringLiteral("genre"), i % 3 ? QStringLiteral("Techno") : QStringLiteral("Deep House")}}));
    // A second track ties with track 1 on artist and title and is stored after it.
    const qint64 twin = track(QStringLiteral("Same"), {{QStringLiteral("artist"), QStringLiteral("Artist 000")}});
    TrackDatabaseTab tab(profile_id);
    tab.resize(900, 500);
    tab.show();
    // All n tracks plus the twin are counted.
    ASSERT_EQ(tab.model()->rowCount(), n + 1);
    // The two tied rows keep their stored order: track 1 first, then the twin.
    EXPECT_EQ(tab.model()->track_id_at(0), ids[1]);
    EXPECT_EQ(tab.model()->track_id_at(1), twin);
    // Row r for 2 <= r < n has artist number r - 1, that is track n + 1 - r (row 2 is ids[n - 1]);
    // the last row, n, has artist number n and is track 0.
    for (int row = 2; row <= n; ++row)
        ASSERT_EQ(tab.model()->track_at(row).id, ids[std::size_t(row == n ? 0 : n + 1 - row)]) << row;

    // The scroll and the event processing let the view lay out and read rows down to the end.
    tab.table()->scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex last = tab.model()->index(n, 0);
    // The last row is inside the viewport after the scroll.
    EXPECT_TRUE(tab.table()->viewport()->rect().intersects(tab.table()->visualRect(last)));
    EXPECT_EQ(last.data().toString(), QStringLiteral("Song 0"));
    // TrackIdRole gives the row's track id as a number.
    EXPECT_EQ(last.data(TrackTableModel::TrackIdRole).toLongLong(), ids[0]);

    // "house" matches only the Deep House genres.
    QTest::keyClicks(tab.search_field(), QStringLiteral("house"));
    // Tracks 0, 3, 6, ... below n are Deep House: ceil(n / 3) = (n + 2) / 3 of them; the twin has
    // no genre.
    ASSERT_EQ(tab.model()->rowCount(), (n + 2) / 3);
    // Track 0 has the highest artist number, so it stays last among the matches.
    EXPECT_EQ(tab.model()->track_at(tab.model()->rowCount() - 1).id, ids[0]);
    EXPECT_EQ(tab.count_label()->text(), _("setl_stat_tracks", {{"count", (n + 2) / 3}}));
}

// A key typed while the table has the focus goes on in the search field, which reads the
// matching tracks in one query: the item view's own keyboard search would read and format every
// row of the table to compare its text, for each key.
TEST_F(SetlistsTest, AKeyTypedInTheTrackTableSearchesThroughTheSearchField)
{
    // The rows are written with plain SQL in one session; the controller is not used for them.
    const int n = 20000;
    database::db_session([&](database::Session& s) {
        for (int i = 0; i < n; ++i)
            s.exec(QStringLiteral(
                       "INSERT INTO tracks (profile_id, title, artist, genre, duration_sec, created_at, updated_at)"
                       " VALUES (?, ?, ?, ?, ?, '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000')"),
                   {profile_id, QStringLiteral("Song %1").arg(i, 5, 10, QLatin1Char('0')),
                    QStringLiteral("Artist %1").arg(i % 500), i % 4 ? QStringLiteral("Techno") : QStringLiteral("Jazz"),
                    180 + i % 300});
    });
    TrackDatabaseTab tab(profile_id);
    tab.resize(900, 500);
    tab.show();
    ASSERT_EQ(tab.model()->rowCount(), n);
    QTableView* table = tab.table();
    // The current cell in the duration column: the item view would search that column's texts.
    const int duration = int(tab.model()->columns().size()) - 1;
    // A click on a cell in the duration column makes it current, so the view's own keyboard search
    // would look at duration texts.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(tab.model()->index(3, duration)).center());
    // Row 3 is current after the click.
    ASSERT_EQ(table->currentIndex().row(), 3);

    const testing_support::WorkTimer work; // of the GUI thread, which a busy machine does not change
    QTest::keyClick(table, Qt::Key_J); // no duration text starts with it: a search of every row
    QCoreApplication::processEvents();
    const auto elapsed = qint64(work.elapsed_ms());
    // The key arrives in the search field as the text typed, lower case.
    EXPECT_EQ(tab.search_field()->text(), QStringLiteral("j"));
    // The focus has moved from the table to the search field.
    EXPECT_EQ(tab.window()->focusWidget(), tab.search_field());
    // Only the Jazz genres contain a j: no title ("Song"), no artist ("Artist") and not "Techno".
    EXPECT_EQ(tab.model()->rowCount(), n / 4);
    EXPECT_EQ(tab.count_label()->text(), _("setl_stat_tracks", {{"count", n / 4}}));
    // One query and one page of rows, measured in the sanitizer build on a shared machine; the
    // keyboard search over every row took seconds there.
    EXPECT_LT(elapsed, 1000) << elapsed << " ms";
    // The time is printed for the log whether or not the limit holds.
    std::printf("a key typed in the table of %d tracks: %lld ms\n", n, static_cast<long long>(elapsed));

    // The next keys go to the field; what is typed there stays as it is, the key is added at its end.
    QTest::keyClicks(tab.search_field(), QStringLiteral("azz"));
    // "jazz" keeps the same 5000 rows.
    EXPECT_EQ(tab.model()->rowCount(), n / 4);
    tab.search_field()->setText(QStringLiteral("Song 0001"));
    // The cursor is put at the start to show that a key forwarded from the table is added at the
    // end, not where the cursor is.
    tab.search_field()->setCursorPosition(0);
    QTest::keyClick(table, Qt::Key_7);
    // "Song 0001" with the 7 added gives "Song 00017", which among five-digit titles only track 17
    // contains.
    EXPECT_EQ(tab.search_field()->text(), QStringLiteral("Song 00017"));
    EXPECT_EQ(tab.model()->rowCount(), 1);
    // Keys that are not text keep their meaning in the table.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(tab.search_field()->text(), QStringLiteral("Song 00017"));
}

// While the window has nothing else to do, the track table reads what its searches of one and two
// characters look in, after it showed and after each of its writes, until all is read; then it
// stops. Its searches list the same tracks before and after.
TEST_F(SetlistsTest, TheTrackTablePreparesItsShortSearchesWhileTheWindowIsIdle)
{
    // 9000 rows; every third title (i divisible by 3) starts with "Haus", 3000 = n / 3 in all.
    const int n = 9000; // more than one step reads
    database::db_session([&](database::Session& s) {
        for (int i = 0; i < n; ++i)
            s.exec(QStringLiteral("INSERT INTO tracks (profile_id, title, artist, created_at, updated_at)"
                                  " VALUES (?, ?, 'Peter Fox', '2026-01-01', '2026-01-01')"),
                   {profile_id, i % 3 ? QStringLiteral("Song %1").arg(i) : QStringLiteral("Haus %1").arg(i)});
    });
    TrackDatabaseTab tab(profile_id);
    tab.resize(900, 500);
    tab.show();
    // Typed before the preparation can have read everything: the search must list the same rows
    // anyway.
    tab.search_field()->setFocus();
    QTest::keyClick(tab.search_field(), Qt::Key_H);
    EXPECT_EQ(tab.model()->rowCount(), n / 3) << "before the texts are read";
    tab.search_field()->clear();

    // The preparation steps run on a QTimer found by its object name; it is active while steps
    // remain.
    auto* steps = tab.findChild<QTimer*>(QStringLiteral("TrackSearchPreparation"));
    ASSERT_TRUE(steps);
    // Waits up to 60 seconds for the steps to end.
    QTRY_VERIFY_WITH_TIMEOUT(!steps->isActive(), 60000);
    EXPECT_FALSE(steps->isActive()) << "the steps end";
    // prepare_track_search returns true here, which the message ties to everything being read and
    // held.
    EXPECT_TRUE(sc::prepare_track_search(profile_id)) << "all read, and held";
    // "ha" matches the 3000 Haus titles.
    QTest::keyClicks(tab.search_field(), QStringLiteral("ha"));
    EXPECT_EQ(tab.model()->rowCount(), n / 3);

    // The rows share one artist, so titles order them and "Haus 0" comes before any "Song": it is
    // renamed "Hütte", which still contains an h.
    sc::update_track(tab.model()->track_at(0).id, {{QStringLiteral("title"), QStringLiteral("Hütte")}});
    // The refresh starts the steps again for the changed track.
    tab.refresh(); // as after the table's own writes
    EXPECT_TRUE(steps->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!steps->isActive(), 60000);
    EXPECT_FALSE(steps->isActive());
    EXPECT_TRUE(sc::prepare_track_search(profile_id)) << "read anew after the change";
    tab.search_field()->clear();
    QTest::keyClicks(tab.search_field(), QStringLiteral("h"));
    // "h" still gives 3000 rows: one Haus fewer, Hütte one more.
    EXPECT_EQ(tab.model()->rowCount(), n / 3);
    // The text is given with the key event, so the field receives the ü itself.
    QTest::sendKeyEvent(QTest::Click, tab.search_field(), Qt::Key_Udiaeresis, QStringLiteral("ü"), Qt::NoModifier);
    EXPECT_EQ(tab.search_field()->text(), QStringLiteral("hü"));
    // "hü" matches only the renamed track.
    EXPECT_EQ(tab.model()->rowCount(), 1);
}

// --- Setlist list ------------------------------------------------------------------------------

// Rows are sized by their texts, measured once: a row that gains its gig line or a longer name at
// a refresh grows with it, and rows of equal texts stay equal.
TEST_F(SetlistsTest, SetlistRowsAreSizedByTheirTextsAcrossRefreshes)
{
    // The gig is linked to one of the setlists later.
    const qint64 gig = gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Gala")},
                                                               {QStringLiteral("date"), QDate(2027, 5, 1)}}).gig.id;
    // Two setlists of the same name give rows of equal texts, hence of equal size.
    const auto first = sc::create_setlist(profile_id, QStringLiteral("Set"));
    sc::create_setlist(profile_id, QStringLiteral("Set"));
    SetlistView view(profile_id);
    view.resize(1280, 800);
    view.show();
    // Waiting for the exposed window makes visualRect reflect a real layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QListView* list = view.list_panel()->view();
    // row_size is the size the view gives the row; hint is the size the view asks for it.
    const auto row_size = [&](int row) { return list->visualRect(view.list_panel()->model()->index(row)).size(); };
    const auto hint = [&](int row) { return list->sizeHintForIndex(view.list_panel()->model()->index(row)); };
    // Sizes of an unlinked row with the short name, the baseline for both rows.
    const QSize plain = row_size(0), plain_hint = hint(0);
    EXPECT_EQ(row_size(1), plain);

    // The rename and the gig link come in one update, so the row gains a longer name and a gig
    // line at the same refresh.
    sc::update_setlist(first.id, QStringLiteral("Set with a much longer name than before"), gig);
    view.list_panel()->refresh();
    // The order of the two rows after the refresh is not assumed: the changed one is found by its
    // id.
    const int changed = view.list_panel()->setlist_ids().front() == first.id ? 0 : 1;
    // The gig line makes the row taller, the longer name its hint wider.
    EXPECT_GT(row_size(changed).height(), plain.height());
    EXPECT_GT(hint(changed).width(), plain_hint.width());
    // The untouched row keeps exactly its former size and hint.
    EXPECT_EQ(row_size(1 - changed), plain);
    EXPECT_EQ(hint(1 - changed), plain_hint);
}

TEST_F(SetlistsTest, NewSetlistLinksTheChosenGigAmongIdenticalTexts)
{
    const QDate day(2027, 8, 14);
    // Same title and date; only the second has a city, which the choice texts do not show, so both
    // entries read the same.
    const qint64 first = gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Hochzeit")},
                                                                 {QStringLiteral("date"), day}}).gig.id;
    const qint64 second = gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Hochzeit")},
                                                                  {QStringLiteral("date"), day},
                                                                  {QStringLiteral("location_city"), QStringLiteral("Köln")}}).gig.id;
    ASSERT_NE(first, second);
    SetlistView view(profile_id);
    // Counts how often the list panel hands a setlist to the editor.
    QSignalSpy selected(view.list_panel(), &SetlistListPanel::setlist_selected);

    // A blank name ends the flow without a question.
    prompter.texts.push_back(QStringLiteral("   "));
    // A name of blanks only ends the flow before the gig question is asked.
    QTest::mouseClick(view.list_panel()->new_button(), Qt::LeftButton);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("get_searched_item")).empty());

    // The second of two identical entries links the second gig.
    prompter.texts.push_back(QStringLiteral("  Wedding Set  "));
    // No text typed, row 2 chosen: with "no gig" at row 0, row 2 is the second of the two
    // identical entries, the gig with the city.
    prompter.searched_items.push_back(ui::ScriptedPrompter::SearchAnswer{QString(), 2});
    QTest::mouseClick(view.list_panel()->new_button(), Qt::LeftButton);
    ASSERT_EQ(prompter.searched_results.size(), 1u);
    // The choice offers "no gig" first, then both gigs under identical texts.
    EXPECT_EQ(texts_of(prompter.searched_results[0]),
              (QStringList{_("setl_no_gig")} + L({"Hochzeit  (14.08.2027)", "Hochzeit  (14.08.2027)"})));
    auto setlists = sc::get_all_setlists(profile_id);
    ASSERT_EQ(setlists.size(), 1u);
    // The blanks around the typed name are not stored.
    EXPECT_EQ(setlists[0].name, QStringLiteral("Wedding Set"));
    // The link goes by the chosen row, not by its text: the second gig.
    EXPECT_EQ(setlists[0].gig_id, second);
    // Creating the setlist selects it once and loads it into the editor.
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(view.editor()->setlist_id(), setlists[0].id);
    // The editor's gig line joins title, date and city with middle dots; the city shows here
    // although the choice text left it out.
    EXPECT_EQ(view.editor()->gig_label()->text(), QStringLiteral("Hochzeit  ·  14.08.2027  ·  Köln"));
    // The list item adds a line with the gig's date below the name.
    EXPECT_EQ(view.list_panel()->model()->index(0).data().toString(),
              _("setl_list_item", {{"name", "Wedding Set"}, {"count", 0}, {"gig", "\n  📅 14.08.2027"}}));

    // Cancelling the gig question still creates the setlist, without a gig; it comes first.
    prompter.texts.push_back(QStringLiteral("Loose"));
    // No search answer is queued, so the gig question is treated as cancelled; the setlist is
    // still created.
    QTest::mouseClick(view.list_panel()->new_button(), Qt::LeftButton);
    setlists = sc::get_all_setlists(profile_id);
    ASSERT_EQ(setlists.size(), 2u);
    // The newest setlist comes first in the list.
    EXPECT_EQ(setlists[0].name, QStringLiteral("Loose"));
    EXPECT_FALSE(setlists[0].gig_id.has_value());
    // The new setlist's row is current and the editor shows no gig line.
    EXPECT_EQ(view.list_panel()->view()->currentIndex().row(), 0);
    EXPECT_EQ(view.editor()->gig_label()->text(), QString());

    // A refresh keeps the row at the same index current and loads nothing.
    sc::create_setlist(profile_id, QStringLiteral("Newer"));
    // Emissions so far, to show the refresh adds none.
    const int emitted = selected.count();
    // After the refresh row 0 holds "Newer", yet it stays current without a load: the editor keeps
    // showing "Loose".
    view.list_panel()->refresh();
    EXPECT_EQ(view.list_panel()->view()->currentIndex().row(), 0);
    EXPECT_EQ(view.list_panel()->model()->index(0).data(SetlistListModel::SetlistIdRole).toLongLong(),
              sc::get_all_setlists(profile_id)[0].id);
    EXPECT_EQ(selected.count(), emitted);
    EXPECT_EQ(view.editor()->name_label()->text(), QStringLiteral("Loose"));
}

/// Four gigs around 10 March 2026, today: two ahead, one far ahead, one past.
class GigChoiceTest : public SetlistsTest {
  protected:
    // The base set-up comes first, then the clock is fixed before the gigs are created, so
    // upcoming and past are judged against the fixed day.
    void SetUp() override
    {
        SetlistsTest::SetUp();
        // A gig on the clock's own day counts as upcoming.
        platform::clock::set_fixed_now(QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC));
        summer = gig(QStringLiteral("Sommerfest"), QDate(2025, 8, 1));
        club = gig(QStringLiteral("Clubnacht"), QDate(2027, 1, 1), {}, QStringLiteral("Tresor"));
        wedding = gig(QStringLiteral("Hochzeit Müller"), QDate(2026, 4, 1), QStringLiteral("Görlitz"));
        gala = gig(QStringLiteral("Frühlingsgala"), QDate(2026, 3, 10));
    }

    /// The entries of the four gigs, upcoming first, after "no gig".
    static QStringList all_entries()
    {
        // Upcoming gigs by date, nearest first, then the past one, all after "no gig"; the entry
        // text is the title and the date in brackets.
        return QStringList{_("setl_no_gig")} + L({"Frühlingsgala  (10.03.2026)", "Hochzeit Müller  (01.04.2026)",
                                                  "Clubnacht  (01.01.2027)", "Sommerfest  (01.08.2025)"});
    }

    // Ids of the four gigs, set in SetUp.
    qint64 summer = 0, club = 0, wedding = 0, gala = 0;
};

TEST_F(GigChoiceTest, UpcomingGigsFirstThePastAfterAndTypingNarrowsByTitleVenueOrCity)
{
    // A ChoiceSearch maps a typed text to the entries, the current row and a hint.
    const ui::ChoiceSearch search = gig_link_search(profile_id);
    const struct {
        const char* typed;
        QStringList entries;
        int current;
    } cases[] = {
        {"", all_entries(), 0},
        {"müller", QStringList{_("setl_no_gig")} + L({"Hochzeit Müller  (01.04.2026)"}), 1},
        {"GÖRLITZ", QStringList{_("setl_no_gig")} + L({"Hochzeit Müller  (01.04.2026)"}), 1},
        {"tresor", QStringList{_("setl_no_gig")} + L({"Clubnacht  (01.01.2027)"}), 1},
        {"  FEST ", QStringList{_("setl_no_gig")} + L({"Sommerfest  (01.08.2025)"}), 1},
        {"ch", QStringList{_("setl_no_gig")} + L({"Hochzeit Müller  (01.04.2026)", "Clubnacht  (01.01.2027)"}), 1},
        {"zzz", QStringList{_("setl_no_gig")}, -1},
        {"   ", all_entries(), 0},
    };
    // current is 1, the first match, when the text narrows; 0 ("no gig") when nothing is typed; -1
    // when only "no gig" is left. Blanks around the text are ignored and case is ignored, umlauts
    // included ("GÖRLITZ"); "ch" matches two upcoming gigs, the nearer first.
    for (const auto& c : cases) {
        const ui::ChoiceEntries result = search(QString::fromUtf8(c.typed));
        EXPECT_EQ(texts_of(result), c.entries) << c.typed;
        EXPECT_EQ(result.current, c.current) << c.typed;
        EXPECT_EQ(result.hint, QString()) << c.typed;
        ASSERT_FALSE(result.entries.empty());
        // Only the "no gig" entry has an invalid key.
        EXPECT_FALSE(result.entries.front().key.isValid()) << "no gig has no key";
    }

    // Through the flow, in both languages: the question's texts, and a typed text links its
    // first match.
    for (const char* lang : {"de", "en"}) {
        // The language is switched for this iteration's scope.
        testing_support::InLanguage in_language(QString::fromLatin1(lang));
        SetlistView view(profile_id);
        const QString name = QStringLiteral("Set ") + QString::fromLatin1(lang);
        // Recorded calls are cleared so only this iteration's question is counted.
        prompter.calls.clear();
        prompter.texts.push_back(name);
        // A typed text and no row: the entry current after the search is linked, the first match
        // for the venue.
        prompter.searched_items.push_back(ui::ScriptedPrompter::SearchAnswer{QStringLiteral("tresor"), std::nullopt});
        QTest::mouseClick(view.list_panel()->new_button(), Qt::LeftButton);
        const auto calls = prompter.calls_of(QStringLiteral("get_searched_item"));
        ASSERT_EQ(calls.size(), 1u);
        // The title is translated, while the prompt text is the same in both languages.
        EXPECT_EQ(calls[0].title, QString::fromUtf8(lang == std::string("de") ? "Mit Gig verknüpfen" : "Link to gig"));
        EXPECT_EQ(calls[0].text, QStringLiteral("Gig (optional):"));
        ASSERT_FALSE(prompter.searched_results.empty());
        EXPECT_EQ(prompter.searched_results.back().entries.front().text,
                  QString::fromUtf8(lang == std::string("de") ? "– kein Gig –" : "– no gig –"));
        // "tresor" is the venue of Clubnacht, so that gig is linked.
        EXPECT_EQ(linked_gig(name), club);
    }
}

TEST_F(GigChoiceTest, NoGigIsPresetAndACancelledChoiceStillCreatesTheSetlistWithoutAGig)
{
    // One view serves all cases; each case creates a new setlist in it.
    SetlistView view(profile_id);
    QSignalSpy selected(view.list_panel(), &SetlistListPanel::setlist_selected);
    // Each case's name is also the setlist's name; a search answer is the typed text and an
    // optional row, and a missing answer stands for a cancelled question.
    const struct {
        const char* name;
        std::optional<ui::ScriptedPrompter::SearchAnswer> answer;
        qint64 linked;
    } cases[] = {
        {"no gig as preset", ui::ScriptedPrompter::SearchAnswer{QString(), std::nullopt}, 0},
        {"no gig chosen after a search", ui::ScriptedPrompter::SearchAnswer{QStringLiteral("club"), 0}, 0},
        {"a search without a match", ui::ScriptedPrompter::SearchAnswer{QStringLiteral("zzz"), std::nullopt}, 0},
        {"cancelled", std::nullopt, 0},
        {"the past gig", ui::ScriptedPrompter::SearchAnswer{QString(), 4}, summer},
    };
    for (const auto& c : cases) {
        prompter.texts.push_back(QString::fromUtf8(c.name));
        prompter.searched_items.push_back(c.answer);
        QTest::mouseClick(view.list_panel()->new_button(), Qt::LeftButton);
        EXPECT_EQ(linked_gig(QString::fromUtf8(c.name)), c.linked) << c.name;
        EXPECT_EQ(view.editor()->name_label()->text(), QString::fromUtf8(c.name));
    }
    // Each case, the cancelled one included, produced one search result.
    ASSERT_EQ(prompter.searched_results.size(), std::size(cases));
    // The first search, with nothing typed, lists all gigs with "no gig" current.
    EXPECT_EQ(texts_of(prompter.searched_results.front()), all_entries());
    EXPECT_EQ(prompter.searched_results.front().current, 0);
    // Each new setlist was selected once, and every case created one.
    EXPECT_EQ(selected.count(), int(std::size(cases)));
    EXPECT_EQ(sc::get_all_setlists(profile_id).size(), std::size(cases));
}

TEST_F(GigChoiceTest, TheChoiceListsAtMostItsLimitAndSaysWhenMoreMatch)
{
    // Today from the fixed clock set in SetUp.
    const QDate today = platform::clock::today();
    // Limit + 3 residencies, 100 + i days ahead: later than the two gigs of the next weeks,
    // earlier than the one next year.
    for (int i = 0; i < GIG_CHOICE_LIMIT + 3; ++i)
        gig(QStringLiteral("Residency %1").arg(i), today.addDays(100 + i));
    const struct {
        const char* lang;
        const char* no_gig;
        const char* more;
    } languages[] = {
        {"de", "– kein Gig –", "Mehr als 50 Gigs – Titel, Ort oder Stadt tippen, um die Auswahl einzugrenzen."},
        {"en", "– no gig –", "More than 50 gigs – type a title, venue or city to narrow the list."},
    };
    for (const auto& l : languages) {
        testing_support::InLanguage in_language(QString::fromLatin1(l.lang));
        const ui::ChoiceSearch search = gig_link_search(profile_id);
        const ui::ChoiceEntries all = search({});
        // The limit's entries plus the "no gig" entry.
        ASSERT_EQ(all.entries.size(), std::size_t(GIG_CHOICE_LIMIT + 1)) << l.lang;
        EXPECT_EQ(all.entries[0].text, QString::fromUtf8(l.no_gig));
        // The upcoming gigs by date: the two of the next weeks, then the residency; the one next
        // year and the past one are beyond the limit.
        const QStringList texts = texts_of(all);
        // After "no gig" come the gala and the wedding, then the residencies from 0.
        EXPECT_EQ(texts.mid(1, 3), all_entries().mid(1, 2) + QStringList{QStringLiteral("Residency 0  (18.06.2026)")});
        // 50 places, 2 taken by the nearer gigs, leave 48 residencies: 0 to 47, so 48 to 52 and
        // the later gigs fall outside.
        EXPECT_EQ(texts.back(), QStringLiteral("Residency 47  (04.08.2026)"));
        EXPECT_FALSE(texts.contains(all_entries()[3])) << "Clubnacht, next year";
        EXPECT_FALSE(texts.contains(all_entries()[4])) << "Sommerfest, past";
        // The hint says more gigs match than are listed.
        EXPECT_EQ(all.hint, QString::fromUtf8(l.more));

        // Typing narrows below the limit: every match, no hint.
        const ui::ChoiceEntries some = search(QStringLiteral("residency 5"));
        // 53 residencies exist (0 to 52), and "residency 5" matches 5, 50, 51 and 52: four, below
        // the limit.
        EXPECT_EQ(texts_of(some).size(), 5) << "Residency 5, 50, 51, 52 after no gig";
        EXPECT_EQ(some.hint, QString());
        // Past gigs are still found by typing.
        const ui::ChoiceEntries past = search(QStringLiteral("sommer"));
        EXPECT_EQ(texts_of(past), (QStringList{QString::fromUtf8(l.no_gig), all_entries().back()}));
    }
}

TEST_F(GigChoiceTest, TheRealChoiceIsDrivenByTypingKeysAndClicks)
{
    SetlistView view(profile_id);
    view.resize(1000, 700);
    view.show();
    using Dialog = ui::SearchChoiceDialog;
    // Centre of a row of the dialog's list, the point clicks aim at.
    const auto row_point = [](Dialog& d, int row) { return d.list()->visualRect(d.model()->index(row)).center(); };
    // The current row of the dialog's list, -1 when none.
    const auto current_row = [](Dialog& d) { return d.list()->selectionModel()->currentIndex().row(); };
    const struct {
        const char* name;
        std::function<void(Dialog&)> drive;
        qint64 linked;
    } cases[] = {
        {"Return at once links no gig",
         [&](Dialog& d) {
             // On opening: the search field has the focus, all gigs are listed, "no gig" is
             // current and OK is enabled; the hint stays hidden with fewer gigs than the limit.
             EXPECT_EQ(d.windowTitle(), _("setl_link_gig_title"));
             EXPECT_EQ(d.focusWidget(), d.search_field());
             EXPECT_EQ(d.search_field()->placeholderText(), _("setl_link_gig_search_ph"));
             EXPECT_EQ(d.entry_texts(), all_entries());
             EXPECT_EQ(current_row(d), 0);
             EXPECT_TRUE(d.ok_button()->isEnabled());
             EXPECT_FALSE(d.hint_label()->isVisible());
             // Return at once takes the current "no gig".
             QTest::keyClick(d.search_field(), Qt::Key_Return);
         },
         0},
        {"typing narrows, Return links the first match",
         [&](Dialog& d) {
             QTest::keyClicks(d.search_field(), QStringLiteral("hoch"));
             // "hoch" leaves one gig, which becomes current.
             EXPECT_EQ(d.entry_texts(), (QStringList{_("setl_no_gig")} + L({"Hochzeit Müller  (01.04.2026)"})));
             EXPECT_EQ(current_row(d), 1);
             // Keypad Enter, sent with its keypad modifier, acts as Return.
             QTest::keyClick(d.search_field(), Qt::Key_Enter, Qt::KeypadModifier);
         },
         wedding},
        {"Down in the field moves the current entry, the keys stay there",
         [&](Dialog& d) {
             // From row 0, three Downs reach row 3 and one Up returns to row 2, the wedding, while
             // the focus stays in the field.
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(d.search_field(), Qt::Key_Down);
             EXPECT_EQ(current_row(d), 3);
             QTest::keyClick(d.search_field(), Qt::Key_Up);
             EXPECT_EQ(current_row(d), 2);
             EXPECT_EQ(d.focusWidget(), d.search_field());
             QTest::keyClick(d.search_field(), Qt::Key_Return);
         },
         wedding},
        {"a text without a match: Return stays, Escape cancels",
         [&](Dialog& d) {
             // "zzz" leaves only "no gig", with no row current and OK disabled.
             QTest::keyClicks(d.search_field(), QStringLiteral("zzz"));
             EXPECT_EQ(d.entry_texts(), QStringList{_("setl_no_gig")});
             EXPECT_EQ(current_row(d), -1);
             EXPECT_FALSE(d.ok_button()->isEnabled());
             // Return with nothing current leaves the dialog open; Escape then cancels it.
             QTest::keyClick(d.search_field(), Qt::Key_Return);
             EXPECT_TRUE(d.isVisible()) << "nothing current: nothing to choose";
             QTest::keyClick(d.search_field(), Qt::Key_Escape);
             // A cancel still creates the setlist, with no gig.
             EXPECT_FALSE(d.isVisible());
         },
         0},
        {"a click on the past gig, then OK",
         [&](Dialog& d) {
             // Row 4 is the past gig.
             QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, row_point(d, 4));
             EXPECT_EQ(current_row(d), 4);
             QTest::mouseClick(d.ok_button(), Qt::LeftButton);
         },
         summer},
        {"a double-click chooses",
         [&](Dialog& d) {
             // As the platform delivers one: a click, then the second press as a double-click.
             QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, row_point(d, 1));
             // Row 1 is the gala, the gig on the clock's day.
             QTest::mouseDClick(d.list()->viewport(), Qt::LeftButton, {}, row_point(d, 1));
         },
         gala},
        {"a click, then Cancel links nothing",
         [&](Dialog& d) {
             QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, row_point(d, 2));
             // Cancel after a click links nothing, whatever was current.
             QTest::mouseClick(d.cancel_button(), Qt::LeftButton);
         },
         0},
        {"keys typed in the list go on in the search",
         [&](Dialog& d) {
             // A click in the list moves the focus there.
             QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, row_point(d, 1));
             ASSERT_EQ(d.focusWidget(), d.list());
             // Text typed in the list goes on in the search field, which takes the focus and
             // narrows the list.
             QTest::keyClicks(d.list(), QStringLiteral("club"));
             EXPECT_EQ(d.focusWidget(), d.search_field());
             EXPECT_EQ(d.search_field()->text(), QStringLiteral("club"));
             EXPECT_EQ(d.entry_texts(), (QStringList{_("setl_no_gig")} + L({"Clubnacht  (01.01.2027)"})));
             QTest::keyClick(d.focusWidget(), Qt::Key_Return);
         },
         club},
        {"the search emptied again presets no gig",
         [&](Dialog& d) {
             // Four Backspaces empty "club" again, which restores all entries with "no gig"
             // current.
             QTest::keyClicks(d.search_field(), QStringLiteral("club"));
             for (int i = 0; i < 4; ++i)
                 QTest::keyClick(d.search_field(), Qt::Key_Backspace);
             EXPECT_EQ(d.entry_texts(), all_entries());
             EXPECT_EQ(current_row(d), 0);
             QTest::keyClick(d.search_field(), Qt::Key_Return);
         },
         0},
    };
    // Each case queues its name as the setlist name and its driver for the search dialog, then
    // clicks New.
    for (const auto& c : cases) {
        prompter.texts.push_back(QString::fromUtf8(c.name));
        // The driver captures the case by reference; it runs inside the click, while the loop
        // still holds that case.
        prompter.search_dialogs.push_back([&c](Dialog& d) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            c.drive(d);
        });
        QTest::mouseClick(view.list_panel()->new_button(), Qt::LeftButton);
        // The queued driver was used, so the real dialog was shown.
        EXPECT_TRUE(prompter.search_dialogs.empty()) << c.name;
        EXPECT_EQ(linked_gig(QString::fromUtf8(c.name)), c.linked) << c.name;
    }
}

TEST_F(SetlistsTest, DeletingTheShownSetlistClearsTheEditor)
{
    // The track is added to "Keep" later, to show that the remaining setlist loads again.
    const qint64 t = track(QStringLiteral("Any"));
    const auto keep = sc::create_setlist(profile_id, QStringLiteral("Keep"));
    // Created after "Keep", so "Gone" is the first row.
    const auto gone = sc::create_setlist(profile_id, QStringLiteral("Gone"));
    SetlistView view(profile_id);
    view.resize(1280, 800);
    view.show();
    QListView* list = view.list_panel()->view();
    // Without a current row nothing is asked.
    QTest::mouseClick(view.list_panel()->delete_button(), Qt::LeftButton);
    // The delete button asks nothing while no row is current.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("question")).empty());

    // A click on the first row loads "Gone" into the editor.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.list_panel()->model()->index(0)).center());
    ASSERT_EQ(view.editor()->setlist_id(), gone.id);
    prompter.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(view.list_panel()->delete_button(), Qt::LeftButton);
    // The question names the setlist.
    EXPECT_EQ(prompter.calls_of(QStringLiteral("question"))[0].text, _("setl_delete_confirm_msg", {{"name", "Gone"}}));
    // The editor drops the deleted setlist: no id, the empty hint shown, the content hidden.
    EXPECT_FALSE(view.editor()->setlist_id());
    EXPECT_TRUE(view.editor()->empty_hint()->isVisible());
    EXPECT_FALSE(view.editor()->content()->isVisible());
    EXPECT_EQ(view.list_panel()->model()->rowCount(), 1);
    // No later action reaches the deleted setlist.
    view.editor()->_on_add_tracks();
    view.editor()->_on_rename();
    view.editor()->_on_export_pdf();
    QTest::keyClick(view.editor(), Qt::Key_Delete);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("exec_dialog")).empty());
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("get_text")).empty());
    EXPECT_TRUE(opener.opened.empty());
    // Deletion keeps the row and sets deleted_at; the name is untouched.
    EXPECT_EQ(sc::get_setlist(gone.id)->name, QStringLiteral("Gone"));
    EXPECT_TRUE(sc::get_setlist(gone.id)->deleted_at.has_value());

    // The remaining setlist loads again with a click.
    sc::add_track_to_setlist(keep.id, t);
    // The refresh makes the list read "Keep" with its new track.
    view.list_panel()->refresh();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.list_panel()->model()->index(0)).center());
    // The one remaining row loads "Keep" with its single entry.
    ASSERT_EQ(view.editor()->setlist_id(), keep.id);
    EXPECT_EQ(view.editor()->entry_model()->rowCount(), 1);
    // No error box was shown during any of this.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

// --- Setlist editor ----------------------------------------------------------------------------

TEST_F(SetlistsTest, AddTracksFromThePickerInRowOrderAlsoTwice)
{
    // Artists order the picker's rows: Airport, Boiler, Cellar.
    const qint64 a = track(QStringLiteral("Airport"), {{QStringLiteral("artist"), QStringLiteral("Alpha")}, {QStringLiteral("bpm"), 122.5}});
    const qint64 b = track(QStringLiteral("Boiler"), {{QStringLiteral("artist"), QStringLiteral("Beta")}});
    const qint64 c = track(QStringLiteral("Cellar"), {{QStringLiteral("artist"), QStringLiteral("Gamma")}});
    // The setlist starts with Boiler only.
    auto editor = editor_with({b});
    QSignalSpy changed(editor.get(), &SetlistEditor::changed);
    prompter.dialogs.push_back([&](QDialog& d) {
        auto& picker = dynamic_cast<TrackPickerDialog&>(d);
        EXPECT_EQ(picker.windowTitle(), _("setl_picker_title"));
        EXPECT_EQ(picker.model()->rowCount(), 3);
        // 122.5 shows as 122: ties go to the even number.
        EXPECT_EQ(picker.model()->index(0, 3).data().toString(), QStringLiteral("122")); // whole BPM, ties to even
        // The track already in the setlist is greyed, the others are not.
        EXPECT_EQ(picker.model()->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0xaa, 0xaa, 0xaa));
        EXPECT_FALSE(picker.model()->index(0, 0).data(Qt::ForegroundRole).isValid());
        // Ctrl-click the third row, then the first, and the greyed second may be taken too.
        QTableView* table = picker.table();
        const auto click = [&](int row, Qt::KeyboardModifiers mods) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, mods, table->visualRect(picker.model()->index(row, 0)).center());
        };
        click(2, {});
        click(0, Qt::ControlModifier);
        click(1, Qt::ControlModifier);
        // The search narrows the rows and drops the selection.
        QTest::keyClicks(picker.search_field(), QStringLiteral("ell"));
        // "ell" leaves Cellar only, and the narrowing clears the selection.
        EXPECT_EQ(picker.model()->rowCount(), 1);
        EXPECT_TRUE(picker.table()->selectionModel()->selectedRows().isEmpty());
        // Clearing the search brings back all rows; the three rows are selected again in the same
        // click order.
        picker.search_field()->clear();
        click(2, {});
        click(0, Qt::ControlModifier);
        click(1, Qt::ControlModifier);
        QTest::mouseClick(picker.add_button(), Qt::LeftButton);
        // The ids come in row order, not in the order of the clicks.
        EXPECT_EQ(picker.get_selected_ids(), (std::vector<qint64>{a, b, c}));
        return picker.result();
    });
    QTest::mouseClick(editor->add_button(), Qt::LeftButton);
    // The picked tracks are appended after the existing Boiler, which is now listed twice.
    EXPECT_EQ(stored_order(*editor->setlist_id()), (std::vector<qint64>{b, a, b, c}));
    // One add emits one change, for three tracks.
    EXPECT_EQ(changed.count(), 1);
    // Each row shows its number, artist and title; the BPM only where one is set, 122.5 shown as
    // 122.
    EXPECT_EQ(entry_texts(*editor), (L({"  1.  Beta  –  Boiler", "  2.  Alpha  –  Airport  122 BPM",
                                                 "  3.  Beta  –  Boiler", "  4.  Gamma  –  Cellar"})));
    // Cancelling the picker changes nothing and emits nothing.
    QTest::mouseClick(editor->add_button(), Qt::LeftButton);
    // No driver is queued for the second picker, so it is cancelled and nothing is added.
    EXPECT_EQ(stored_order(*editor->setlist_id()).size(), 4u);
    EXPECT_EQ(changed.count(), 1);
}

// The picker by keys, in its active window: Down moves from the search into the table and selects
// the row it lands on; Return (in the search or the table) adds the selected rows and nothing
// else: with none selected it adds nothing and the picker stays open, never taking the first or
// the current row on its own (the first may well be in the setlist already); Escape closes
// without adding.
TEST_F(SetlistsTest, ThePickerAddsByKeysFromTheSearch)
{
    // Rows in artist order: Airport, Boiler, Cellar.
    const qint64 a = track(QStringLiteral("Airport"), {{QStringLiteral("artist"), QStringLiteral("Alpha")}});
    const qint64 b = track(QStringLiteral("Boiler"), {{QStringLiteral("artist"), QStringLiteral("Beta")}});
    const qint64 c = track(QStringLiteral("Cellar"), {{QStringLiteral("artist"), QStringLiteral("Gamma")}});
    // The setlist starts empty, so no row is greyed.
    auto editor = editor_with({});
    QSignalSpy changed(editor.get(), &SetlistEditor::changed);
    struct Case {
        const char* name;
        std::function<void(TrackPickerDialog&)> keys;
        std::vector<qint64> added;
    };
    // Types into the search field, the picker's focus at its start.
    const auto type = [](TrackPickerDialog& p, const char* text) {
        QTest::keyClicks(p.search_field(), QString::fromUtf8(text));
    };
    // Return with no row selected: the picker stays open, and Escape closes it.
    const auto return_adds_nothing = [](TrackPickerDialog& p, QWidget* where, Qt::Key key) {
        // Keypad Enter is sent with the keypad modifier, as a keyboard gives it.
        QTest::keyClick(where, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(p.isVisible()) << "nothing selected: nothing to add";
        EXPECT_TRUE(p.get_selected_ids().empty());
        // Escape is sent only while the picker is open, so every case ends with the dialog closed.
        if (p.isVisible())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
    // Each case adds the listed ids; "e" matches Beta/Boiler and Cellar, "ell" only Cellar.
    const std::vector<Case> cases{
        {"nothing typed, Return",
         [&](TrackPickerDialog& p) { return_adds_nothing(p, p.search_field(), Qt::Key_Return); },
         {}},
        {"search, Return: the one match, not selected",
         [&](TrackPickerDialog& p) {
             type(p, "ell");
             return_adds_nothing(p, p.search_field(), Qt::Key_Return);
         },
         {}},
        {"search, Enter: two matches, none selected",
         [&](TrackPickerDialog& p) {
             type(p, "e");
             ASSERT_EQ(p.model()->rowCount(), 2);
             return_adds_nothing(p, p.search_field(), Qt::Key_Enter);
         },
         {}},
        {"Down into the table, Return",
         [&](TrackPickerDialog& p) {
             // The first Down leaves the search for the table, making row 0 current and selected.
             QTest::keyClick(p.search_field(), Qt::Key_Down);
             EXPECT_EQ(p.focusWidget(), p.table());
             EXPECT_EQ(p.table()->currentIndex().row(), 0);
             QTest::keyClick(p.table(), Qt::Key_Return);
         },
         {a}},
        {"Down into the table, Down, Return",
         [&](TrackPickerDialog& p) {
             QTest::keyClick(p.search_field(), Qt::Key_Down);
             QTest::keyClick(p.table(), Qt::Key_Down);
             QTest::keyClick(p.table(), Qt::Key_Return);
         },
         {b}},
        {"search, Down into the table, Return",
         [&](TrackPickerDialog& p) {
             type(p, "e");
             // After "e" the first row is Boiler, and the Down selects exactly one row.
             QTest::keyClick(p.search_field(), Qt::Key_Down);
             EXPECT_EQ(p.table()->selectionModel()->selectedRows().size(), 1);
             QTest::keyClick(p.table(), Qt::Key_Return);
         },
         {b}},
        {"search, Down, Down, Enter",
         [&](TrackPickerDialog& p) {
             type(p, "e");
             QTest::keyClick(p.search_field(), Qt::Key_Down);
             // The second Down moves on to Cellar, selecting it in place of Boiler.
             QTest::keyClick(p.table(), Qt::Key_Down);
             QTest::keyClick(p.table(), Qt::Key_Enter, Qt::KeypadModifier);
         },
         {c}},
        {"Down into the table, Ctrl+Down: Return adds the selected row, not the current one",
         [&](TrackPickerDialog& p) {
             // Ctrl+Down moves the current row without selecting it: Airport stays the only row
             // selected.
             QTest::keyClick(p.search_field(), Qt::Key_Down);
             QTest::keyClick(p.table(), Qt::Key_Down, Qt::ControlModifier);
             QTest::keyClick(p.table(), Qt::Key_Return);
         },
         {a}},
        {"a row clicked and Ctrl-clicked off: Return adds nothing, not the current row",
         [&](TrackPickerDialog& p) {
             // A click selects the second row and a Ctrl-click deselects it, while it stays
             // current.
             const QPoint second = p.table()->visualRect(p.model()->index(1, 0)).center();
             QTest::mouseClick(p.table()->viewport(), Qt::LeftButton, {}, second);
             QTest::mouseClick(p.table()->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
             ASSERT_TRUE(p.table()->selectionModel()->selectedRows().isEmpty());
             return_adds_nothing(p, p.table(), Qt::Key_Return);
         },
         {}},
        {"a clicked row, back in the search, Return",
         [&](TrackPickerDialog& p) {
             // The selection made in the table survives the focus going back to the search.
             QTest::mouseClick(p.table()->viewport(), Qt::LeftButton, {},
                               p.table()->visualRect(p.model()->index(2, 0)).center());
             p.search_field()->setFocus();
             QTest::keyClick(p.search_field(), Qt::Key_Return);
         },
         {c}},
        {"search, Escape",
         [&](TrackPickerDialog& p) {
             type(p, "ell");
             QTest::keyClick(p.search_field(), Qt::Key_Escape);
         },
         {}},
        {"no match, Return, Escape",
         [&](TrackPickerDialog& p) {
             type(p, "zzz");
             QTest::keyClick(p.search_field(), Qt::Key_Return);
             EXPECT_TRUE(p.isVisible()) << "nothing to add: the picker stays for another search";
             QTest::keyClick(p.search_field(), Qt::Key_Escape);
         },
         {}},
    };
    // The expected stored order and number of changes, grown case by case.
    std::vector<qint64> stored;
    int changes = 0;
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        // The driver captures the case by reference; it runs inside the click in the same
        // iteration.
        prompter.dialogs.push_back([&](QDialog& d) {
            auto& picker = dynamic_cast<TrackPickerDialog&>(d);
            // Active, as on screen: the table then takes its current row as the focus enters.
            QApplication::setActiveWindow(&picker);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&picker));
            picker.search_field()->setFocus();
            step.keys(picker);
            // Every case must end with the picker closed, by adding or by Escape.
            EXPECT_FALSE(picker.isVisible());
            return picker.result();
        });
        QTest::mouseClick(editor->add_button(), Qt::LeftButton);
        stored.insert(stored.end(), step.added.begin(), step.added.end());
        // A case that adds emits one change; one that adds nothing emits none.
        changes += step.added.empty() ? 0 : 1;
        EXPECT_EQ(stored_order(*editor->setlist_id()), stored);
        EXPECT_EQ(changed.count(), changes);
    }
}

TEST_F(SetlistsTest, EntryRowTextsPadTheNumberAndShowOnlyWhatIsSet)
{
    std::vector<qint64> ids;
    // Nine tracks with only a title, then one with every field, so the tenth number has two
    // digits.
    for (int i = 1; i <= 9; ++i)
        ids.push_back(track(QStringLiteral("T%1").arg(i)));
    ids.push_back(track(QStringLiteral("Full"), {{QStringLiteral("artist"), QStringLiteral("Art")},
                                                 {QStringLiteral("bpm"), 127.5},
                                                 {QStringLiteral("key"), QStringLiteral("Am")},
                                                 {QStringLiteral("duration_sec"), 65},
                                                 {QStringLiteral("genre"), QStringLiteral("Disco")}}));
    auto editor = editor_with(ids);
    const QStringList texts = entry_texts(*editor);
    ASSERT_EQ(texts.size(), 10);
    // Numbers are padded to three places: "  1." and " 10." line up.
    EXPECT_EQ(texts[0], QStringLiteral("  1.  T1"));
    EXPECT_EQ(texts[8], QStringLiteral("  9.  T9"));
    // Only set fields are shown: 127.5 BPM shows as 128, the key as it is, 65 seconds as 1:05; the
    // genre is not in the row text.
    EXPECT_EQ(texts[9], QStringLiteral(" 10.  Art  –  Full  128 BPM  Am  1:05"));
    // The genre appears as the row's tool tip.
    EXPECT_EQ(editor->entry_model()->index(9).data(Qt::ToolTipRole).toString(), QStringLiteral("Disco"));
    // A track without a genre has no tool tip.
    EXPECT_FALSE(editor->entry_model()->index(0).data(Qt::ToolTipRole).isValid());
}

TEST_F(SetlistsTest, StatisticsCountTotalDurationAndAverageBpmWithAHalf)
{
    // The average goes over the tracks with a BPM only: (124 + 125) / 2 = 124.5; durations add up
    // to 185 + 3600 = 3785 seconds, shown as 1:03:05.
    const qint64 a = track(QStringLiteral("A"), {{QStringLiteral("bpm"), 124.0}, {QStringLiteral("duration_sec"), 185}});
    const qint64 b = track(QStringLiteral("B"), {{QStringLiteral("bpm"), 125.0}, {QStringLiteral("duration_sec"), 3600}});
    // The count is 3 although only two tracks have a BPM and a duration.
    const qint64 c = track(QStringLiteral("C")); // no BPM, no duration: counted, not averaged
    auto editor = editor_with({a, b, c});
    EXPECT_EQ(editor->count_chip()->text(), _("setl_stat_tracks", {{"count", 3}}));
    EXPECT_EQ(editor->bpm_chip()->text(), _("setl_stat_avg_bpm", {{"bpm", "124.5"}}));
    EXPECT_EQ(editor->duration_chip()->text(), QStringLiteral("1:03:05"));
    // In English too the average keeps its point; a whole average shows ".0".
    auto whole = editor_with({a, a}, QStringLiteral("Whole"));
    // Two tracks at 124 average 124.0: one decimal is always shown.
    EXPECT_EQ(whole->bpm_chip()->text(), _("setl_stat_avg_bpm", {{"bpm", "124.0"}}));
    // An empty setlist: 0, no BPM, the dash.
    auto empty = editor_with({}, QStringLiteral("Empty"));
    // An empty setlist shows 0 tracks, the no-BPM text and the dash.
    EXPECT_EQ(empty->count_chip()->text(), _("setl_stat_tracks", {{"count", 0}}));
    EXPECT_EQ(empty->bpm_chip()->text(), _("setl_stat_bpm_none"));
    EXPECT_EQ(empty->duration_chip()->text(), _("common_dash"));
    EXPECT_EQ(empty->entry_model()->rowCount(), 0);
}

TEST_F(SetlistsTest, ReorderByDragAndByKeysStoresTheOrder)
{
    // Three tracks with titles only, so each row reads "number. title".
    const qint64 a = track(QStringLiteral("A")), b = track(QStringLiteral("B")), c = track(QStringLiteral("C"));
    auto editor = editor_with({a, b, c});
    const qint64 id = *editor->setlist_id();
    QSignalSpy changed(editor.get(), &SetlistEditor::changed);
    EntryListView* list = editor->entry_list();
    // Rows are aimed at through their on-screen rectangles.
    const auto row_rect = [&](int row) { return list->visualRect(editor->entry_model()->index(row)); };

    // The last entry dropped on the top half of the first row goes to the top; all renumber.
    drop(list, QByteArray::number(id) + ":2", row_rect(0).topLeft() + QPoint(5, 1));
    // Row 2, dropped one pixel into the top half of row 0, goes before it: a, b, c becomes c, a,
    // b, and the rows renumber.
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{c, a, b}));
    EXPECT_EQ(entry_texts(*editor), (L({"  1.  C", "  2.  A", "  3.  B"})));
    // A reorder emits no change signal.
    EXPECT_EQ(changed.count(), 0);
    // Dropped below the last row: to the end.
    drop(list, QByteArray::number(id) + ":0", QPoint(5, row_rect(2).bottom() + 40));
    // Row 0, dropped below the last row, goes to the end: c, a, b becomes a, b, c.
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{a, b, c}));
    // Data of another setlist or a row that does not exist is refused.
    drop(list, QByteArray::number(id + 1) + ":0", row_rect(2).center());
    drop(list, QByteArray::number(id) + ":7", row_rect(0).center());
    drop(list, QByteArray("garbage"), row_rect(0).center());
    // A payload for another setlist, a row past the end and text not of the form "<id>:<row>"
    // leave the order as it was.
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{a, b, c}));

    // Ctrl+Down and Ctrl+Up move the current entry, which stays current.
    list->setFocus();
    // The list has the focus with row 0 (a) current.
    list->selectionModel()->setCurrentIndex(editor->entry_model()->index(0), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    // Ctrl+Down swaps a with b below it, and a stays current at row 1.
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{b, a, c}));
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    // A second Ctrl+Down moves a to the end: b, c, a.
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{b, c, a}));
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier); // already last
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{b, c, a}));
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    // Ctrl+Up moves a back above c: b, a, c.
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{b, a, c}));
    EXPECT_EQ(entry_texts(*editor), (L({"  1.  B", "  2.  A", "  3.  C"})));
}

TEST_F(SetlistsTest, DeleteAndBackspaceRemoveTheCurrentEntryNotASearch)
{
    const qint64 a = track(QStringLiteral("Alpha")), b = track(QStringLiteral("Bravo"));
    // The same track twice, with another between.
    auto editor = editor_with({a, b, a});
    const qint64 id = *editor->setlist_id();
    QSignalSpy changed(editor.get(), &SetlistEditor::changed);
    EntryListView* list = editor->entry_list();
    list->setFocus();
    // Without a current row nothing happens.
    QTest::keyClick(list, Qt::Key_Delete);
    // Without a current row, Delete removes nothing.
    EXPECT_EQ(stored_order(id).size(), 3u);
    // The first of two entries of one track goes; the other stays, renumbered.
    list->selectionModel()->setCurrentIndex(editor->entry_model()->index(0), QItemSelectionModel::ClearAndSelect);
    // Backspace removes the current row only, the first of the two a entries: b, a remains.
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{b, a}));
    EXPECT_EQ(entry_texts(*editor), (L({"  1.  Bravo", "  2.  Alpha"})));
    EXPECT_EQ(changed.count(), 1);
    // Row 0 is still current, now b; Delete removes it and leaves a.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{a}));
    EXPECT_EQ(entry_texts(*editor), (L({"  1.  Alpha"})));
    // Each removal emits one change.
    EXPECT_EQ(changed.count(), 2);
    // Inside the notes box Backspace edits the notes and removes no entry.
    editor->notes_box()->setFocus();
    // Focus in the notes box: its Backspace removes the last character of the notes and no entry.
    editor->notes_box()->setPlainText(QStringLiteral("ab"));
    editor->notes_box()->moveCursor(QTextCursor::End);
    QTest::keyClick(editor->notes_box(), Qt::Key_Backspace);
    EXPECT_EQ(editor->notes_box()->toPlainText(), QStringLiteral("a"));
    EXPECT_EQ(stored_order(id), (std::vector<qint64>{a}));
}

TEST_F(SetlistsTest, AnEmptyClipboardPastesNothingIntoTheSetlistOrTrackNotes)
{
    // The same check runs on the setlist's notes and on the notes of a dialog that is not shown.
    auto editor = editor_with({track(QStringLiteral("Alpha"))});
    testing_support::expect_empty_paste_changes_nothing(editor->notes_box());
    TrackDialog dialog;
    testing_support::expect_empty_paste_changes_nothing(dialog.notes_box());
}

TEST_F(SetlistsTest, RowsKeepTheirStoredPositionsWhenATrackIsMissing)
{
    // Four entries; the one in the second place loses its track row below.
    const qint64 a = track(QStringLiteral("A")), gone = track(QStringLiteral("Gone")), c = track(QStringLiteral("C")),
                 d = track(QStringLiteral("D"));
    const auto setlist = sc::create_setlist(profile_id, QStringLiteral("Holes"));
    // Stored positions 1 to 4 in that order.
    sc::set_tracks(setlist.id, {a, gone, c, d});
    // Data from before foreign keys were enforced: an entry whose track row no longer exists.
    const auto result = testing_support::run_python(
        QStringLiteral("import sqlite3, sys\n"
                       "db = sqlite3.connect(sys.argv[1])\n"
                       "db.execute('DELETE FROM tracks WHERE id = ?', (int(sys.argv[2]),))\n"
                       "db.commit()\n"),
        {config::DB_PATH(), QString::number(gone)});
    // The script uses its own sqlite3 connection, where foreign keys are off unless enabled, so
    // deleting the track leaves the entry pointing at it.
    ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
    SetlistEditor editor(profile_id);
    editor.resize(720, 600);
    editor.show();
    editor.load(*sc::get_setlist(setlist.id));
    // The entry without a track is not shown, and the others keep their stored numbers: 1, 3, 4.
    EXPECT_EQ(entry_texts(editor), (L({"  1.  A", "  3.  C", "  4.  D"})));

    // Removing the row shown second (C, stored at 2) removes C, not the entry without a track.
    editor.entry_list()->setFocus();
    // The row shown second is C, stored in the third place.
    editor.entry_list()->selectionModel()->setCurrentIndex(editor.entry_model()->index(1), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(editor.entry_list(), Qt::Key_Delete);
    // C is removed and the entry without a track stays: a, gone, d.
    EXPECT_EQ(stored_order(setlist.id), (std::vector<qint64>{a, gone, d}));
    // D, now stored third, shows number 3.
    EXPECT_EQ(entry_texts(editor), L({"  1.  A", "  3.  D"}));
    // Moving D to the top stores the shown rows in their new order; the entry without a track
    // cannot be written again and goes.
    drop(editor.entry_list(), QByteArray::number(setlist.id) + ":1",
         editor.entry_list()->visualRect(editor.entry_model()->index(0)).topLeft() + QPoint(5, 1));
    // Row 1 in the payload is the row shown second, D; after the move only the shown rows are
    // written: d, a.
    EXPECT_EQ(stored_order(setlist.id), (std::vector<qint64>{d, a}));
    EXPECT_EQ(entry_texts(editor), L({"  1.  D", "  2.  A"}));
    // No error box came up for the missing track.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

TEST_F(SetlistsTest, NotesRenameAndPdfReadBack)
{
    const qint64 a = track(QStringLiteral("Opening Tune"), {{QStringLiteral("artist"), QStringLiteral("First Artist")}});
    // The name has a slash and a backslash, which the PDF file name must not keep.
    const auto setlist = sc::create_setlist(profile_id, QStringLiteral("Club/Night\\Late"));
    sc::add_track_to_setlist(setlist.id, a);
    SetlistView view(profile_id);
    view.resize(1280, 800);
    view.show();
    // The window must be active for the notes box to get and lose the focus.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QListView* list = view.list_panel()->view();
    // A click on the only row loads the setlist into the editor.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.list_panel()->model()->index(0)).center());
    SetlistEditor* editor = view.editor();
    ASSERT_EQ(editor->setlist_id(), setlist.id);

    // Notes are stored as typed when the box loses the focus.
    editor->notes_box()->setFocus();
    // The focus moves away from the notes box right after the typing.
    ASSERT_TRUE(editor->notes_box()->hasFocus());
    QTest::keyClicks(editor->notes_box(), QStringLiteral("Encore ready "));
    editor->entry_list()->setFocus();
    // The trailing blank is stored as typed.
    EXPECT_EQ(sc::get_setlist(setlist.id)->notes, QStringLiteral("Encore ready "));

    // Rename keeps them; a blank name changes nothing.
    QSignalSpy changed(editor, &SetlistEditor::changed);
    // A name of blanks only is answered first.
    prompter.texts.push_back(QStringLiteral("  "));
    QTest::mouseClick(editor->rename_button(), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
    // The rename prompt is offered the current name as its default.
    EXPECT_EQ(prompter.text_defaults.back(), QStringLiteral("Club/Night\\Late"));
    editor->notes_box()->setFocus();
    // Typed without leaving the box, so these notes are not stored yet when the rename starts.
    QTest::keyClicks(editor->notes_box(), QStringLiteral("and more"));
    prompter.texts.push_back(QStringLiteral(" Club/Night\\Later "));
    QTest::mouseClick(editor->rename_button(), Qt::LeftButton);
    auto stored = sc::get_setlist(setlist.id);
    // The blanks around the new name are not stored.
    EXPECT_EQ(stored->name, QStringLiteral("Club/Night\\Later"));
    // The rename also stored the notes typed just before it.
    EXPECT_EQ(stored->notes, QStringLiteral("Encore ready and more"));
    EXPECT_EQ(editor->name_label()->text(), QStringLiteral("Club/Night\\Later"));
    // Only the real rename emits a change.
    EXPECT_EQ(changed.count(), 1);
    // The list row takes the new name and the count; with no gig its gig line is empty.
    EXPECT_EQ(view.list_panel()->model()->index(0).data().toString(),
              _("setl_list_item", {{"name", "Club/Night\\Later"}, {"count", 1}, {"gig", ""}}));

    // The PDF right after typing prints the notes, under a name without slashes.
    editor->notes_box()->setFocus();
    // Typed right before the click, without the box losing the focus.
    QTest::keyClicks(editor->notes_box(), QStringLiteral(" last words"));
    QTest::mouseClick(editor->pdf_button(), Qt::LeftButton);
    // Slash and backslash become dashes in the file name under the PDF folder.
    const QString path = QDir(config::PDF_DIR()).filePath(QStringLiteral("Setlist_Club-Night-Later.pdf"));
    // The PDF is handed over for opening once.
    ASSERT_EQ(opener.opened, std::vector<QString>{path});
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
    // The text is extracted with its layout and written to standard output.
    const auto text = testing_support::run_program(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_EQ(text.exit_code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Club/Night\\Later"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Opening Tune")));
    // The PDF holds the notes including the last words typed just before the export.
    EXPECT_TRUE(text.out.contains(QStringLiteral("Encore ready and more last words"))) << text.out.toStdString();
    // A second export overwrites the file.
    QTest::mouseClick(editor->pdf_button(), Qt::LeftButton);
    // A second export hands the file over again; its path is the same name.
    EXPECT_EQ(opener.opened.size(), 2u);
}

TEST_F(SetlistsTest, AClickedSetlistShowsWhatIsStoredAfterNotesAndReorder)
{
    const qint64 a = track(QStringLiteral("A")), b = track(QStringLiteral("B")), c = track(QStringLiteral("C"));
    const auto setlist = sc::create_setlist(profile_id, QStringLiteral("Friday"));
    sc::set_tracks(setlist.id, {a, b, c});
    SetlistView view(profile_id);
    view.resize(1280, 800);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    SetlistEditor* editor = view.editor();
    QListView* list = view.list_panel()->view();
    // Clicks the setlist's row and checks it is loaded; a failed ASSERT inside the lambda ends
    // only the lambda.
    const auto click_setlist = [&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.list_panel()->model()->index(0)).center());
        ASSERT_EQ(editor->setlist_id(), setlist.id);
    };
    click_setlist();

    // Notes typed, the setlist clicked again, then a rename: the notes stay.
    editor->notes_box()->setFocus();
    // Typed notes, then the focus moves to the entry list.
    QTest::keyClicks(editor->notes_box(), QStringLiteral("Encore: C"));
    editor->entry_list()->setFocus();
    click_setlist();
    // Clicking the setlist again keeps the notes just typed.
    EXPECT_EQ(editor->notes_box()->toPlainText(), QStringLiteral("Encore: C"));
    prompter.texts.push_back(QStringLiteral("Saturday"));
    QTest::mouseClick(editor->rename_button(), Qt::LeftButton);
    EXPECT_EQ(sc::get_setlist(setlist.id)->name, QStringLiteral("Saturday"));
    // The rename keeps the notes.
    EXPECT_EQ(sc::get_setlist(setlist.id)->notes, QStringLiteral("Encore: C"));

    // A reorder, a click on the setlist: the new order shows, a later drag moves from it (not
    // from the order before), and Delete removes the top row shown.
    EntryListView* entries = editor->entry_list();
    // The rectangle of a shown row in the entry list.
    const auto row_rect = [&](int row) { return entries->visualRect(editor->entry_model()->index(row)); };
    // Row 2 to the top: c, a, b.
    drop(entries, QByteArray::number(setlist.id) + ":2", row_rect(0).topLeft() + QPoint(5, 1));
    ASSERT_EQ(stored_order(setlist.id), (std::vector<qint64>{c, a, b}));
    click_setlist();
    // Loading the setlist again shows the stored order.
    EXPECT_EQ(entry_texts(*editor), (L({"  1.  C", "  2.  A", "  3.  B"})));
    // Row 0 (c), dropped 5 pixels in and 1 pixel above the bottom of row 1 (a), goes after a: a,
    // c, b.
    drop(entries, QByteArray::number(setlist.id) + ":0", row_rect(1).bottomLeft() - QPoint(-5, 1));
    EXPECT_EQ(stored_order(setlist.id), (std::vector<qint64>{a, c, b}));
    click_setlist();
    EXPECT_EQ(entry_texts(*editor), (L({"  1.  A", "  2.  C", "  3.  B"})));
    // Delete on row 0 removes a, the top row shown after the last load: c, b.
    entries->setFocus();
    entries->selectionModel()->setCurrentIndex(editor->entry_model()->index(0), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(entries, Qt::Key_Delete);
    EXPECT_EQ(stored_order(setlist.id), (std::vector<qint64>{c, b}));
    // The list hands out every write: a click gives the stored setlist.
    QSignalSpy selected(view.list_panel(), &SetlistListPanel::setlist_selected);
    click_setlist();
    ASSERT_EQ(selected.size(), 1);
    // The setlist handed out is the stored one: two entries, and the notes typed earlier.
    const auto handed = selected.front().front().value<SetlistPtr>();
    EXPECT_EQ(handed->tracks.get().size(), 2u);
    EXPECT_EQ(handed->notes, QStringLiteral("Encore: C"));

    // Notes typed, then another setlist clicked straight away: the notes are stored with their
    // setlist (the list refreshes on the way) and the click loads the other one.
    const auto other = sc::create_setlist(profile_id, QStringLiteral("Other"));
    // The refresh lists the new setlist; the two rows' order is not assumed, so the other row is
    // found by its id.
    view.list_panel()->refresh();
    const int other_row = view.list_panel()->setlist_ids().front() == other.id ? 0 : 1;
    editor->notes_box()->setFocus();
    editor->notes_box()->moveCursor(QTextCursor::End);
    // Appended at the end of the stored notes, without the box losing the focus first.
    QTest::keyClicks(editor->notes_box(), QStringLiteral(", B"));
    // A single click on the other setlist, straight after the typing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(view.list_panel()->model()->index(other_row)).center());
    EXPECT_EQ(editor->setlist_id(), other.id);
    // The other setlist's empty notes replace the text in the box.
    EXPECT_EQ(editor->notes_box()->toPlainText(), QString());
    // The notes typed before the click went to their own setlist, not the other one.
    EXPECT_EQ(sc::get_setlist(setlist.id)->notes, QStringLiteral("Encore: C, B"));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

TEST_F(SetlistsTest, PdfFailureShowsItsMessageAndChangesNothing)
{
    // Any setlist with one track will do for the failing export.
    auto editor = editor_with({track(QStringLiteral("A"))});
    // A file where the PDF folder should be: nothing can be written below it.
    QDir(config::PDF_DIR()).removeRecursively();
    // An empty file takes the PDF folder's path, so nothing can be written below it.
    QFile blocker(config::PDF_DIR());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::mouseClick(editor->pdf_button(), Qt::LeftButton);
    // The file is removed right after the click, before any ASSERT could end the test early and
    // leave it in place.
    QFile::remove(config::PDF_DIR());
    const auto boxes = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(boxes.size(), 1u);
    // One error box, under the PDF error title and with a message.
    EXPECT_EQ(boxes[0].title, _("setl_pdf_error_title"));
    EXPECT_FALSE(boxes[0].text.isEmpty());
    // Nothing is handed over for opening after a failed export.
    EXPECT_TRUE(opener.opened.empty());
    // The file name turns slash and backslash into dashes, independent of the failure.
    EXPECT_EQ(setlist_pdf_name(QStringLiteral("a/b\\c"), 1), QStringLiteral("Setlist_a-b-c.pdf"));
}

TEST_F(SetlistsTest, ALongNameGivesAPdfUnderANameCutToTheFileSystem)
{
    // 304 characters, most of them two or four bytes long in UTF-8: 784 bytes in all.
    const QString name = QStringLiteral("Sommernacht ") + QStringLiteral("ü😀ö").repeated(96) + QStringLiteral("Ende");
    // 12 characters + 96 * 3 + 4 = 304 code points; in UTF-8, 12 + 96 * (2 + 4 + 2) + 4 = 784
    // bytes, far over a file name's limit.
    ASSERT_EQ(name.toUcs4().size(), 304);
    auto editor = editor_with({track(QStringLiteral("Opening Tune"))}, name);
    // The name makes the export fail unless it is cut to a valid file name.
    QTest::mouseClick(editor->pdf_button(), Qt::LeftButton);
    ASSERT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty())
        << prompter.calls_of(QStringLiteral("critical"))[0].text.toStdString();
    ASSERT_EQ(opener.opened.size(), 1u);
    const QFileInfo written(opener.opened[0]);
    EXPECT_TRUE(written.isFile());
    // The file is written directly in the PDF folder.
    EXPECT_EQ(written.absolutePath(), QFileInfo(config::PDF_DIR()).absoluteFilePath());
    // The name is cut to at most 255 bytes and keeps more than 245, so little more is dropped than
    // the limit needs.
    EXPECT_LE(written.fileName().toUtf8().size(), 255);
    EXPECT_GT(written.fileName().toUtf8().size(), 245);
    // The prefix and the start of the setlist name survive the cut; the ".pdf" ending is kept
    // after it.
    EXPECT_TRUE(written.fileName().startsWith(QStringLiteral("Setlist_Sommernacht ü😀ö")))
        << written.fileName().toStdString();
    EXPECT_TRUE(written.fileName().endsWith(QStringLiteral(".pdf")));
    const auto text =
        testing_support::run_program(QStringLiteral("pdftotext"), {written.filePath(), QStringLiteral("-")});
    ASSERT_EQ(text.exit_code, 0) << text.err.toStdString();
    // The file is a readable PDF with the track.
    EXPECT_TRUE(text.out.contains(QStringLiteral("Opening Tune")));
}

TEST(SetlistPdfName, EveryCharacterASystemRefusesBecomesADash)
{
    // Line breaks, tabs, other control characters, slash, backslash, colon, bidi and invisible
    // format characters each become a dash; trailing dots and blanks go ("Ende. " gives
    // "Setlist_Ende.pdf"); a name of only dots and blanks gives "Setlist-7.pdf", with a dash,
    // which no typed name such as "7" ("Setlist_7.pdf") can yield; a leading dot, umlauts and
    // emoji stay.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Sommer\nfest"), QStringLiteral("Setlist_Sommer-fest.pdf")}, // a line break from the title
        {QStringLiteral("a\rb\tc\x01"
                        "d\x7f"),
         QStringLiteral("Setlist_a-b-c-d-.pdf")},
        {QStringLiteral("a/b\\c:d"), QStringLiteral("Setlist_a-b-c-d.pdf")},
        {QStringLiteral("Ende. "), QStringLiteral("Setlist_Ende.pdf")},
        // Nothing but dots and blanks: the setlist's number keeps each one its own file, in a
        // form no typed name gives, so a setlist named "7" keeps its own too.
        {QString(), QStringLiteral("Setlist-7.pdf")},
        {QStringLiteral("..."), QStringLiteral("Setlist-7.pdf")},
        {QStringLiteral("."), QStringLiteral("Setlist-7.pdf")},
        {QStringLiteral(" . . "), QStringLiteral("Setlist-7.pdf")},
        {QStringLiteral("7"), QStringLiteral("Setlist_7.pdf")},
        {QStringLiteral("-7"), QStringLiteral("Setlist_-7.pdf")},
        {QStringLiteral(".hidden"), QStringLiteral("Setlist_.hidden.pdf")},
        {QStringLiteral("Über 😀"), QStringLiteral("Setlist_Über 😀.pdf")},
        {QStringLiteral("RLO\u202Efdp.exe"), QStringLiteral("Setlist_RLO-fdp.exe.pdf")},
        {QStringLiteral("a\u2028b\u200Bc\uFEFF"), QStringLiteral("Setlist_a-b-c-.pdf")},
    };
    // The same setlist number, 7, for each case.
    for (const auto& [name, file] : cases)
        EXPECT_EQ(setlist_pdf_name(name, 7), file) << name.toStdString();
}

TEST_F(SetlistsTest, ViewSwitchesRefreshTheirTabAndTheSectionIsInTheWindow)
{
    // The view is built before anything exists, so both tabs start out empty.
    SetlistView view(profile_id);
    EXPECT_EQ(view.tabs()->count(), 2);
    EXPECT_EQ(view.tabs()->objectName(), QStringLiteral("_tabs"));
    // Created after the view, so neither tab lists them yet.
    track(QStringLiteral("Later"));
    sc::create_setlist(profile_id, QStringLiteral("Later too"));
    EXPECT_EQ(view.track_db()->model()->rowCount(), 0);
    // Switching to the track tab refreshes it: the new track appears, while the setlist list is
    // still not refreshed.
    view.tabs()->setCurrentIndex(SetlistView::IDX_TRACK_DB);
    EXPECT_EQ(view.track_db()->model()->rowCount(), 1);
    EXPECT_EQ(view.list_panel()->model()->rowCount(), 0);
    // Switching back to the setlists tab refreshes the list, which shows the new setlist.
    view.tabs()->setCurrentIndex(SetlistView::IDX_SETLISTS);
    EXPECT_EQ(view.list_panel()->model()->rowCount(), 1);
}

} // namespace
