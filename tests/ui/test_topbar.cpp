/*
 * Drives the top bar as a user would: the debounced search field and its results popup, mouse and
 * keyboard choices in the popup, the quick-add menu, the layout, language switching and the help
 * dialog. TopbarTest installs a search function that records each query and its time on an elapsed
 * clock, while type() records when keys were sent; waits_before_searches pairs the two. The
 * ScriptedPrompter collects message boxes as calls, with their kind, title and text, so the tests
 * inspect them instead of blocking. SearchKeyboardTest sends keys through the window handle so
 * that they reach the focus widget the way real key presses do.
 */
#include "config.h"
#include "i18n.h"
#include "support/fixtures.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "ui/topbar.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using i18n::_;
using ui::SearchResult;
using ui::Topbar;

namespace {

class TopbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Config is initialised and the dark theme chosen before the bar is laid out and shown, so
        // every test starts from the same state.
        config::init();
        theme::set_dark(true);
        // The search function returns whatever `results` holds at call time, so a test can change
        // the answer between searches.
        bar.set_search_fn([this](const QString& query) {
            queries << query;
            query_times.push_back(clock.elapsed());
            return results;
        });
        bar.resize(1200, 48);
        bar.show();
        clock.start();
    }

    // keyClicks sends the whole string; the time taken afterwards is that of its last key, so each
    // call adds one timestamp.
    void type(const QString& text)
    {
        QTest::keyClicks(bar.search_field(), text);
        last_key = clock.elapsed();
        key_times.push_back(last_key);
    }

    /// The time from the last key typed before each search to that search, in ms.
    std::vector<qint64> waits_before_searches() const
    {
        // For each search, the latest key sent at or before it is found. key_times only grows, so
        // the last match wins; with no earlier key the wait is the search's own time on the clock.
        std::vector<qint64> waits;
        for (const qint64 at : query_times) {
            qint64 key = 0;
            for (const qint64 k : key_times)
                if (k <= at)
                    key = k;
            waits.push_back(at - key);
        }
        return waits;
    }

    ui::ScriptedPrompter prompter;
    Topbar bar;
    std::vector<SearchResult> results;
    QStringList queries;
    std::vector<qint64> query_times;
    QElapsedTimer clock;
    qint64 last_key = 0;
    std::vector<qint64> key_times;
};

// A single character does not start the timer. "b" makes two characters and starts it, and "c" 200
// ms later restarts it. The bound of 349 rather than 350 allows for rounding of the elapsed-time
// clock.
TEST_F(TopbarTest, SearchRunsThreeHundredFiftyMillisecondsAfterTheLastKeystroke)
{
    EXPECT_EQ(bar.search_timer()->interval(), 350);
    EXPECT_TRUE(bar.search_timer()->isSingleShot());
    type(QStringLiteral("a"));
    EXPECT_FALSE(bar.search_timer()->isActive());
    QTest::qWait(450);
    EXPECT_TRUE(queries.isEmpty());
    EXPECT_FALSE(bar.search_popup()->isVisible());

    type(QStringLiteral("b"));
    EXPECT_TRUE(bar.search_timer()->isActive());
    QTest::qWait(200);
    type(QStringLiteral("c")); // restarts the wait
    QTRY_VERIFY_WITH_TIMEOUT(!queries.isEmpty() && queries.back() == QStringLiteral("abc"), 10000);
    // Each search comes 350 ms after the key before it, never sooner. (A busy machine may hold
    // this test back past the wait for "b" before "c" is typed; "ab" is searched then.)
    for (const qint64 wait : waits_before_searches())
        EXPECT_GE(wait, 349);
    EXPECT_TRUE(bar.search_popup()->isVisible());
    // The popup's top-left corner sits at the field's bottom-left corner.
    EXPECT_EQ(bar.search_popup()->pos(), bar.search_field()->mapToGlobal(QPoint(0, bar.search_field()->height())));
}

// Going below two characters stops the timer; 500 ms is well past 350, so no late search can slip
// through.
TEST_F(TopbarTest, DeletingBackToOneCharacterStopsThePendingSearch)
{
    type(QStringLiteral("ab"));
    ASSERT_TRUE(bar.search_timer()->isActive());
    QTest::keyClick(bar.search_field(), Qt::Key_Backspace);
    EXPECT_FALSE(bar.search_timer()->isActive());
    QTest::qWait(500);
    EXPECT_TRUE(queries.isEmpty());
}

// Three characters start the timer, because the length counts the blanks. Trimmed, the query is
// the single letter "x", so neither the timer nor Return calls the search function.
TEST_F(TopbarTest, TwoBlanksAndALetterStartTheWaitButSearchNothing)
{
    type(QStringLiteral("  x"));
    EXPECT_TRUE(bar.search_timer()->isActive());
    QTest::qWait(500);
    EXPECT_TRUE(queries.isEmpty());
    QTest::keyClick(bar.search_field(), Qt::Key_Return);
    EXPECT_TRUE(queries.isEmpty());
}

// Return searches the trimmed text at once but leaves the running timer alone. That timer later
// searches a second time, and 400 ms more shows that no third search follows.
TEST_F(TopbarTest, ReturnSearchesAtOnceAndThePendingWaitSearchesOnceMore)
{
    type(QStringLiteral(" ab "));
    QTest::keyClick(bar.search_field(), Qt::Key_Return);
    ASSERT_EQ(queries.size(), 1);
    EXPECT_EQ(queries.front(), QStringLiteral("ab"));
    QTRY_COMPARE_WITH_TIMEOUT(queries.size(), 2, 10000);
    QTest::qWait(400);
    EXPECT_EQ(queries.size(), 2);
}

// A separate bar with no search function set; the fixture's bar is untouched.
TEST_F(TopbarTest, NoSearchFunctionMeansNoPopup)
{
    Topbar other;
    other.show();
    QTest::keyClicks(other.search_field(), QStringLiteral("abc"));
    QTest::keyClick(other.search_field(), Qt::Key_Return);
    EXPECT_FALSE(other.search_popup()->isVisible());
}

TEST_F(TopbarTest, AFailingSearchShowsTheErrorAndNoPopup)
{
    // The exception's message becomes the text of the single critical prompt.
    bar.set_search_fn([](const QString&) -> std::vector<SearchResult> { throw std::runtime_error("kaputt"); });
    type(QStringLiteral("ab"));
    QTest::keyClick(bar.search_field(), Qt::Key_Return);
    ASSERT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1U);
    EXPECT_EQ(prompter.calls.front().text, QStringLiteral("kaputt"));
    EXPECT_FALSE(bar.search_popup()->isVisible());
}

// The height the list's rows take together.
int rows_height(const QListWidget* list)
{
    // The sum of the rows' size hints, which is the height the list needs to show every row
    // without scrolling.
    int height = 0;
    for (int i = 0; i < list->count(); ++i)
        height += list->sizeHintForRow(i);
    return height;
}

QStringList row_texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

TEST_F(TopbarTest, PopupGroupsResultsUnderHeadersAndSizesItsList)
{
    ui::SearchPopup& popup = *bar.search_popup();
    // Each consecutive run of one kind gets a header row, and the results under it are indented by
    // two spaces.
    popup.show_results({{QStringLiteral("contact"), QStringLiteral("Anna"), 1},
                        {QStringLiteral("contact"), QStringLiteral("Bert"), 2},
                        {QStringLiteral("gig"), QStringLiteral("Sommerfest  ·  01.07.2027"), 7}});
    EXPECT_EQ(row_texts(popup.list()), (QStringList{_("sec_contacts"), QStringLiteral("  Anna"), QStringLiteral("  Bert"),
                                                    _("sec_gigs"), QStringLiteral("  Sommerfest  ·  01.07.2027")}));
    // The expected heights fit 32 px per row plus 8, with a cap of 400. Five rows give 168, twelve
    // give 392, and thirteen would give 424 but are held to 400; the single row of "no results"
    // gives 40.
    EXPECT_EQ(popup.list()->maximumHeight(), 168);
    const QListWidgetItem* header = popup.list()->item(0);
    EXPECT_FALSE(header->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(header->font().bold());
    EXPECT_EQ(header->font().pointSize(), 8);
    EXPECT_EQ(header->foreground().color(), QColor(QStringLiteral("#888")));
    EXPECT_GE(popup.list()->minimumWidth(), 420);
    EXPECT_TRUE(popup.styleSheet().contains(QStringLiteral("#181825")));

    // A kind without a label heads its rows with the key itself; a kind coming back gets a new header.
    popup.show_results({{QStringLiteral("open_action"), QStringLiteral("➤ Anrufen"), 0},
                        {QStringLiteral("activity"), QStringLiteral("✓ Vertrag"), 1},
                        {QStringLiteral("weird"), QStringLiteral("x"), 3},
                        {QStringLiteral("open_action"), QStringLiteral("➤ Mailen"), 2}});
    EXPECT_EQ(row_texts(popup.list()),
              (QStringList{_("sec_open_action"), QStringLiteral("  ➤ Anrufen"), _("sec_activity"),
                           QStringLiteral("  ✓ Vertrag"), QStringLiteral("weird"), QStringLiteral("  x"),
                           _("sec_open_action"), QStringLiteral("  ➤ Mailen")}));

    const auto many = [](int n) {
        std::vector<SearchResult> out;
        for (int i = 0; i < n; ++i)
            out.push_back({QStringLiteral("invoice"), QStringLiteral("RE-2027-%1").arg(i), i});
        return out;
    };
    popup.show_results(many(11)); // 12 rows with the header
    EXPECT_EQ(popup.list()->count(), 12);
    EXPECT_EQ(popup.list()->maximumHeight(), 392);
    // The minimum height equals the rows' height, so all twelve rows show; with thirty rows it
    // stops at the 400 cap and the list scrolls.
    EXPECT_EQ(popup.list()->minimumHeight(), rows_height(popup.list())); // all twelve rows show
    popup.show_results(many(12)); // 13 rows
    EXPECT_EQ(popup.list()->maximumHeight(), 400);
    popup.show_results(many(30));
    EXPECT_EQ(popup.list()->minimumHeight(), 400); // and scrolls

    // The light theme set here changes the no-results row's colour and the popup's sheet checked
    // below.
    theme::set_dark(false);
    popup.show_results({});
    EXPECT_EQ(row_texts(popup.list()), QStringList{_("search_no_results")});
    // The no-results row has no flags, so it can be neither selected nor activated.
    EXPECT_EQ(popup.list()->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(popup.list()->item(0)->foreground().color(), QColor(QStringLiteral("#aaa")));
    EXPECT_EQ(popup.list()->maximumHeight(), 40);
    EXPECT_TRUE(popup.styleSheet().contains(QStringLiteral("#e8eaf6")));
}

void click_row(QListWidget* list, int row)
{
    // Clicks the centre of the row's visual rectangle in viewport coordinates, so the row must be
    // scrolled into view.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

TEST_F(TopbarTest, ClickingAResultClearsTheFieldAndNavigates)
{
    // The popup rows become: contacts header, Anna, gigs header, Fest; row 3 is therefore the gig
    // with id 42.
    results = {{QStringLiteral("contact"), QStringLiteral("Anna"), 11}, {QStringLiteral("gig"), QStringLiteral("Fest"), 42}};
    QSignalSpy navigate(&bar, &Topbar::search_navigate);
    type(QStringLiteral("an"));
    QTest::keyClick(bar.search_field(), Qt::Key_Return);
    ui::SearchPopup* popup = bar.search_popup();
    ASSERT_TRUE(popup->isVisible());

    click_row(popup->list(), 0); // a header row does nothing
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(navigate.count(), 0);

    click_row(popup->list(), 3);
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("gig"));
    EXPECT_EQ(navigate.at(0).at(1).toLongLong(), 42);
    EXPECT_TRUE(bar.search_field()->text().isEmpty());
    EXPECT_FALSE(bar.search_timer()->isActive());
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(TopbarTest, TheNoResultsRowDoesNothingWhenClicked)
{
    QSignalSpy navigate(&bar, &Topbar::search_navigate);
    // The fixture's results are empty, so the popup holds only the no-results row.
    type(QStringLiteral("zz"));
    QTest::keyClick(bar.search_field(), Qt::Key_Return);
    ASSERT_TRUE(bar.search_popup()->isVisible());
    click_row(bar.search_popup()->list(), 0);
    EXPECT_EQ(navigate.count(), 0);
    EXPECT_EQ(bar.search_field()->text(), QStringLiteral("zz"));
}


// Keys and clicks as the window system delivers them: to the window, which hands them to its
// focus widget, or to an open popup-type window instead.
void press(QWidget* window, Qt::Key key)
{
    // Sent to the QWindow rather than to a widget, so Qt routes the key to the focus widget or to
    // an open popup-type window.
    QTest::keyClick(window->windowHandle(), key);
}

void type_into_window(QWidget* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

class SearchKeyboardTest : public TopbarTest {
protected:
    void SetUp() override
    {
        TopbarTest::SetUp();
        results = {{QStringLiteral("contact"), QStringLiteral("Anna"), 11},
                   {QStringLiteral("contact"), QStringLiteral("Anton"), 12},
                   {QStringLiteral("gig"), QStringLiteral("Annaberg-Fest"), 42}};
        // The bar is activated and the field focused, so keys sent to the window reach the field.
        // The ASSERT stops the test if the window never becomes active.
        bar.activateWindow();
        bar.search_field()->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    }

    // Types a query and waits for its results.
    void open(const QString& text)
    {
        type_into_window(&bar, text);
        // The popup being visible with the timer idle means the debounced search has run; exactly
        // one search must have happened.
        QTRY_VERIFY_WITH_TIMEOUT(bar.search_popup()->isVisible() && !bar.search_timer()->isActive(), 10000);
        ASSERT_EQ(queries.size(), 1);
    }

    int current_row() const { return bar.search_popup()->list()->currentRow(); }
};

TEST_F(SearchKeyboardTest, TypingGoesOnWhileThePopupIsOpenAndEveryLetterArrives)
{
    open(QStringLiteral("an"));
    ui::SearchPopup* popup = bar.search_popup();
    // The popup is no popup-type window: it takes neither the keyboard nor the activation.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A Tool window that does not accept focus and is shown without activation leaves the keyboard
    // with the field.
    EXPECT_EQ(popup->windowType(), Qt::Tool);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));

    // Letter by letter, with pauses until the results are refreshed in between.
    const QString rest = QStringLiteral("na mueller");
    QString expected = QStringLiteral("an");
    for (const QChar c : rest) {
        type_into_window(&bar, QString(c));
        expected += c;
        ASSERT_EQ(bar.search_field()->text(), expected);
        // Pausing at the blank and at "u" lets a search of the trimmed text so far refresh the
        // popup between letters. No letter typed meanwhile may be lost.
        if (c == QLatin1Char(' ') || c == QLatin1Char('u'))
            QTRY_COMPARE_WITH_TIMEOUT(queries.back(), expected.trimmed(), 10000);
    }
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(bar.search_field()->hasFocus());
    QTRY_COMPARE_WITH_TIMEOUT(queries.back(), QStringLiteral("anna mueller"), 10000);
    EXPECT_GE(queries.size(), 3);
}

TEST_F(SearchKeyboardTest, DownMovesIntoTheListAndReturnChoosesTheRow)
{
    QSignalSpy navigate(&bar, &Topbar::search_navigate);
    open(QStringLiteral("an"));
    EXPECT_EQ(current_row(), -1);
    // Rows: header, Anna, Anton, header, Annaberg-Fest.
    for (const int expected : {1, 2, 4, 4}) {
        press(&bar, Qt::Key_Down);
        EXPECT_EQ(current_row(), expected);
    }
    press(&bar, Qt::Key_Up);
    EXPECT_EQ(current_row(), 2);
    // Fresh results keep the marked row when it is among them.
    bar.search_timer()->start();
    QTRY_COMPARE_WITH_TIMEOUT(queries.size(), 2, 10000);
    EXPECT_EQ(current_row(), 2);
    // Up from the first result leaves the list, setting the current row to -1 while focus stays in
    // the field.
    for (const int expected : {1, -1}) {
        press(&bar, Qt::Key_Up);
        EXPECT_EQ(current_row(), expected);
    }
    EXPECT_TRUE(bar.search_field()->hasFocus());

    // Without a marked row Return searches again.
    press(&bar, Qt::Key_Return);
    EXPECT_EQ(queries.size(), 3);
    EXPECT_EQ(navigate.count(), 0);

    // Two Downs mark Anton, row 2, so Return navigates to that contact with id 12.
    press(&bar, Qt::Key_Down);
    press(&bar, Qt::Key_Down);
    press(&bar, Qt::Key_Return);
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("contact"));
    EXPECT_EQ(navigate.at(0).at(1).toLongLong(), 12);
    EXPECT_TRUE(bar.search_field()->text().isEmpty());
    EXPECT_FALSE(bar.search_popup()->isVisible());
}

TEST_F(SearchKeyboardTest, EscapeClosesAndDownBringsTheResultsBack)
{
    open(QStringLiteral("an"));
    // Escape hides the popup but keeps the text and the focus.
    press(&bar, Qt::Key_Escape);
    EXPECT_FALSE(bar.search_popup()->isVisible());
    EXPECT_EQ(bar.search_field()->text(), QStringLiteral("an"));
    EXPECT_TRUE(bar.search_field()->hasFocus());
    // Escape also drops a search still waiting for its 350 ms.
    type_into_window(&bar, QStringLiteral("t"));
    ASSERT_TRUE(bar.search_timer()->isActive());
    press(&bar, Qt::Key_Escape);
    EXPECT_FALSE(bar.search_timer()->isActive());
    QTest::qWait(450);
    EXPECT_FALSE(bar.search_popup()->isVisible());
    EXPECT_EQ(queries.size(), 1);
    // With the popup closed and no search waiting, Down searches again and reopens the popup.
    press(&bar, Qt::Key_Down);
    EXPECT_TRUE(bar.search_popup()->isVisible());
    EXPECT_EQ(queries.size(), 2);

    // No result of the search yet: nothing to choose, Return only searches.
    results.clear();
    press(&bar, Qt::Key_Return);
    press(&bar, Qt::Key_Down);
    EXPECT_EQ(current_row(), -1);
    EXPECT_TRUE(bar.search_popup()->isVisible());
}

TEST_F(SearchKeyboardTest, AClickOutsideOrLeavingTheFieldClosesThePopup)
{
    open(QStringLiteral("an"));
    // A press in the field itself (to move the cursor) keeps it open.
    QTest::mouseClick(bar.search_field(), Qt::LeftButton, {}, QPoint(20, bar.search_field()->height() / 2));
    EXPECT_TRUE(bar.search_popup()->isVisible());
    // A press on the popup's list keeps it open too.
    QTest::mousePress(bar.search_popup()->list()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(bar.search_popup()->isVisible());
    QTest::mouseRelease(bar.search_popup()->list()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));

    // A click on another button of the bar, or focus moving away from the field, closes the popup.
    QTest::mouseClick(bar.notif_button(), Qt::LeftButton);
    EXPECT_FALSE(bar.search_popup()->isVisible());

    bar.search_field()->setFocus();
    press(&bar, Qt::Key_Down);
    ASSERT_TRUE(bar.search_popup()->isVisible());
    bar.help_button()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(bar.search_popup()->isVisible());
}

TEST_F(SearchKeyboardTest, ThePopupIsAsWideAsTheFieldAndAsTallAsItsRows)
{
    // Twenty rows added to the three fixture results exceed the 400 cap, so the list scrolls.
    for (int i = 0; i < 20; ++i)
        results.push_back({QStringLiteral("gig"), QStringLiteral("Fest %1").arg(i), i});
    open(QStringLiteral("an"));
    EXPECT_EQ(bar.search_popup()->list()->height(), 400);
    EXPECT_TRUE(bar.search_popup()->list()->verticalScrollBar()->isVisible());

    // A short result after a long one takes its own height.
    results = {{QStringLiteral("contact"), QStringLiteral("Anna"), 11}};
    press(&bar, Qt::Key_Return);
    ui::SearchPopup* popup = bar.search_popup();
    // At a bar width of 1200 the field grows to its maximum of 500, and the popup takes the
    // field's width.
    EXPECT_EQ(bar.search_field()->width(), 500); // the field takes the free space first
    EXPECT_EQ(popup->width(), bar.search_field()->width());
    QListWidget* list = popup->list();
    // Header and row fill the list to its bottom edge: no empty band under them.
    EXPECT_EQ(list->height(), rows_height(list));
    // bottom() is inclusive, so adding 1 gives the edge, which must meet the viewport's height
    // exactly.
    EXPECT_EQ(list->visualItemRect(list->item(1)).bottom() + 1, list->viewport()->height());
    EXPECT_EQ(popup->height(), list->height() + 2 * 4 + 2 * 1); // margins and border
    EXPECT_LE(list->height(), list->maximumHeight());
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
}

TEST_F(TopbarTest, QuickAddEntriesAreEnabledOnlyWithACallback)
{
    int contacts = 0, offers = 0;
    // Keys are registered by name. The second callback for "angebot" replaces the first, so a
    // trigger adds 1 rather than 10 or 11.
    bar.register_quick_add(QStringLiteral("kontakt"), [&] { ++contacts; });
    bar.register_quick_add(QStringLiteral("angebot"), [&] { offers += 10; });
    bar.register_quick_add(QStringLiteral("angebot"), [&] { ++offers; }); // replaces
    // The menu has no parent, so the unique_ptr owns and deletes it.
    std::unique_ptr<QMenu> menu(bar.build_quick_add_menu(nullptr));
    const QList<QAction*> actions = menu->actions();
    // The menu always lists four actions in a fixed order; only those with a registered callback
    // are enabled.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), _("qa_contact"));
    EXPECT_EQ(actions[1]->text(), _("qa_gig"));
    EXPECT_EQ(actions[2]->text(), _("qa_invoice"));
    EXPECT_EQ(actions[3]->text(), _("qa_offer"));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[3]->isEnabled());
    actions[0]->trigger();
    actions[3]->trigger();
    EXPECT_EQ(contacts, 1);
    EXPECT_EQ(offers, 1);

    // A callback that fails shows its error instead of ending the program.
    bar.register_quick_add(QStringLiteral("gig"), [] { throw std::runtime_error("Gig-Fehler"); });
    // The menu is rebuilt, so the newly registered "gig" callback enables action 1.
    std::unique_ptr<QMenu> again(bar.build_quick_add_menu(nullptr));
    again->actions()[1]->trigger();
    ASSERT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1U);
    EXPECT_EQ(prompter.calls.back().text, QStringLiteral("Gig-Fehler"));
}

TEST_F(TopbarTest, TheNewButtonOpensTheMenuUnderItself)
{
    bar.register_quick_add(QStringLiteral("rechnung"), [] {});
    QPoint menu_pos;
    QStringList enabled;
    // Fifty milliseconds is enough for the menu to be open as the active popup. The click blocks
    // while the menu runs, so this lambda reads it and closes it, which lets the click return.
    // Each action's data holds its quick-add key.
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menu_pos = menu->pos();
            for (QAction* action : menu->actions())
                if (action->isEnabled())
                    enabled << action->data().toString();
            menu->close();
        }
    });
    QTest::mouseClick(bar.add_button(), Qt::LeftButton);
    EXPECT_EQ(enabled, QStringList{QStringLiteral("rechnung")});
    // Under the button (the screen edge may push it to the left).
    EXPECT_EQ(menu_pos.y(), bar.add_button()->mapToGlobal(QPoint(0, bar.add_button()->height())).y());
}

TEST_F(TopbarTest, LayoutSizesTextsAndTooltips)
{
    EXPECT_EQ(bar.objectName(), QStringLiteral("Topbar"));
    EXPECT_EQ(bar.height(), 48);
    EXPECT_EQ(bar.search_field()->placeholderText(), QStringLiteral("🔍  Suchen …  (Strg+F)"));
    EXPECT_EQ(bar.search_field()->minimumWidth(), 300);
    EXPECT_EQ(bar.search_field()->maximumWidth(), 500);
    EXPECT_EQ(bar.notif_button()->size(), QSize(36, 36));
    EXPECT_EQ(bar.notif_button()->toolTip(), _("tb_notifications"));
    EXPECT_EQ(bar.theme_button()->text(), QStringLiteral("☀️"));
    EXPECT_EQ(bar.lang_combo()->size(), QSize(84, 34));
    EXPECT_EQ(bar.lang_combo()->currentData().toString(), QStringLiteral("de"));
    EXPECT_EQ(bar.lang_combo()->itemText(1), QStringLiteral("🌐 EN"));
    EXPECT_EQ(bar.add_button()->objectName(), QStringLiteral("QuickAddBtn"));
    EXPECT_EQ(bar.add_button()->text(), QStringLiteral("＋ Neu"));
    EXPECT_EQ(bar.update_button()->text(), _("tb_update"));
    EXPECT_EQ(bar.help_button()->toolTip(), _("tb_help_tip"));
    EXPECT_EQ(bar.profile_button()->text(), _("tb_profile"));

    QSignalSpy profile(&bar, &Topbar::profile_clicked);
    QTest::mouseClick(bar.profile_button(), Qt::LeftButton);
    EXPECT_EQ(profile.count(), 1);
}

QString language_file_content()
{
    // Reads language.json from the data folder; the first check in the next test expects empty
    // content before any language is chosen.
    return QString::fromUtf8(testing_support::read_file(QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json"))));
}

TEST_F(TopbarTest, ChoosingTheOtherLanguageWritesItAndAsksForARestart)
{
    bar.lang_combo()->setFocus();
    // Up on the first entry changes nothing, so no prompt appears and no file is written.
    QTest::keyClick(bar.lang_combo(), Qt::Key_Up); // already the first entry: the active language
    EXPECT_TRUE(prompter.calls.empty());
    EXPECT_TRUE(language_file_content().isEmpty());

    // Down chooses English: the running language switches, the file records "en", and one
    // information prompt appears in the new language.
    QTest::keyClick(bar.lang_combo(), Qt::Key_Down);
    EXPECT_EQ(i18n::current(), QStringLiteral("en"));
    EXPECT_TRUE(language_file_content().contains(QStringLiteral("\"en\"")));
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("information"));
    EXPECT_EQ(prompter.calls[0].title, QStringLiteral("Restart required"));
    EXPECT_EQ(prompter.calls[0].text, QStringLiteral("Please restart Tarvello for the language change to take effect."));
}

TEST_F(TopbarTest, ALanguageFileThatCannotBeWrittenShowsAnErrorAndKeepsTheLanguage)
{
    // A folder in the file's place makes every write fail (the tests run as root, so
    // permissions would not).
    ASSERT_TRUE(QDir(config::DATA_DIR()).mkdir(QStringLiteral("language.json")));
    bar.lang_combo()->setFocus();
    QTest::keyClick(bar.lang_combo(), Qt::Key_Down);
    EXPECT_EQ(i18n::current(), QStringLiteral("de"));
    EXPECT_EQ(bar.lang_combo()->currentData().toString(), QStringLiteral("de"));
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("critical"));
    EXPECT_TRUE(prompter.calls[0].text.startsWith(QStringLiteral("Die Sprachwahl konnte nicht gespeichert werden.\n\n")));
    EXPECT_TRUE(prompter.calls[0].text.contains(QStringLiteral("language.json: ")));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("information")).empty());

    // Running in English, the message is English.
    i18n::save_lang(QStringLiteral("en"));
    bar.lang_combo()->setCurrentIndex(1);
    QTest::keyClick(bar.lang_combo(), Qt::Key_Up);
    EXPECT_EQ(i18n::current(), QStringLiteral("en"));
    ASSERT_EQ(prompter.calls.size(), 2U);
    EXPECT_EQ(prompter.calls[1].title, QStringLiteral("Error"));
    EXPECT_TRUE(prompter.calls[1].text.startsWith(QStringLiteral("The language choice could not be saved.\n\n")));
}

TEST_F(TopbarTest, HelpDialogLinksSiteMailManualAndVersion)
{
    // The dialog is built once per language; the manual link must be the one for that language.
    for (const QString& lang : {QStringLiteral("de"), QStringLiteral("en")}) {
        i18n::save_lang(lang);
        ui::HelpDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), _("help_title"));
        EXPECT_GE(dialog.minimumWidth(), 420);
        const auto* body = dialog.findChild<QLabel*>(QStringLiteral("HelpText"));
        ASSERT_NE(body, nullptr);
        const QString html = body->text();
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://tarvello.app/\"")));
        EXPECT_TRUE(html.contains(QStringLiteral(">tarvello.app</a>")));
        EXPECT_TRUE(html.contains(QStringLiteral("mailto:support@tarvello.app")));
        EXPECT_TRUE(html.contains(lang == QLatin1String("en") ? config::MANUAL_URL_EN : config::MANUAL_URL_DE));
        EXPECT_TRUE(html.contains(_("help_manual")));
        EXPECT_TRUE(html.contains(QStringLiteral("Tarvello 1.0.0")));
        EXPECT_TRUE(body->openExternalLinks());
        const auto buttons = dialog.findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), _("common_close"));
        dialog.show();
        // The single close button hides the dialog.
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
