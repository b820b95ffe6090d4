/*
 * GoogleTest cases that build the main window and the program's dialogs under Qt and check pages,
 * sidebar, top bar, status bar, theme switching, and the shipped style sheets. MainWindowTest
 * points the theme at a temporary styles directory that holds only a dark sheet and turns dark
 * mode on, so every window built in those cases loads that sheet. The screen cases each run one
 * named case again in a child process for each screen size through passes_on_screen. That case
 * reads its size from own_screen and skips when it is empty. with_frame, buttons_in_sight and
 * expect_least_size share one window-frame allowance, kWindowsFrame. The style sheet cases read
 * files under TARVELLO_SOURCE_DIR and reset the styles directory when they finish.
 */
#include "config.h"
#include "controllers/contact_controller.h"
#include "i18n.h"
#include "services/import_service.h"
#include "services/reminder_service.h"
#include "support/fixtures.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/contacts/contacts_view.h"
#include "ui/contracts/contract_dialogs.h"
#include "ui/finance/invoice_dialog.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/setlists/setlist_view.h"
#include "ui/setlists/track_dialog.h"
#include "ui/startup_reminder_dialog.h"
#include "ui/theme.h"
#include "ui/topbar.h"
#include "ui/widgets/activity_report.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/search_choice.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

using i18n::_;
using ui::MainWindow;

namespace {

// Writes `content` to `path`. An assertion failure here marks the test failed but returns only
// from this helper, so the calling test goes on.
void write_file(const QString& path, const QByteArray& content)
{
    // QSaveFile writes to a temporary file and moves it into place on commit, so the theme never
    // reads a half-written sheet.
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    ASSERT_TRUE(file.commit());
}

// A section view with tabs, as the gigs view will be: it exposes its QTabWidget as "_tabs".
QWidget* tabbed_view(int tab_count)
{
    // The view owns the QTabWidget and the QTabWidget owns its pages. The view itself has no
    // parent, so the caller hands it to replace_view, which places it in the window.
    auto* view = new QWidget;
    auto* tabs = new QTabWidget(view);
    // tabs_of finds the tab widget by this object name, so without it an alias entry could not
    // switch tabs.
    tabs->setObjectName(ui::TABS_OBJECT_NAME);
    for (int i = 0; i < tab_count; ++i)
        tabs->addTab(new QWidget, QStringLiteral("tab %1").arg(i));
    return view;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before any theme call and before any window is built in the test.
        config::init();
        // From here on the theme reads sheets from the temporary directory. It holds no light.qss
        // until a test writes one, so switching to light finds no file.
        theme::set_styles_dir(styles.path());
        // The dark sheet is written before any window exists, so each window loads exactly this
        // text.
        write_file(styles.filePath(QStringLiteral("dark.qss")), "QMainWindow { background: #101010; }");
        theme::set_dark(true);
    }
    // Clearing the directory keeps later tests that run without this fixture from reading a
    // temporary directory that has already been removed.
    void TearDown() override { theme::set_styles_dir({}); }

    // A new, empty directory for each test, removed when the fixture is destroyed.
    QTemporaryDir styles;
};

TEST_F(MainWindowTest, StartsWithTitleSizesPlaceholdersStatusAndDashboardMarked)
{
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarvello 1.0.0"));
    EXPECT_EQ(window.minimumSize(), QSize(1280, 768));
    // A hard assertion, so the loop below never reads a stack index past the last page.
    ASSERT_EQ(window.stack()->count(), 9);
    int index = 0;
    // Stack pages follow the order of ui::sections(), so index i in the stack is the i-th section.
    for (const ui::Section& section : ui::sections()) {
        // qobject_cast yields null for any page that is not a placeholder, which fails with the
        // section key in the message.
        auto* page = qobject_cast<ui::PlaceholderView*>(window.stack()->widget(index++));
        ASSERT_NE(page, nullptr) << section.key.toStdString();
        EXPECT_EQ(window.view(section.key), page);
        EXPECT_EQ(page->title(), section.emoji + QLatin1Char(' ') + _(section.label_key));
        const auto* label = page->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(_("placeholder_soon")));
    }
    EXPECT_EQ(window.stack()->currentWidget(), window.view(QStringLiteral("dashboard")));
    EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("dashboard"));
    EXPECT_EQ(window.status_bar()->objectName(), QStringLiteral("AppStatusBar"));
    EXPECT_EQ(window.status_bar()->currentMessage(), QStringLiteral("Bereit  |  Tarvello gestartet"));
    // The window applies the file's text unchanged.
    EXPECT_EQ(window.styleSheet(), QStringLiteral("QMainWindow { background: #101010; }"));
    EXPECT_TRUE(theme::is_dark());
}

/// A window manager's frame as Windows draws it around a window (GNOME and KDE draw less): a
/// title bar of 31 px and borders of 8 px. The offscreen platform draws none.
const QMargins kWindowsFrame(8, 31, 8, 8);

/// Where `window` lies on the screen once a window manager has framed it: the frame's corner at
/// the window's position, as window managers place it, around the window's size.
QRect with_frame(const QWidget* window)
{
    // The offscreen platform draws no frame, so the window's own top-left stands for the frame's
    // corner. The size grows by 16 in width (8 + 8) and by 39 in height (31 + 8). For example,
    // 1440x900 becomes 1456x939.
    return {window->frameGeometry().topLeft(), window->size().grownBy(kWindowsFrame)};
}

/// Whether every visible button of `window` outside a scrolling area lies inside the window and,
/// with it, inside `available`; names the first one that does not.
testing::AssertionResult buttons_in_sight(QWidget* window, const QRect& available)
{
    // findChildren searches the whole tree, so this covers buttons nested at any depth.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // isVisibleTo ignores whether the window itself is shown, so buttons hidden by their own
        // parents are skipped.
        if (!button->isVisibleTo(window))
            continue;
        bool scrolled = false;
        // Walks up the parents as far as the window. A button inside any scroll area can be
        // scrolled into view, so it is not held to the window's bounds.
        for (QWidget* up = button->parentWidget(); up && up != window; up = up->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(up);
        if (scrolled)
            continue;
        // The same rectangle twice: once relative to the window, to test it against the window's
        // own rect, and once in screen coordinates, to test it against `available`.
        const QRect in_window(button->mapTo(window, QPoint(0, 0)), button->size());
        const QRect on_screen(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!window->rect().contains(in_window) || !available.contains(on_screen))
            return testing::AssertionFailure() << "\"" << button->text().toStdString() << "\" at "
                                               << on_screen.x() << "," << on_screen.y() << " "
                                               << on_screen.width() << "x" << on_screen.height();
    }
    return testing::AssertionSuccess();
}

/// A least size as it should be on `screen`: `minimum` where the screen holds it with a frame,
/// else no more than the screen's room.
void expect_least_size(const QWidget* window, const QSize& minimum, const QSize& screen)
{
    // The room a framed window can use. A 1366x768 screen gives 1350x729. Against 1280x768 that
    // needs minimumWidth >= 1280, and minimumHeight <= 729 because 768 does not fit.
    const QSize room = screen.shrunkBy(kWindowsFrame);
    // A minimum of 0 in a dimension always takes this branch, and the check then holds for any
    // size.
    if (minimum.width() <= room.width())
        EXPECT_GE(window->minimumWidth(), minimum.width());
    else
        EXPECT_LE(window->minimumWidth(), room.width());
    if (minimum.height() <= room.height())
        EXPECT_GE(window->minimumHeight(), minimum.height());
    else
        EXPECT_LE(window->minimumHeight(), room.height());
}

// The window on the screen it opens on: this case runs in a child process for each screen size
// (see passes_on_screen), and is skipped in the process that runs the others.
TEST_F(MainWindowTest, OpensAtItsStartSizeWhereTheScreenHoldsItElseInsideTheScreen)
{
    // Empty in the process that runs the other cases; in a child process, the size of the screen
    // it was started for.
    const QSize screen = testing_support::own_screen();
    if (screen.isEmpty())
        GTEST_SKIP() << "runs on a screen of its own";
    MainWindow window;
    window.show();
    // Lets the show and the window's placement take effect before any geometry is read.
    QApplication::processEvents();
    const QRect available = window.screen()->availableGeometry();
    // Checks that the child really got the screen it was asked for. Without this, the checks below
    // would test some other size.
    ASSERT_EQ(available.size(), screen);
    // With its frame, title bar included, the window lies on the screen; so do all its buttons,
    // the sidebar's entries and the top bar's included.
    const QRect framed = with_frame(&window);
    EXPECT_TRUE(available.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                            << framed.height();
    EXPECT_TRUE(buttons_in_sight(&window, available));
    // The minimum size holds where the screen holds it, and gives way to a smaller screen.
    expect_least_size(&window, QSize(1280, 768), screen);
    // The start size is demanded only where the screen holds 1440x900 plus an allowance of 16 x 40
    // for the frame. 1920x1080 qualifies; 1366x768 and 1280x800 do not.
    if (screen.width() >= 1440 + 16 && screen.height() >= 900 + 40) {
        EXPECT_EQ(window.size(), QSize(1440, 900));
    }
}

TEST(MainWindowScreens, TheStartSizeHoldsWhereItFitsAndSmallScreensGetAWindowInside)
{
    // Each size starts a child process running the case above on a screen of that size, and the
    // loop reports which size failed.
    for (const QSize& screen :
         {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 800), QSize(1280, 720), QSize(1024, 600)}) {
        EXPECT_TRUE(testing_support::passes_on_screen(
            screen, QStringLiteral("MainWindowTest.OpensAtItsStartSizeWhereTheScreenHoldsItElseInsideTheScreen")))
            << screen.width() << "x" << screen.height();
    }
    // The room less the frame's allowance; never below the minimum.
    const QSize minimum(1280, 768), wanted(1440, 900);
    // Each dimension takes the wanted size, cut to the room and then raised to the minimum. Here
    // the room holds 1440x900, so the result is the wanted size.
    EXPECT_EQ(ui::size_within(wanted, minimum, QSize(1904, 1040)), wanted);
    // Width: the room of 1350 is under the wanted 1440, so 1350. Height: the room of 728 is under
    // the minimum of 768, so 768.
    EXPECT_EQ(ui::size_within(wanted, minimum, QSize(1350, 728)), QSize(1350, 768));
    // Both dimensions of the room lie below the minimum, so the minimum wins in each.
    EXPECT_EQ(ui::size_within(wanted, minimum, QSize(1264, 760)), minimum);
    // The width keeps the wanted 1440, and the height is cut to the room's 860, which is still
    // above the minimum of 768.
    EXPECT_EQ(ui::size_within(wanted, minimum, QSize(1600, 860)), QSize(1440, 860));
}

/// The dialogs of the program over the main window, with the data they show.
class DialogsOnScreens : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the controller calls below have a database to write to.
        DatabaseTest::SetUp();
        profile = contact_controller::get_default_profile_id();
        contact = contact_controller::create_contact(profile, {{QStringLiteral("name"), QStringLiteral("Club Kompass")}}).id;
        // Gives the profile a contact with a next action dated today before any dialog reads the
        // profile's data.
        contact_controller::set_next_action(contact, QStringLiteral("Vertrag schicken"), QDate::currentDate());
    }

    // Ids filled in by SetUp; 0 until then.
    qint64 profile = 0;
    qint64 contact = 0;
};

/// The name of a class without its namespaces.
QString bare_name(const char* name)
{
    // Takes the part after the last "::", so "ui::gigs::GigDialog" gives "GigDialog". A name
    // without "::" is returned whole.
    return QString::fromLatin1(name).section(QStringLiteral("::"), -1);
}

// Every dialog of the program on the screen this case runs on (see passes_on_screen), shown over
// the main window under the shipped style sheet: with its frame it lies on the screen, its buttons
// are in sight, and its least size is the one it has on a large screen where the screen holds that
// and gives way where not. The cases are all the dialog classes of the views.
TEST_F(DialogsOnScreens, EveryDialogLiesOnTheScreenWithItsFrame)
{
    const QSize screen = testing_support::own_screen();
    if (screen.isEmpty())
        GTEST_SKIP() << "runs on a screen of its own";
    MainWindow window;
    // false chooses the light sheet, the same way true selects dark.qss in the style sheet test
    // below.
    window._load_stylesheet(false);
    window.show();
    QApplication::processEvents();
    const QRect available = window.screen()->availableGeometry();
    ASSERT_EQ(available.size(), screen);
    // One parsed card, so the import preview has a row to show.
    const auto parsed = import_service::parse_vcard_data("BEGIN:VCARD\nVERSION:3.0\nFN:Anna Berg\nEND:VCARD\n");
    struct Case {
        // A dimension of 0 demands nothing in that direction, because expect_least_size's check
        // against 0 always holds.
        QSize minimum; ///< on a large screen
        // Builds a fresh dialog, parented to the window so it opens over it.
        std::function<QDialog*()> make;
    };
    const Case cases[] = {
        {{540, 0}, [&] { return new ui::gigs::GigDialog(profile, std::nullopt, std::nullopt, std::nullopt, &window); }},
        {{360, 0}, [&] { return new ui::gigs::ReminderDialog(&window); }},
        {{420, 0}, [&] { return new ui::HelpDialog(&window); }},
        {{820, 640}, [&] { return new ui::finance::InvoiceDialog(profile, std::nullopt, &window); }},
        {{820, 600}, [&] { return new ui::finance::OfferDialog(profile, std::nullopt, &window); }},
        {{380, 0}, [&] { return new ui::finance::PaymentDialog(250.0, &window); }},
        {{440, 0}, [&] { return new ui::setlists::TrackDialog(std::nullopt, &window); }},
        {{600, 460}, [&] { return new ui::setlists::TrackPickerDialog(profile, {}, &window); }},
        {{480, 420},
         [&] {
             return new ui::SearchChoiceDialog(i18n::_("setl_link_gig_title"), i18n::_("setl_link_gig_label"),
                                               i18n::_("setl_link_gig_search_ph"),
                                               ui::setlists::gig_link_search(profile), &window);
         }},
        {{520, 0}, [&] { return new ui::contacts::ContactDialog(std::nullopt, &window); }},
        {{600, 400}, [&] { return new ui::contacts::ImportPreviewDialog(parsed, &window); }},
        {{400, 0}, [&] { return new ui::contacts::CommLogDialog(&window); }},
        {{540, 0}, [&] { return new ui::contracts::NewContractDialog(profile, &window); }},
        {{500, 0},
         [&] {
             return new ui::contracts::EmailSendDialog(QStringLiteral("info@kompass.example"), QStringLiteral("Vertrag"),
                                                       QStringLiteral("Hallo"), QStringLiteral("/tmp/vertrag.pdf"), &window);
         }},
        {{720, 500}, [&] { return new ui::ActivityReportDialog(profile, &window); }},
        {{480, 0},
         [&] { return ui::build_startup_dialog(reminder_service::get_startup_alerts(profile), &window).release(); }},
    };
    QSet<QString> covered;
    for (const Case& c : cases) {
        // Deleted at the end of each pass, before the next dialog is built. Deleting a child also
        // removes it from its parent, the window.
        std::unique_ptr<QDialog> dialog(c.make());
        SCOPED_TRACE(dialog->metaObject()->className());
        // Walks the whole superclass chain, so one case also covers every dialog class it derives
        // from.
        for (const QMetaObject* meta = dialog->metaObject(); meta; meta = meta->superClass())
            covered << bare_name(meta->className());
        dialog->show();
        // Lets the dialog be shown, laid out and placed before its geometry is read.
        QApplication::processEvents();
        const QRect framed = with_frame(dialog.get());
        EXPECT_TRUE(available.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                                << framed.height();
        EXPECT_TRUE(buttons_in_sight(dialog.get(), available));
        expect_least_size(dialog.get(), c.minimum, screen);
        // Hidden before the next dialog opens, so only one dialog is on screen at a time.
        dialog->hide();
    }
    // Every dialog class of the views is among the cases.
    const QRegularExpression dialog_class(QStringLiteral("class (\\w+) : public (\\w+Dialog)\\b"));
    // Scans every header under src/ui, subdirectories included.
    QDirIterator sources(QStringLiteral(TARVELLO_SOURCE_DIR "/src/ui"), {QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
    int classes = 0;
    while (sources.hasNext()) {
        QFile file(sources.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto found = dialog_class.globalMatch(QString::fromUtf8(file.readAll()));
        while (found.hasNext()) {
            const QString name = found.next().captured(1);
            ++classes;
            EXPECT_TRUE(covered.contains(name)) << name.toStdString() << " is no case";
        }
    }
    // A floor on the number found, so a wrong path or a regex that matches nothing cannot pass
    // with zero classes.
    EXPECT_GE(classes, 15);
}

TEST(DialogScreens, EveryDialogLiesOnCommonScreens)
{
    // Runs the dialog case in a child process for each size.
    for (const QSize& screen : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 720), QSize(1024, 600)}) {
        EXPECT_TRUE(testing_support::passes_on_screen(
            screen, QStringLiteral("DialogsOnScreens.EveryDialogLiesOnTheScreenWithItsFrame")))
            << screen.width() << "x" << screen.height();
    }
}

TEST_F(MainWindowTest, PlaceholderTitleIsEscapedInItsRichTextLabel)
{
    ui::PlaceholderView page(QStringLiteral("<b>A & B</b>"));
    const auto* label = page.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // Both the angle brackets and the ampersand reach the label as entities, so the label shows
    // the title as typed rather than as bold text.
    EXPECT_TRUE(label->text().contains(QStringLiteral("&lt;b&gt;A &amp; B&lt;/b&gt;")));
}

TEST_F(MainWindowTest, ClickingAnEntryShowsItsPageAndMarksItAlone)
{
    MainWindow window;
    window.show();
    ui::Sidebar* sidebar = window.sidebar();
    // contacts comes again at the end, so the test also shows that an entry already visited can be
    // chosen again after others.
    for (const QString& key : {QStringLiteral("contacts"), QStringLiteral("settings"), QStringLiteral("backup"),
                              QStringLiteral("contacts")}) {
        QTest::mouseClick(sidebar->button(key), Qt::LeftButton);
        EXPECT_EQ(window.stack()->currentWidget(), window.view(key)) << key.toStdString();
        EXPECT_EQ(sidebar->marked(), key);
        int checked = 0;
        // Counts the checked buttons across all sections, which proves that only one entry is
        // marked at any time.
        for (const ui::Section& section : ui::sections())
            checked += sidebar->button(section.key)->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
    }
    // An unknown key marks nothing and switches nothing.
    sidebar->select(QStringLiteral("nowhere"));
    EXPECT_EQ(window.stack()->currentWidget(), window.view(QStringLiteral("contacts")));
    EXPECT_EQ(sidebar->marked(), QString());
}

TEST_F(MainWindowTest, CollapseGivesSixtyPixelsAndGlyphsExpandRestoresLabels)
{
    MainWindow window;
    window.show();
    ui::Sidebar* sidebar = window.sidebar();
    EXPECT_EQ(sidebar->width(), 220);
    EXPECT_EQ(sidebar->header()->text(), QStringLiteral("🎵 Tarvello"));
    EXPECT_EQ(sidebar->collapse_button()->text(), QStringLiteral("◀"));
    // A doubled ampersand in a button's text draws one "&", because a single one would mark a
    // mnemonic.
    EXPECT_EQ(sidebar->button(QStringLiteral("gigs"))->text(), QStringLiteral("🎵  Gigs && Booking"));

    // Collapsing goes through the button's click, the same path a user takes.
    QTest::mouseClick(sidebar->collapse_button(), Qt::LeftButton);
    EXPECT_TRUE(sidebar->is_collapsed());
    EXPECT_EQ(sidebar->minimumWidth(), 60);
    EXPECT_EQ(sidebar->maximumWidth(), 60);
    EXPECT_EQ(sidebar->header()->text(), QStringLiteral("🎵"));
    EXPECT_EQ(sidebar->collapse_button()->text(), QStringLiteral("▶"));
    for (const ui::Section& section : ui::sections()) {
        ui::NavButton* button = sidebar->button(section.key);
        EXPECT_EQ(button->text(), section.emoji);
        EXPECT_EQ(button->maximumWidth(), 60);
    }
    // The marked entry and the page stay as they were.
    EXPECT_EQ(sidebar->marked(), QStringLiteral("dashboard"));

    // toggle_collapse is the method the click reaches, so calling it directly must undo the
    // collapse as well.
    sidebar->toggle_collapse();
    EXPECT_FALSE(sidebar->is_collapsed());
    EXPECT_EQ(sidebar->maximumWidth(), 220);
    EXPECT_EQ(sidebar->header()->text(), QStringLiteral("🎵 Tarvello"));
    EXPECT_EQ(sidebar->collapse_button()->text(), QStringLiteral("◀"));
    for (const ui::Section& section : ui::sections()) {
        ui::NavButton* button = sidebar->button(section.key);
        // full_label is compared here because it keeps the label text that the collapsed state
        // replaced with the emoji.
        EXPECT_EQ(button->full_label(), section.emoji + QStringLiteral("  ") + _(section.label_key));
        EXPECT_EQ(button->maximumWidth(), 220);
    }
}

TEST_F(MainWindowTest, CalendarAliasShowsGigsOnTabTwoAndMarksCalendarAlone)
{
    MainWindow window;
    window.show();
    // Four tabs, so tab index 2 exists.
    QWidget* gigs = tabbed_view(4);
    window.replace_view(QStringLiteral("gigs"), gigs);
    // A click on "calendar" will show the gigs view on its tab 2 and mark "calendar" rather than
    // "gigs".
    window.sidebar_alias(QStringLiteral("calendar"), QStringLiteral("gigs"), 2);
    // Records every navigation the sidebar emits, to show that the alias entry emits none of its
    // own.
    QSignalSpy nav(window.sidebar(), &ui::Sidebar::nav_clicked);
    QTabWidget* tabs = ui::tabs_of(gigs);
    ASSERT_NE(tabs, nullptr);

    // The second round clicks while the view is already shown, to prove the tab is still set to 2.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(window.sidebar()->button(QStringLiteral("calendar")), Qt::LeftButton);
        EXPECT_EQ(window.stack()->currentWidget(), gigs);
        EXPECT_EQ(tabs->currentIndex(), 2);
        EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("calendar"));
        EXPECT_TRUE(window.sidebar()->button(QStringLiteral("calendar"))->isChecked());
        EXPECT_FALSE(window.sidebar()->button(QStringLiteral("gigs"))->isChecked());
    }
    EXPECT_EQ(nav.count(), 0); // the alias entry emits no navigation of its own

    // "gigs" shows the same view on the tab it was left on.
    tabs->setCurrentIndex(1);
    QTest::mouseClick(window.sidebar()->button(QStringLiteral("gigs")), Qt::LeftButton);
    EXPECT_EQ(window.stack()->currentWidget(), gigs);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("gigs"));

    // A target without tabs is shown all the same; an unknown alias key changes nothing.
    window.sidebar_alias(QStringLiteral("nowhere"), QStringLiteral("gigs"), 0);
    // The dashboard placeholder has no tab widget, so tab 3 is ignored and only the page is
    // switched.
    window.sidebar_alias(QStringLiteral("backup"), QStringLiteral("dashboard"), 3);
    QTest::mouseClick(window.sidebar()->button(QStringLiteral("backup")), Qt::LeftButton);
    EXPECT_EQ(window.stack()->currentWidget(), window.view(QStringLiteral("dashboard")));
    EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("backup"));
}

TEST_F(MainWindowTest, ReplaceViewKeepsThePositionAndDeletesThePlaceholderLater)
{
    MainWindow window;
    // A QPointer turns null once the placeholder is deleted, which the check below relies on.
    QPointer<QWidget> old = window.view(QStringLiteral("finance"));
    const int position = window.stack()->indexOf(old);
    auto* finance = new QWidget;
    window.replace_view(QStringLiteral("finance"), finance);
    EXPECT_EQ(window.stack()->indexOf(finance), position);
    EXPECT_EQ(window.stack()->count(), 9);
    EXPECT_EQ(window.view(QStringLiteral("finance")), finance);
    // The placeholder leaves the stack at once, even though it is not deleted yet.
    EXPECT_EQ(window.stack()->indexOf(old), -1);
    // Runs pending deleteLater calls, so the placeholder is deleted before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    auto* extra = new QWidget;
    // A key the window does not know is appended after the nine pages, at index 9.
    window.replace_view(QStringLiteral("extra"), extra);
    EXPECT_EQ(window.stack()->indexOf(extra), 9);

    // The real dashboard replaces the visible placeholder; select shows it and marks it alone.
    auto* dashboard = new QWidget;
    window.replace_view(QStringLiteral("dashboard"), dashboard);
    // Selecting away first means the return to dashboard really switches pages, which shows that
    // select reaches the replacement widget.
    window.sidebar()->select(QStringLiteral("contacts"));
    window.sidebar()->select(QStringLiteral("dashboard"));
    EXPECT_EQ(window.stack()->currentWidget(), dashboard);
    EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("dashboard"));
}

TEST_F(MainWindowTest, StatusMessageStaysUntilTheNextOne)
{
    MainWindow window;
    auto* child = new QLabel;
    window.replace_view(QStringLiteral("backup"), child);
    // Called on a widget inside the window, which finds the window's status bar through the
    // widget.
    ui::show_status(child, QStringLiteral("Backup erstellt"));
    // Waits so that a message delivered through the event loop has arrived.
    QTest::qWait(50);
    EXPECT_EQ(window.status_bar()->currentMessage(), QStringLiteral("Backup erstellt"));
    window.set_status(QStringLiteral("Noch eins"));
    EXPECT_EQ(window.status_bar()->currentMessage(), QStringLiteral("Noch eins"));
    QLabel outside;
    // A widget in no window has no status bar to reach, so the message is dropped.
    ui::show_status(&outside, QStringLiteral("ignored")); // no window: nothing happens
    EXPECT_EQ(window.status_bar()->currentMessage(), QStringLiteral("Noch eins"));
}

TEST_F(MainWindowTest, LightWithoutItsFileKeepsTheSheetAndClearsTheFlag)
{
    MainWindow window;
    window.show();
    const QString dark_sheet = window.styleSheet();
    // The fixture's directory holds no light.qss, so switching to light finds no file.
    QTest::mouseClick(window.topbar()->theme_button(), Qt::LeftButton);
    EXPECT_FALSE(theme::is_dark());
    EXPECT_FALSE(window.topbar()->dark_mode());
    EXPECT_EQ(window.topbar()->theme_button()->text(), QStringLiteral("🌙"));
    EXPECT_EQ(window.styleSheet(), dark_sheet);

    // The search popup follows the flag, not the sheet on screen.
    window.topbar()->search_popup()->show_results({});
    // The popup's own sheet is chosen by the light flag, while the window still shows the dark
    // sheet.
    EXPECT_TRUE(window.topbar()->search_popup()->styleSheet().contains(QStringLiteral("#c5cae9")));

    // Light now has its file for the next switch to light.
    write_file(styles.filePath(QStringLiteral("light.qss")), "QMainWindow { background: #fafafa; }");
    // Collapse and page are changed before the switches, to prove the switches keep them.
    window.sidebar()->toggle_collapse();
    window.sidebar()->select(QStringLiteral("finance"));
    QTest::mouseClick(window.topbar()->theme_button(), Qt::LeftButton); // back to dark
    EXPECT_TRUE(theme::is_dark());
    EXPECT_EQ(window.topbar()->theme_button()->text(), QStringLiteral("☀️"));
    QTest::mouseClick(window.topbar()->theme_button(), Qt::LeftButton); // light, now with its file
    EXPECT_EQ(window.styleSheet(), QStringLiteral("QMainWindow { background: #fafafa; }"));
    // A switch keeps page, marked entry and collapsed state.
    EXPECT_EQ(window.stack()->currentWidget(), window.view(QStringLiteral("finance")));
    EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("finance"));
    EXPECT_TRUE(window.sidebar()->is_collapsed());
}

TEST_F(MainWindowTest, ShortcutsFocusTheSearchAndOpenTheQuickAddMenu)
{
    MainWindow window;
    window.show();
    window.activateWindow();
    // Shortcuts reach the window only while it is active, so the test waits for activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* search = window.topbar()->search_field();
    search->setText(QStringLiteral("abc"));
    // Focus is put on a sidebar button, so Ctrl+F has to move it to the search field.
    window.sidebar()->select(QStringLiteral("backup"));
    window.sidebar()->button(QStringLiteral("backup"))->setFocus();

    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus());
    // The whole existing text is selected, so typing replaces it.
    EXPECT_EQ(search->selectedText(), QStringLiteral("abc"));

    QStringList entries;
    // Ctrl+N is expected to block in the menu's own event loop until it is closed. This timer
    // fires inside that loop, copies the action texts and closes the menu, so keyClick returns and
    // the check below sees the list.
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                entries << action->text();
            menu->close();
        }
    });
    // Focus on another sidebar button shows that the shortcut works wherever focus is.
    window.sidebar()->button(QStringLiteral("settings"))->setFocus();
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(entries, (QStringList{_("qa_contact"), _("qa_gig"), _("qa_invoice"), _("qa_offer")}));
}

// The shipped style sheets address every object name and property the views rely on and parse
// without a warning.
TEST(ShippedStyleSheets, AddressEveryNameAndParse)
{
    config::init();
    const QStringList names{QStringLiteral("#Sidebar"),
                            QStringLiteral("#SidebarHeader"),
                            QStringLiteral("#SidebarDivider"),
                            QStringLiteral("#CollapseBtn"),
                            QStringLiteral("#TopbarDivider"),
                            QStringLiteral("#AppStatusBar"),
                            QStringLiteral("#Topbar"),
                            QStringLiteral("#QuickAddBtn"),
                            QStringLiteral("#Card"),
                            QStringLiteral("#CardHeader"),
                            QStringLiteral("#CardDivider"),
                            QStringLiteral("#ListToolbar"),
                            QStringLiteral("#FilterBar"),
                            QStringLiteral("#ListRow"),
                            QStringLiteral("#DetailHeader"),
                            QStringLiteral("#NextActionBar"),
                            QStringLiteral("#InfoTile"),
                            QStringLiteral("#StepperWrap"),
                            QStringLiteral("#ColumnWrap"),
                            QStringLiteral("#PipelineColumn"),
                            QStringLiteral("[cellState=\"today\"]"),
                            QStringLiteral("[cellState=\"weekend\"]"),
                            QStringLiteral("[cellState=\"day\"]"),
                            QStringLiteral("[cellState=\"other\"]")};
    // static because the handler must be a capture-less lambda to convert to QtMessageHandler, so
    // it can reach only static storage.
    static QStringList warnings;
    // Collects every message above debug level, which includes any warning Qt gives about a sheet
    // it cannot parse.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            warnings << text;
    });
    for (const QString& file : {QStringLiteral("dark.qss"), QStringLiteral("light.qss")}) {
        const QByteArray sheet =
            testing_support::read_file(QStringLiteral(TARVELLO_SOURCE_DIR "/assets/styles/") + file);
        // An empty result means the sheet could not be read.
        ASSERT_FALSE(sheet.isEmpty()) << file.toStdString();
        const QString text = QString::fromUtf8(sheet);
        // A plain text search, so a name counts wherever it appears in the sheet.
        for (const QString& name : names)
            EXPECT_TRUE(text.contains(name)) << file.toStdString() << " lacks " << name.toStdString();

        // Set inside the loop so _load_stylesheet reads the shipped file named in this pass.
        theme::set_styles_dir(QStringLiteral(TARVELLO_SOURCE_DIR "/assets/styles"));
        MainWindow window;
        // true loads dark.qss and false loads light.qss.
        window._load_stylesheet(file == QLatin1String("dark.qss"));
        EXPECT_EQ(window.styleSheet(), text);
        window.show();
        // A widget with the property set and shown on screen, so Qt applies the property selectors
        // and reports any problem with them.
        auto* cell = new QLabel(QStringLiteral("5"));
        cell->setProperty("cellState", QStringLiteral("today"));
        window.replace_view(QStringLiteral("gigs"), cell);
        window.sidebar()->select(QStringLiteral("gigs"));
        // Gives polish and paint time to run, so any warnings are emitted before the handler is
        // removed.
        QTest::qWait(20);
        // Cleared in each pass, so nothing after the loop reads the shipped directory through the
        // theme.
        theme::set_styles_dir({});
    }
    // The previous handler is restored before the check, so a failure is still reported by the
    // usual handler.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

/// The sources of the views with their comments removed: the code alone.
QString view_code()
{
    // Removes everything from "//" to the end of a line, so a name that appears only in a comment
    // does not count as used.
    static const QRegularExpression line_comment(QStringLiteral("//[^\n]*"));
    QString code;
    QDirIterator it(QStringLiteral(TARVELLO_SOURCE_DIR "/src/ui"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        code += QString::fromUtf8(testing_support::read_file(it.next())).remove(line_comment);
    return code;
}

// The sheets describe only what exists: every object name a selector of theirs addresses is given
// to a widget somewhere in the views, and every property they test is one the views set or one
// of Qt's own.
TEST(ShippedStyleSheets, AddressOnlyNamesAndPropertiesTheViewsHave)
{
    const QString code = view_code();
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Captures the text before each brace block. For "QPushButton#CollapseBtn:hover { color:
    // #101010; }" the capture is "QPushButton#CollapseBtn:hover ", so colour values inside the
    // braces are never taken as names.
    static const QRegularExpression selectors(QStringLiteral("([^{}]+)\\{[^}]*\\}"));
    static const QRegularExpression name(QStringLiteral("#([A-Za-z_][A-Za-z0-9_]*)"));
    static const QRegularExpression property(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)="));
    for (const QString& file : {QStringLiteral("dark.qss"), QStringLiteral("light.qss")}) {
        SCOPED_TRACE(file.toStdString());
        QString sheet =
            QString::fromUtf8(testing_support::read_file(QStringLiteral(TARVELLO_SOURCE_DIR "/assets/styles/") + file));
        sheet.remove(comment);
        int names = 0;
        for (auto rule = selectors.globalMatch(sheet); rule.hasNext();) {
            const QString selector = rule.next().captured(1);
            for (auto m = name.globalMatch(selector); m.hasNext(); ++names) {
                const QString n = m.next().captured(1);
                // The name must appear as a string literal in the views' code, as in
                // setObjectName("Card").
                EXPECT_TRUE(code.contains(QLatin1Char('"') + n + QLatin1Char('"')))
                    << "no widget is named " << n.toStdString();
            }
            for (auto m = property.globalMatch(selector); m.hasNext();) {
                const QString p = m.next().captured(1);
                // Properties of QFrame's meta-object, inherited QWidget ones included, count as
                // Qt's own.
                const bool qt_own = QFrame::staticMetaObject.indexOfProperty(p.toLatin1().constData()) >= 0;
                EXPECT_TRUE(qt_own || code.contains(QStringLiteral("setProperty(\"") + p + QLatin1Char('"')))
                    << "no widget has the property " << p.toStdString();
            }
        }
        // Counts every name found in selectors, repeats included, so a selector regex that stops
        // matching fails here.
        EXPECT_GT(names, 30);
    }
}

// The font families that draw the visible characters of `text` in `font` (the emoji variation
// selector draws nothing and may come from any font).
QStringList families_drawing(QString text, const QFont& font)
{
    // The removed character is U+FE0F, which follows some emoji such as the sun.
    text.remove(QChar(0xFE0F));
    // QTextLayout applies Qt's font fallback, so each glyph run carries the font that actually
    // draws its characters.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    // Duplicates are removed, so one family drawing the whole text yields exactly one entry.
    families.removeDuplicates();
    return families;
}

// The horizontal middle of what is drawn on a button, against its background.
double drawn_middle(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    // The background is sampled one pixel in from the left at half height.
    const QColor background = image.pixelColor(1, image.height() / 2);
    int left = image.width(), right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // A pixel whose red, green and blue differences add up to more than 60 counts as
            // drawn. Against (16,16,16), a pixel at (40,40,40) differs by 72 and counts.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    // The middle between the leftmost and rightmost drawn columns: left 20 and right 39 give 29.5.
    // If nothing is drawn, -1.
    return right < 0 ? -1 : (left + right) / 2.0;
}

// Under the shipped sheets: every emoji of the sidebar, the top bar and the quick-add menu comes
// from the colour emoji font, and the collapsed sidebar's glyphs stand in the middle.
TEST(ShippedStyleSheets, EmojiInColourAndCollapsedEntriesCentred)
{
    config::init();
    // The shipped sheets, so fonts are the ones those sheets set.
    theme::set_styles_dir(QStringLiteral(TARVELLO_SOURCE_DIR "/assets/styles"));
    const QString colour = QStringLiteral("Noto Color Emoji");
    // The text before the first space, so only a leading emoji is checked and not the label after
    // it.
    const auto first_word = [](const QString& text) { return text.section(QLatin1Char(' '), 0, 0); };
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        MainWindow window;
        window._load_stylesheet(dark);
        window.resize(1280, 800);
        window.show();
        // Waits until the window is exposed, so the sheet and fonts are applied before any font is
        // read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ui::Sidebar* sidebar = window.sidebar();
        for (const ui::Section& section : ui::sections()) {
            ui::NavButton* button = sidebar->button(section.key);
            EXPECT_EQ(families_drawing(section.emoji, button->font()), QStringList{colour}) << section.key.toStdString();
        }
        EXPECT_EQ(families_drawing(QStringLiteral("🎵"), sidebar->header()->font()), QStringList{colour});

        ui::Topbar* bar = window.topbar();
        for (const QString& glyph : {QStringLiteral("☀️"), QStringLiteral("🌙")})
            EXPECT_EQ(families_drawing(glyph, bar->theme_button()->font()), QStringList{colour}) << glyph.toStdString();
        EXPECT_EQ(families_drawing(bar->notif_button()->text(), bar->notif_button()->font()), QStringList{colour});
        for (QPushButton* button : {bar->update_button(), bar->help_button(), bar->profile_button()})
            EXPECT_EQ(families_drawing(first_word(button->text()), button->font()), QStringList{colour})
                << button->text().toStdString();
        EXPECT_EQ(families_drawing(QStringLiteral("🌐"), bar->lang_combo()->font()), QStringList{colour});
        // The unique_ptr deletes the menu at the end of each pass.
        std::unique_ptr<QMenu> menu(bar->build_quick_add_menu(bar));
        // Polishing applies the style sheet, so menu->font() is the font the sheet gives the menu.
        menu->ensurePolished();
        for (QAction* action : menu->actions())
            EXPECT_EQ(families_drawing(first_word(action->text()), menu->font()), QStringList{colour})
                << action->text().toStdString();

        sidebar->toggle_collapse();
        // Lets the collapsed layout settle before each button is grabbed.
        QTest::qWait(20);
        for (const ui::Section& section : ui::sections()) {
            ui::NavButton* button = sidebar->button(section.key);
            // The drawn glyph's middle may lie up to 2 px from the button's centre.
            EXPECT_NEAR(drawn_middle(button), button->width() / 2.0, 2.0) << section.key.toStdString();
        }
    }
    // Resets the theme, so later tests do not read the shipped directory.
    theme::set_styles_dir({});
}

} // namespace
