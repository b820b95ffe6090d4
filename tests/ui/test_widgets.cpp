/*
 * Tests text fields, dated choice labels, avatars and the inline next-action history, with
 * GoogleTest driving real Qt widgets through QTest. Paste tests put Markdown, plain text and HTML
 * on the clipboard together, then check that each way of pasting inserts the plain text unchanged.
 * Modal prompts are answered from a zero-delay timer, which fires only once the dialog's own event
 * loop runs, so the blocking prompter call can return. HistoryTest writes log rows through
 * next_action_controller under a fixed clock, checks the widget's labels by object name and
 * answers its prompts from a ScriptedPrompter's queues.
 */
#include "controllers/next_action_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "support/fixtures.h"
#include "support/user_input.h"
#include "ui/prompter.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/choice_model.h"
#include "ui/widgets/next_action_history.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using i18n::_;
using ui::InlineNextActionHistory;

namespace {

// --- Multi-line text field ---------------------------------------------------------------------

TEST(PlainTextField, AnEmptyClipboardOrSelectionPastesNothing)
{
    // Run under an X server too (the platform with a selection, which a middle click pastes).
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // On xcb the clipboard must also offer a selection; on other platforms only the clipboard
        // itself is exercised.
        EXPECT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    }
    // Both multi-line editors are checked, each as a widget of its own.
    ui::PlainTextField field;
    testing_support::expect_empty_paste_changes_nothing(&field);
    ui::NotesEdit notes;
    testing_support::expect_empty_paste_changes_nothing(&notes);
}

TEST(PlainTextField, TheMultiLineInputAsksInOne)
{
    // The real dialog (no scripted prompter lives here): pasted into while it runs, then confirmed.
    QTimer::singleShot(0, [] {
        // The callback runs inside the prompt's modal loop, so the active modal widget is the
        // prompt; with none open it returns without doing anything.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        testing_support::expect_empty_paste_changes_nothing(dialog->findChild<QPlainTextEdit*>());
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        // OK confirms and makes the prompter return the text. Reject is the fallback when the box
        // has no OK button; it leaves the answer empty, and the assertion below then fails.
        if (buttons && buttons->button(QDialogButtonBox::Ok))
            buttons->button(QDialogButtonBox::Ok)->click();
        else
            dialog->reject();
    });
    // Blocks until the timer's callback closes the dialog; the last argument is the text the input
    // starts with.
    const auto answer = ui::prompter().get_multiline_text(nullptr, QStringLiteral("Vorlage"),
                                                          QStringLiteral("Einträge"), QStringLiteral("Kabel\nMikro"));
    // An empty optional means the dialog was rejected.
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, QStringLiteral("Kabel\nMikroNotiz kopiert"));
}

/// Data as editors and browsers put it on the clipboard: Markdown first, then the same text
/// plain (and HTML).
QMimeData* copied_with_markup(const QString& text)
{
    // The caller takes ownership. QClipboard::setMimeData takes the object over, and the drop path
    // holds it in a unique_ptr.
    auto* data = new QMimeData;
    // The raw Markdown goes in under its own MIME type, so a field that rendered Markdown would
    // show something other than the copied text.
    data->setData(QStringLiteral("text/markdown"), text.toUtf8());
    data->setText(text);
    // The HTML deliberately differs from the text: a field that preferred HTML would insert
    // "rendered", and the comparison would fail.
    data->setHtml(QStringLiteral("<h1>rendered</h1>"));
    return data;
}

/// Pastes `copied` into `field` (whose window is shown) by every way there is: Ctrl+V,
/// Shift+Insert, a middle click (the X selection, where the platform has one) and a drop. Each
/// inserts the text exactly as copied after what `field` held.
void expect_pastes_as_copied(QWidget* field, const QString& copied)
{
    // Only a plain-text edit or a line edit passes the assertion; any other widget stops the
    // helper there.
    auto* plain = qobject_cast<QPlainTextEdit*>(field);
    auto* line = qobject_cast<QLineEdit*>(field);
    ASSERT_TRUE(plain || line);
    // The two lambdas hide the API difference between the two kinds of field.
    const auto text = [&] { return plain ? plain->toPlainText() : line->text(); };
    const auto to_end = [&] { plain ? plain->moveCursor(QTextCursor::End) : line->end(false); };
    // A QPlainTextEdit takes mouse and drag events on its viewport, a QLineEdit on itself.
    QWidget* surface = plain ? plain->viewport() : field;
    // Key clicks act through the focused widget, so the field needs focus first.
    field->setFocus(Qt::MouseFocusReason);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Starts from what the field already holds, and each check appends one more copy. After Ctrl+V
    // and Shift+Insert, for example, the expected text is the old text plus copied twice.
    QString expected = text();
    // Moves the cursor to the end after each way of pasting, so the next paste lands after
    // everything pasted before.
    const auto check = [&](const char* way) {
        expected += copied;
        EXPECT_EQ(text(), expected) << way << " into " << field->metaObject()->className();
        to_end();
    };
    to_end();
    // A fresh QMimeData is built for each setMimeData call, because the clipboard owns the
    // previous one and may delete it.
    clipboard->setMimeData(copied_with_markup(copied), QClipboard::Clipboard);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    check("Ctrl+V");
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    check("Shift+Insert");
    // Platforms without a selection skip the middle click.
    if (clipboard->supportsSelection()) {
        clipboard->setMimeData(copied_with_markup(copied), QClipboard::Selection);
        // The click puts the cursor where it lands: at the end of the text.
        const QPoint end = plain ? plain->cursorRect().center() : QPoint(surface->width() - 2, surface->height() / 2);
        QTest::mouseClick(surface, Qt::MiddleButton, {}, end);
        check("a middle click");
    }
    if (plain) {
        // Drop events do not take ownership of their data, so the unique_ptr deletes it after the
        // three events.
        const std::unique_ptr<QMimeData> dropped(copied_with_markup(copied));
        const QPoint at = plain->cursorRect().center();
        // Enter, move and drop are sent in the order a real drag delivers them. All three use the
        // cursor's position, so the text is inserted at the end.
        QDragEnterEvent enter(at, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &move);
        QDropEvent drop(at, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &drop);
        check("a drop");
    }
}

TEST(PlainTextField, PastedTextStaysAsCopiedNotRenderedFromMarkdown)
{
    // The sample mixes a Markdown heading, emphasis, inline code, a list item and an HTML tag; a
    // rendering field would change each of them.
    const QString copied = QStringLiteral("# Titel\n\n**fett** und `code`\n- <b>Punkt</b>");
    ui::PlainTextField field;
    ui::NotesEdit notes;
    QLineEdit line;
    // Without this width, the end of the text could scroll out of view, and the helper's middle
    // click would not land after it.
    line.resize(800, line.sizeHint().height()); // the text pasted stays in view: a click at its end lands there
    // Each widget is shown before the helper runs, because the helper clicks and drops at
    // on-screen positions.
    for (QWidget* w : std::initializer_list<QWidget*>{&field, &notes, &line}) {
        w->show();
        // A line edit holds one line.
        expect_pastes_as_copied(w, w == &line ? QStringLiteral("**fett** und `code`") : copied);
    }

    // The multi-line input (where the next-action history is edited) stores what was pasted.
    QTimer::singleShot(0, [copied] {
        // Runs inside the prompt's modal loop and pastes into its text input the same way Ctrl+V
        // does in the widgets above.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* input = dialog->findChild<QPlainTextEdit*>();
        if (input) {
            // Moves past the initial text, so the paste appends to "Vorher: " instead of going
            // before it.
            input->moveCursor(QTextCursor::End);
            QGuiApplication::clipboard()->setMimeData(copied_with_markup(copied));
            QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
        }
        // OK is clicked even when no input was found, so the prompt always closes.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto answer = ui::prompter().get_multiline_text(nullptr, QStringLiteral("Eintrag"), QStringLiteral("Text"),
                                                          QStringLiteral("Vorher: "));
    ASSERT_TRUE(answer);
    // The answer is the initial text followed by the copied text, with its Markdown and tags
    // untouched.
    EXPECT_EQ(*answer, QStringLiteral("Vorher: ") + copied);
}

// --- Avatar ------------------------------------------------------------------------------------

// The entry of a dated record in a choice box, for the dates of four-digit years and the others.
TEST(DatedChoice, TitleAndDateDigitByDigit)
{
    // Each case is the title, two spaces, then the date in parentheses as dd.MM.yyyy. Years below
    // 1000 are padded to four digits (999 gives 0999), five-digit years stay whole, and an invalid
    // date shows a question mark.
    const std::pair<QDate, const char*> cases[] = {
        {QDate(2026, 3, 5), "Sommerfest  (05.03.2026)"},   {QDate(1000, 1, 1), "Sommerfest  (01.01.1000)"},
        {QDate(9999, 12, 31), "Sommerfest  (31.12.9999)"}, {QDate(999, 7, 8), "Sommerfest  (08.07.0999)"},
        {QDate(10000, 1, 2), "Sommerfest  (02.01.10000)"}, {QDate(), "Sommerfest  (?)"}};
    for (const auto& [date, expected] : cases)
        EXPECT_EQ(ui::dated_choice(QStringLiteral("Sommerfest"), date), QString::fromUtf8(expected)) << expected;
    // Characters outside ASCII, an emoji among them, pass through unchanged.
    EXPECT_EQ(ui::dated_choice(QStringLiteral("Über 🎧"), QDate(2025, 11, 30)), QStringLiteral("Über 🎧  (30.11.2025)"));
    // An empty title still keeps the two spaces before the date.
    EXPECT_EQ(ui::dated_choice(QString(), QDate(2025, 1, 9)), QStringLiteral("  (09.01.2025)"));
}

TEST(Avatar, InitialsAndColourOfNames)
{
    struct Case {
        const char* name;
        const char* initials;
        const char* color;
    };
    // Initials take the first letters of the first two words, upper-cased, so "anna maria schmidt"
    // gives "AM". A name that is empty or only blanks gives "?", yet those two inputs have
    // different colours, so the colour depends on the untrimmed name.
    const Case cases[] = {
        {"", "?", "#9e9e9e"},
        {"   ", "?", "#e65100"},
        {"anna maria schmidt", "AM", "#00695c"},
        {"anna schmidt", "AS", "#00695c"},
        {"Club", "C", "#f57f17"},
        {"Müller", "M", "#00695c"},
        {"stefan", "S", "#1a237e"},
        {"Ärzte Band", "ÄB", "#1565c0"},
        {"Élodie", "É", "#4e342e"},
        {"élodie", "É", "#4e342e"},
        {"  dj\tkoze  ", "DK", "#e65100"}, // the colour comes from the untrimmed first character (a blank)
        {"𝒜lpha beta", "𝒜B", nullptr},    // a letter outside the BMP stays one initial
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ui::avatar_initials(name), QString::fromUtf8(c.initials)) << c.name;
        // Rows without a colour check the initials only.
        if (c.color) {
            EXPECT_EQ(ui::_color_for(name), QString::fromLatin1(c.color)) << c.name;
        }
    }
    // "  dj..." starts with a blank like "   ": both take the blank's palette entry.
    EXPECT_EQ(ui::_color_for(QStringLiteral("  dj")), ui::_color_for(QStringLiteral(" ")));
}

TEST(Avatar, SizeFontAndPainting)
{
    // A default-built avatar is 40 pixels square and shows "?".
    ui::AvatarWidget default_avatar;
    EXPECT_EQ(default_avatar.size(), QSize(40, 40));
    EXPECT_EQ(default_avatar.font_point_size(), 13);
    EXPECT_EQ(default_avatar.initials(), QStringLiteral("?"));
    // The font size grows with the diameter, though not in strict proportion: 36 gives 12 and 52
    // gives 17, while 20 still gives 8.
    EXPECT_EQ(ui::AvatarWidget(QString(), 36).font_point_size(), 12);
    EXPECT_EQ(ui::AvatarWidget(QString(), 52).font_point_size(), 17);
    EXPECT_EQ(ui::AvatarWidget(QString(), 20).font_point_size(), 8);

    ui::AvatarWidget avatar(QStringLiteral("anna schmidt"), 52);
    EXPECT_EQ(avatar.size(), QSize(52, 52));
    EXPECT_EQ(avatar.initials(), QStringLiteral("AS"));
    // The new name brings a new colour, the same as "stefan" in the table above, so capitalisation
    // does not change the colour.
    avatar.set_name(QStringLiteral("Stefan"));
    EXPECT_EQ(avatar.name(), QStringLiteral("Stefan"));
    EXPECT_EQ(avatar.color(), QStringLiteral("#1a237e"));

    // grab renders the widget into a pixmap, so its pixels can be read back.
    const QImage image = avatar.grab().toImage();
    // Inside the circle near its edge: the colour; the square's corner stays unpainted.
    EXPECT_EQ(image.pixelColor(26, 3).name(), QStringLiteral("#1a237e"));
    EXPECT_NE(image.pixelColor(0, 0).name(), QStringLiteral("#1a237e"));
    // Some white initials in the middle.
    bool white = false;
    // Scans the middle band (x 10 to 41, y 16 to 35) and stops at the first pixel whose lightness
    // is above 200.
    for (int x = 10; x < 42 && !white; ++x)
        for (int y = 16; y < 36 && !white; ++y)
            white = image.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(white);
}

// --- Next-action history -----------------------------------------------------------------------

class HistoryTest : public testing_support::DatabaseTest {
protected:
    /// Adds `n` log rows to gig 7, one minute apart, newest last; the odd ones with a due date.
    void add_log(int n, qint64 gig_id = 7)
    {
        // Row i is logged at 09:00 UTC on 1 March 2027 plus i minutes. Odd rows are due on 20
        // February plus i mod 8, so row 11 is due on 23 February.
        for (int i = 0; i < n; ++i) {
            platform::clock::set_fixed_now(QDateTime(QDate(2027, 3, 1), QTime(9, 0), Qt::UTC).addSecs(60 * i));
            // Each row is written in a database session of its own.
            database::db_session([&](database::Session& s) {
                next_action_controller::log_done(s, QStringLiteral("gig"), gig_id, QStringLiteral("Schritt %1").arg(i),
                                                 i % 2 ? std::optional<QDate>(QDate(2027, 2, 20 + i % 8))
                                                       : std::nullopt);
            });
        }
        // Clears the fixed time, so later code reads the real clock again.
        platform::clock::set_fixed_now(std::nullopt);
    }

    // Collects the text of every label in the history's body that has this object name, in the
    // order findChildren returns them.
    QStringList texts(const char* name) const
    {
        QStringList out;
        for (const QLabel* label : history.body()->findChildren<QLabel*>(QLatin1String(name)))
            out << label->text();
        return out;
    }

    void open()
    {
        // A real mouse click, so the toggle's own checked state and signals drive the body.
        QTest::mouseClick(history.toggle(), Qt::LeftButton);
        ASSERT_TRUE(history.toggle()->isChecked());
    }

    // Answers the history's edit and delete prompts from its texts and answers queues, and records
    // each call with its title and text.
    ui::ScriptedPrompter prompter;
    // The history lists log rows of the "gig" entity type; set_entity chooses the record.
    InlineNextActionHistory history{QStringLiteral("gig")};
};

TEST_F(HistoryTest, BeforeARecordAndWithoutEntries)
{
    // Before any record is set, the toggle shows no count and can still be opened, and it shows
    // the empty line.
    history.show();
    EXPECT_EQ(history.toggle()->text(), QStringLiteral("🕓 Verlauf"));
    EXPECT_TRUE(history.toggle()->isEnabled());
    EXPECT_FALSE(history.body()->isVisible());
    open();
    EXPECT_TRUE(history.body()->isVisible());
    EXPECT_EQ(texts("HistoryEmpty"), QStringList{_("nah_empty")});

    // Setting a record with no rows shows a count of 0, disables the toggle and keeps the body
    // collapsed.
    history.set_entity(7);
    EXPECT_EQ(history.toggle()->text(), QStringLiteral("🕓 Verlauf (0)"));
    EXPECT_FALSE(history.toggle()->isEnabled());
    EXPECT_FALSE(history.toggle()->isChecked());
    EXPECT_FALSE(history.body()->isVisible());
    history.set_entity(0); // 0 means no record too
    EXPECT_EQ(history.toggle()->text(), QStringLiteral("🕓 Verlauf (0)"));
}

TEST_F(HistoryTest, TwelveEntriesShowTheTenNewestAndACount)
{
    // Twelve rows for gig 7, Schritt 0 to Schritt 11.
    add_log(12);
    add_log(3, 8); // another gig's entries stay out
    history.show();
    history.set_entity(7);
    // The count covers all twelve rows, not only the ten that are shown.
    EXPECT_EQ(history.toggle()->text(), QStringLiteral("🕓 Verlauf (12)"));
    EXPECT_TRUE(history.toggle()->isEnabled());
    open();
    const QStringList rows = texts("HistoryText");
    ASSERT_EQ(rows.size(), 10);
    // Rows are listed newest first. The ten shown run from Schritt 11 down to Schritt 2, and the
    // two oldest (12 minus 10) are summed up in one line.
    EXPECT_EQ(rows.front(), QStringLiteral("✓ Schritt 11"));
    EXPECT_EQ(rows.back(), QStringLiteral("✓ Schritt 2"));
    EXPECT_EQ(texts("HistoryMore"), QStringList{QStringLiteral("… und 2 weitere")});

    // Completion time as dd.mm.yyyy HH:MM in local time; the due date only where there is one.
    const QString done11 = QDateTime(QDate(2027, 3, 1), QTime(9, 11), Qt::UTC).toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    const QString done10 = QDateTime(QDate(2027, 3, 1), QTime(9, 10), Qt::UTC).toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    const QStringList meta = texts("HistoryMeta");
    // The first row is Schritt 11, an odd row, so it shows its due date of 23.02.2027. Schritt 10
    // is even and shows only its completion time.
    EXPECT_EQ(meta[0], QStringLiteral("erledigt: %1  ·  war fällig: 23.02.2027").arg(done11));
    EXPECT_EQ(meta[1], QStringLiteral("erledigt: %1").arg(done10));

    // Collapsing hides, set_entity while open collapses and recounts.
    add_log(1);
    history.set_entity(7);
    EXPECT_FALSE(history.toggle()->isChecked());
    EXPECT_FALSE(history.body()->isVisible());
    EXPECT_EQ(history.toggle()->text(), QStringLiteral("🕓 Verlauf (13)"));
}

TEST_F(HistoryTest, EditingStoresTheTrimmedTextAndBlanksChangeNothing)
{
    // This adds Schritt 0 and Schritt 1; the first edit button belongs to the newest row, Schritt
    // 1.
    add_log(2);
    history.show();
    history.set_entity(7);
    open();
    auto edit_first = [&] {
        QTest::mouseClick(history.body()->findChildren<QPushButton*>(QStringLiteral("HistoryEdit")).front(), Qt::LeftButton);
        // Flushes deferred deletions, so widgets queued with deleteLater during the click are gone
        // before the next lookup of buttons and labels.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // One queued answer per edit: only blanks, then a cancel, then a padded text.
    prompter.texts = {QStringLiteral("   "), std::nullopt, QStringLiteral("  Vertrag geschickt  ")};
    edit_first(); // blanks
    edit_first(); // cancelled
    // Neither the blank answer nor the cancel changed the entry.
    EXPECT_EQ(texts("HistoryText").front(), QStringLiteral("✓ Schritt 1"));
    edit_first();
    EXPECT_EQ(texts("HistoryText").front(), QStringLiteral("✓ Vertrag geschickt"));
    // The stored text is trimmed, and the newest row of the log is the one that was edited.
    EXPECT_EQ(next_action_controller::get_log(QStringLiteral("gig"), 7).front().text, QStringLiteral("Vertrag geschickt"));
    // All three edits asked, although only the last one changed anything.
    ASSERT_EQ(prompter.calls.size(), 3U);
    EXPECT_EQ(prompter.calls[0].title, QStringLiteral("Eintrag bearbeiten"));
    EXPECT_EQ(prompter.calls[0].text, QStringLiteral("Text:"));
    // The prompt starts from the entry's current text.
    EXPECT_EQ(prompter.text_defaults[0], QStringLiteral("Schritt 1"));
    // Editing leaves the body open.
    EXPECT_TRUE(history.body()->isVisible());
}

TEST_F(HistoryTest, DeletingAsksFirstAndTheLastDeletionLeavesTheEmptyLine)
{
    add_log(1);
    history.show();
    history.set_entity(7);
    open();
    auto delete_first = [&] {
        QTest::mouseClick(history.body()->findChildren<QPushButton*>(QStringLiteral("HistoryDelete")).front(),
                          Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The first deletion is answered No.
    prompter.answers = {QMessageBox::No};
    delete_first();
    EXPECT_EQ(next_action_controller::get_log(QStringLiteral("gig"), 7).size(), 1U);
    delete_first(); // no scripted answer: the box is closed, which counts as its default, No
    EXPECT_EQ(next_action_controller::get_log(QStringLiteral("gig"), 7).size(), 1U);
    // Both refused deletions still asked first.
    ASSERT_EQ(prompter.calls.size(), 2U);
    EXPECT_EQ(prompter.calls[0].title, QStringLiteral("Eintrag löschen"));
    EXPECT_EQ(prompter.calls[0].text, QStringLiteral("Diesen Verlaufs-Eintrag endgültig löschen?"));

    // Yes deletes the only row.
    prompter.answers = {QMessageBox::Yes};
    delete_first();
    EXPECT_TRUE(next_action_controller::get_log(QStringLiteral("gig"), 7).empty());
    EXPECT_TRUE(history.body()->isVisible());
    // With the last row gone, the body stays open and shows the empty line. The toggle's count
    // drops to 0 and the toggle is disabled.
    EXPECT_EQ(texts("HistoryEmpty"), QStringList{_("nah_empty")});
    EXPECT_TRUE(texts("HistoryText").isEmpty());
    EXPECT_EQ(history.toggle()->text(), QStringLiteral("🕓 Verlauf (0)"));
    EXPECT_FALSE(history.toggle()->isEnabled());
}

TEST_F(HistoryTest, EntryTextIsShownAsPlainText)
{
    // A contact row whose text holds HTML tags and an ampersand.
    database::db_session([&](database::Session& s) {
        next_action_controller::log_done(s, QStringLiteral("contact"), 3, QStringLiteral("<b>fett</b> & <i>mehr</i>"));
    });
    InlineNextActionHistory contact_history(QStringLiteral("contact"));
    contact_history.show();
    contact_history.set_entity(3);
    QTest::mouseClick(contact_history.toggle(), Qt::LeftButton);
    const auto* label = contact_history.body()->findChild<QLabel*>(QStringLiteral("HistoryText"));
    ASSERT_NE(label, nullptr);
    // The plain-text format keeps the tags from being rendered, so the label shows them literally
    // after the check mark.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("✓ <b>fett</b> & <i>mehr</i>"));
}

} // namespace
