// The contracts section on the real widgets: contracts made from a gig and a template with the
// live preview, the text stored before every action, the PDF read back by pdftotext, e-mail to
// the loopback SMTP server (Debian's aiosmtpd), statuses and deletion; with the scripted
// prompter, a recording file opener and a real database in the test's own HOME.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/contract_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "services/email_service.h"
#include "support/fixtures.h"
#include "support/python.h"
#include "support/smtp_peer.h"
#include "support/user_input.h"
#include "ui/contracts/contract_dialogs.h"
#include "ui/contracts/contracts_view.h"
#include "ui/contracts/template_editor.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/email_sender.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/record_views.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using i18n::_;
using models::ContractStatus;
namespace cc = contract_controller;
using namespace ui::contracts;

namespace {

const QString TEMPLATE_TEXT =
    QStringLiteral("AUFTRITTSVEREINBARUNG\n\nzwischen {{ artist_name }} und {{ contact_name }}\n"
                   "§ 1  Auftritt\n{{ gig_title }} am {{ gig_date }} in {{ gig_city }}\n"
                   "Gage netto: {{ fee_net }} EUR");

class ContractsTest : public testing_support::DatabaseTest {
  protected:
    // The base class sets up the database first, and every later step here relies on it.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Run directly, the cases of this executable share one HOME: each starts from empty tables.
        testing_support::empty_tables();
        // Removes PDFs left by earlier cases, so checks on files and paths see only this case's
        // files.
        QDir(config::PDF_DIR()).removeRecursively();
        // German, because most expected texts below are German; tests that need English switch on
        // their own.
        i18n::save_lang(QStringLiteral("de"));
        profile_id = contact_controller::get_default_profile_id();
        // The profile's name renders as artist_name and signs the mail body.
        settings_controller::save_profile(profile_id, {{QStringLiteral("name"), QStringLiteral("DJ Nachtfalter")}});
        // The contact's name renders as contact_name, and its address prefills the mail's
        // recipient.
        contact_id = contact_controller::create_contact(profile_id,
                                                        {{QStringLiteral("name"), QStringLiteral("Clara Club")},
                                                         {QStringLiteral("email"), QStringLiteral("clara@club.test")}})
                         .id;
        // "Club-Vertrag" is the template the tests pick. Tests that add another template give it a
        // name starting with "Aaa" so that it sorts first.
        template_id = cc::create_template(QStringLiteral("Club-Vertrag"), TEMPLATE_TEXT).id;
    }

    // Undoes the hooks set by serve() and by the tests that fix the clock, before the base class
    // tears down, so no later case inherits them.
    void TearDown() override
    {
        email_service::set_ca_file_for_tests({});
        email_service::set_timeout_for_tests(0);
        platform::clock::set_fixed_now(std::nullopt);
        DatabaseTest::TearDown();
    }

    // Creates a gig of the fixture's profile in Köln with a net fee of 1250 and returns its id.
    // Without a contact, the contact column and the subtitle show "–".
    qint64 gig(const QString& title, const QDate& date, bool with_contact = true)
    {
        QVariantMap data{{QStringLiteral("title"), title},
                         {QStringLiteral("date"), date},
                         {QStringLiteral("location_city"), QStringLiteral("Köln")},
                         {QStringLiteral("fee_net"), 1250.0}};
        if (with_contact)
            data[QStringLiteral("contact_id")] = contact_id;
        return gig_controller::create_gig(profile_id, data).gig.id;
    }

    /// Scripts the next own dialog: `fill` drives it and the result it returns ends the run.
    template <typename Dialog> void next_dialog(std::function<void(Dialog&)> fill)
    {
        // The prompter runs each queued function for a dialog it is asked to execute. The
        // reference cast throws std::bad_cast when the dialog is of another type. The dialog's
        // result afterwards is what the run returns: accepted after a create or send click,
        // rejected after reject().
        prompter.dialogs.push_back([fill](QDialog& d) {
            fill(dynamic_cast<Dialog&>(d));
            return d.result();
        });
    }

    /// Selects the contract's row as a click would.
    static void select(ContractsView& view, qint64 contract_id)
    {
        // row_of gives a negative row for a contract the list does not hold. The assertion then
        // ends only this helper, not the calling test.
        const int row = view.list()->model()->row_of(contract_id);
        ASSERT_GE(row, 0);
        // Setting the view's current index changes the selection, which the detail follows as it
        // would follow a click.
        view.list()->view()->setCurrentIndex(view.list()->model()->index(row, 0));
    }

    static QString stored_text(qint64 contract_id)
    {
        // An absent text reads as an empty string.
        return cc::get_contract(contract_id)->content.value_or(QString());
    }

    ui::ScriptedPrompter prompter;
    // Records the paths it is asked to open instead of opening them.
    ui::RecordingFileOpener opener;
    qint64 profile_id = 0;
    qint64 contact_id = 0;
    qint64 template_id = 0;
};

/// The index of the entry carrying `id` in a box.
int entry_of(QComboBox* box, qint64 id)
{
    // Returns -1 when no entry carries the id; setCurrentIndex(-1) then leaves the box with
    // nothing selected.
    return box->findData(id);
}

// --- The new-contract dialog -------------------------------------------------------------------

TEST_F(ContractsTest, NewContractRendersTheGigIntoThePreviewAndStoresIt)
{
    // Two gigs; the summer one, created and dated second, is entry 1, labelled with its title and
    // date.
    gig(QStringLiteral("Frühjahrsball"), QDate(2027, 3, 1));
    const qint64 summer = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    ContractsView view(profile_id);
    next_dialog<NewContractDialog>([&](NewContractDialog& d) {
        EXPECT_EQ(d.gig_box()->count(), 2);
        EXPECT_EQ(d.gig_box()->itemText(1), QStringLiteral("Sommerfest  (17.07.2027)"));
        // Picking the gig and the template renders the preview at once, before any create click.
        d.gig_box()->setCurrentIndex(entry_of(d.gig_box(), summer));
        d.template_box()->setCurrentIndex(entry_of(d.template_box(), template_id));
        const QString preview = d.preview()->toPlainText();
        EXPECT_TRUE(preview.contains(QStringLiteral("zwischen DJ Nachtfalter und Clara Club")))
            << preview.toStdString();
        EXPECT_TRUE(preview.contains(QStringLiteral("Sommerfest am 17.07.2027 in Köln"))) << preview.toStdString();
        EXPECT_TRUE(preview.contains(QStringLiteral("Gage netto: 1.250,00 EUR"))) << preview.toStdString();
        // Accepts the dialog, which ends the prompter's run with an accepted result.
        QTest::mouseClick(d.create_button(), Qt::LeftButton);
    });
    // The dialog runs inside this click, scripted by next_dialog.
    QTest::mouseClick(view.list()->new_button(), Qt::LeftButton);

    ASSERT_EQ(view.list()->contracts().size(), 1U);
    // The list holds the stored contract, whose text is the rendered one.
    const ContractPtr made = view.list()->contracts().front();
    EXPECT_EQ(made->gig_id, summer);
    EXPECT_EQ(made->template_id, template_id);
    EXPECT_EQ(made->status, ContractStatus::DRAFT);
    EXPECT_TRUE(made->content->contains(QStringLiteral("Sommerfest am 17.07.2027 in Köln")));
    // The new contract is listed but not selected; the detail stays empty.
    EXPECT_FALSE(view.list()->view()->selectionModel()->hasSelection());
    EXPECT_TRUE(view.detail()->content()->isHidden());
    const QAbstractItemModel* model = view.list()->model();
    // The columns are gig title, gig date, contact, status label (a draft shown in grey #9e9e9e)
    // and the day the contract was made.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Sommerfest"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("17.07.2027"));
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("Clara Club"));
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("Entwurf"));
    EXPECT_EQ(model->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#9e9e9e")));
    // The clock is not fixed here, so the creation column shows today's date.
    EXPECT_EQ(model->index(0, 4).data().toString(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

TEST_F(ContractsTest, TemplateErrorShowsInThePreviewAndCreatesNothing)
{
    gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    const qint64 broken =
        cc::create_template(QStringLiteral("Aaa kaputt"), QStringLiteral("Hallo\n{% if gig_title %}\nohne Ende")).id;
    ContractsView view(profile_id);
    next_dialog<NewContractDialog>([&](NewContractDialog& d) {
        // Templates come by name: the broken one is first and previewed at once.
        ASSERT_EQ(d.template_box()->currentData().toLongLong(), broken);
        const QString preview = d.preview()->toPlainText();
        // The render error names the line of the unclosed block.
        EXPECT_TRUE(preview.startsWith(QStringLiteral("Fehler beim Rendern:\nline "))) << preview.toStdString();
        QTest::mouseClick(d.create_button(), Qt::LeftButton);
        // The refused create leaves the dialog open with no result, and the error stays in the
        // preview.
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.get_result());
        EXPECT_TRUE(d.preview()->toPlainText().startsWith(QStringLiteral("Fehler beim Rendern:\n")));
        // Choosing the working template replaces the error with the rendered text.
        d.template_box()->setCurrentIndex(entry_of(d.template_box(), template_id));
        EXPECT_TRUE(d.preview()->toPlainText().startsWith(QStringLiteral("AUFTRITTSVEREINBARUNG")));
        d.reject();
    });
    QTest::mouseClick(view.list()->new_button(), Qt::LeftButton);
    // Nothing was stored and no error box appeared; the render error showed only in the preview.
    EXPECT_TRUE(cc::get_all_contracts(profile_id).empty());
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

TEST_F(ContractsTest, AGigGoneSinceTheDialogOpenedIsNamedInTheUsersLanguage)
{
    // The expected message for each language, with the gig's id in place of %1.
    const std::pair<const char*, const char*> languages[] = {
        {"de", "Fehler beim Rendern:\nDer Gig %1 wurde nicht gefunden."},
        {"en", "Render error:\nGig %1 was not found."},
    };
    for (const auto& [lang, expected] : languages) {
        SCOPED_TRACE(lang);
        i18n::save_lang(QString::fromLatin1(lang));
        // A fresh gig each round, because the one before was deleted.
        const qint64 gone = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
        // Built directly rather than through the view, so the test can delete the gig while the
        // dialog is open.
        NewContractDialog dialog(profile_id);
        dialog.gig_box()->setCurrentIndex(entry_of(dialog.gig_box(), gone));
        dialog.template_box()->setCurrentIndex(entry_of(dialog.template_box(), template_id));
        // The row is deleted by SQL rather than by soft_delete_gig, so the gig is gone from the
        // table itself.
        database::db_session(
            [&](database::Session& s) { s.exec(QStringLiteral("DELETE FROM gigs WHERE id = ?"), {gone}); });
        // No box changed, so the preview is re-rendered by calling the slot directly.
        dialog._update_preview();
        EXPECT_EQ(dialog.preview()->toPlainText(), QString::fromUtf8(expected).arg(gone));
    }
}

TEST_F(ContractsTest, WithoutAnyGigTheNoGigNoticeShowsAndNoDialog)
{
    // A deleted gig and another profile's gig are no gig of this profile.
    gig_controller::soft_delete_gig(gig(QStringLiteral("Abgesagt"), QDate(2027, 1, 9)));
    // A second profile, id 77, made by SQL with both of its timestamps given.
    database::db_session([](database::Session& s) {
        s.exec(QStringLiteral("INSERT INTO profiles (id, name, created_at, updated_at) VALUES "
                              "(77, 'Andere', '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000')"));
    });
    // A gig of that other profile, which the first profile's dialog must not offer.
    gig_controller::create_gig(77, {{QStringLiteral("title"), QStringLiteral("Fremd")},
                                    {QStringLiteral("date"), QDate(2027, 2, 1)}});
    ContractsView view(profile_id);
    // With no gig of its own, the click shows the notice instead of the dialog.
    QTest::mouseClick(view.list()->new_button(), Qt::LeftButton);
    const auto notices = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0].title, _("contr_no_gig_title"));
    EXPECT_EQ(notices[0].text, QStringLiteral("Bitte zuerst einen Gig anlegen."));
    // No dialog was executed.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("exec_dialog")).empty());

    // One gig of the profile is enough for the dialog.
    gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    // This time the dialog is executed, and no second notice appears.
    QTest::mouseClick(view.list()->new_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("information")).size(), 1U);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("exec_dialog")).size(), 1U);
}

// A contract may be one line of a million letters. The toolkit lays out a word longer than a
// line in time growing with the square of its length (this one never finished): the preview shows
// such a line in pieces and the editor wraps it anywhere, so both show it, and the editor takes
// typing and a paste. The properties are checked before anything is laid out, so that their
// absence fails instead of hanging.
TEST_F(ContractsTest, AMillionLettersInOneLineShowInThePreviewAndTheEditor)
{
    const qint64 g = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    // One letter repeated, making a line exactly as long as a contract may be.
    const QString line(cc::MAX_CONTRACT_CHARS, QLatin1Char('x'));
    // "Aaa eine Zeile" sorts first, so the dialog previews it as soon as it opens.
    const qint64 one_line = cc::create_template(QStringLiteral("Aaa eine Zeile"), line).id;
    ContractsView view(profile_id);
    view.resize(1280, 800);
    // Shown and active, so that the focus moves below take effect and leaving the editor stores
    // its text.
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    bool previewed = false;
    next_dialog<NewContractDialog>([&](NewContractDialog& d) {
        ASSERT_EQ(d.template_box()->currentData().toLongLong(), one_line);
        // The longest block of the preview; the line must be split into pieces of at most 1000
        // letters.
        qsizetype longest = 0;
        for (QTextBlock block = d.preview()->document()->begin(); block.isValid(); block = block.next())
            longest = std::max(longest, qsizetype(block.text().size()));
        ASSERT_LE(longest, 1000);
        // With the line breaks removed, the preview is the line again, so the splitting lost and
        // added nothing.
        EXPECT_EQ(d.preview()->toPlainText().remove(QLatin1Char('\n')), line);
        QCoreApplication::processEvents(); // laid out and painted
        previewed = true;
        QTest::mouseClick(d.create_button(), Qt::LeftButton);
    });
    QTest::mouseClick(view.list()->new_button(), Qt::LeftButton);
    EXPECT_TRUE(previewed);
    const auto made = cc::get_all_contracts(profile_id);
    // The stored contract is the whole line, without the preview's breaks.
    EXPECT_TRUE(made.size() == 1U && made.front().content == line) << "the contract is the rendered text, whole";

    // A contract holding the full line, made directly rather than through the dialog.
    const qint64 stored = cc::create_contract(g, template_id, line).id;
    view.list()->refresh();
    select(view, stored);
    ui::NotesEdit* editor = view.detail()->editor();
    // Checked before any typing, so the editor lays out the line in pieces it can break anywhere.
    ASSERT_EQ(editor->wordWrapMode(), QTextOption::WrapAnywhere);
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    editor->moveCursor(QTextCursor::End);
    // Backspace followed by "z" keeps the text at exactly the limit, and leaving the field stores
    // it.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("z"));
    view.list()->view()->setFocus();
    EXPECT_EQ(stored_text(stored), line.chopped(1) + QLatin1Char('z'));
    // One letter more is more than a contract can be: the box says so, the stored text stays.
    editor->setFocus();
    // One more letter puts the text one over the limit.
    QTest::keyClicks(editor, QStringLiteral("!"));
    view.list()->view()->setFocus();
    const auto refused = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(refused.size(), 1U);
    // The box carries n = 1, for the one letter over the limit.
    EXPECT_EQ(refused[0].text, _("contr_text_too_long", {{"n", 1}}));
    // The stored text is still the one from before the extra letter.
    EXPECT_EQ(stored_text(stored), line.chopped(1) + QLatin1Char('z'));

    // A short contract wraps at words again; a paste that makes a word too long for that (with
    // the word it joins) turns it to wrapping anywhere before the line is laid out.
    const qint64 short_one = cc::create_contract(g, template_id, QStringLiteral("Kurzer Vertrag")).id;
    view.list()->refresh();
    select(view, short_one);
    // A short text is back to wrapping at word boundaries.
    ASSERT_EQ(editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    // Pasted at the end, the w's join "Vertrag" into a single word longer than LONG_WORD_CHARS
    // letters, so the mode turns to wrapping anywhere.
    QGuiApplication::clipboard()->setText(QString(ui::LONG_WORD_CHARS, QLatin1Char('w')));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->wordWrapMode(), QTextOption::WrapAnywhere);
    // The paste itself went through whole.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Kurzer Vertrag") + QString(ui::LONG_WORD_CHARS, QLatin1Char('w')));
}

// --- The detail: text, statuses, PDF, deletion -------------------------------------------------

TEST_F(ContractsTest, EditedTextIsStoredKeptOnReselectionAndPrintedInThePdf)
{
    // The title contains a slash, which the PDF name replaces with a dash.
    const qint64 g = gig(QStringLiteral("Sommerfest 2026/27"), QDate(2027, 7, 17));
    const qint64 first = cc::create_contract(g, template_id, QStringLiteral("AUFTRITTSVEREINBARUNG\nalter Text")).id;
    const qint64 second = cc::create_contract(g, template_id, QStringLiteral("der andere Vertrag")).id;
    ContractsView view(profile_id);
    // Shown and active, so that focus changes happen and leaving the editor stores its text.
    view.resize(1280, 800);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    select(view, first);
    ui::NotesEdit* editor = view.detail()->editor();
    // Selecting loads the stored text, and the header shows the title, the date with the contact,
    // and the draft status.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("AUFTRITTSVEREINBARUNG\nalter Text"));
    EXPECT_EQ(view.detail()->header()->title_label()->text(), QStringLiteral("Sommerfest 2026/27"));
    EXPECT_EQ(view.detail()->header()->subtitle_label()->text(), QStringLiteral("17.07.2027  ·  Clara Club"));
    EXPECT_EQ(view.detail()->header()->status_label()->text(), QStringLiteral("Status: Entwurf"));
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    editor->moveCursor(QTextCursor::End);
    // The & and <b> check that the text is stored and printed as plain text, not as markup.
    QTest::keyClicks(editor, QStringLiteral(" & neu <b>"));
    // Leaving the field stores the text.
    view.list()->view()->setFocus();
    EXPECT_EQ(stored_text(first), QStringLiteral("AUFTRITTSVEREINBARUNG\nalter Text & neu <b>"));

    // Switching away and back loads the stored text, typed part included.
    select(view, second);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("der andere Vertrag"));
    select(view, first);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("AUFTRITTSVEREINBARUNG\nalter Text & neu <b>"));

    // Typed and straight to the PDF, without leaving the field: the PDF prints what was typed.
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("Zusatz"));
    // Called directly while the editor keeps the focus. The PDF must still carry "Zusatz", which
    // no focus change has stored.
    view.detail()->_write_pdf();
    // On failure, prints the text of the first recorded prompt.
    ASSERT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty()) << prompter.calls[0].text.toStdString();
    const QString expected =
        QDir(config::PDF_DIR()).filePath(QStringLiteral("Vertrag_Sommerfest 2026-27_%1.pdf").arg(first));
    // The written PDF was handed to the opener once, at that path.
    ASSERT_EQ(opener.opened.size(), 1U);
    EXPECT_EQ(opener.opened[0], expected);
    const auto stored = cc::get_contract(first);
    // The path is stored on the contract, but writing a PDF does not mark the contract sent.
    EXPECT_EQ(stored->filepath, expected);
    EXPECT_EQ(stored->status, ContractStatus::DRAFT);
    EXPECT_FALSE(stored->sent_date);
    // With "-" as the output, pdftotext writes the text to standard output.
    const auto text = testing_support::run_program(QStringLiteral("pdftotext"), {expected, QStringLiteral("-")});
    ASSERT_EQ(text.exit_code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("AUFTRITTSVEREINBARUNG"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("alter Text & neu <b>"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Zusatz"))) << text.out.toStdString();
    // The list's copy took the stored text too: selecting again shows it.
    EXPECT_EQ(view.list()->contracts()[std::size_t(view.list()->model()->row_of(first))]->content, stored_text(first));
}

TEST_F(ContractsTest, AnEmptyClipboardPastesNothingIntoTheContractTheTemplateOrTheMail)
{
    const qint64 contract = cc::create_contract(gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17)), template_id,
                                                QStringLiteral("Vertrag"))
                                .id;
    ContractsView view(profile_id);
    view.resize(1280, 800);
    // The view is not shown; selection alone loads the editor.
    select(view, contract);
    // Each field in turn: the contract editor, the template editor, then the mail body.
    testing_support::expect_empty_paste_changes_nothing(view.detail()->editor());
    // Emitting the list's signal with a copy of the stored template loads it into the view's
    // template editor.
    Q_EMIT view.template_list()->template_selected(
        std::make_shared<const models::ContractTemplate>(*cc::get_template(template_id)));
    testing_support::expect_empty_paste_changes_nothing(view.template_editor()->text_field());
    // A mail dialog made directly, with a recipient, a subject, a body and no attachment.
    EmailSendDialog mail(QStringLiteral("clara@club.example"), QStringLiteral("Vertrag"), QStringLiteral("Hallo"), {});
    testing_support::expect_empty_paste_changes_nothing(mail.body_field());
}

TEST_F(ContractsTest, TextTypedThenStatusButtonStoresTextAndStampsTheDateOnce)
{
    const qint64 g = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    const qint64 id = cc::create_contract(g, template_id, QStringLiteral("Entwurfstext")).id;
    // The fixed clock decides the dates stamped below.
    platform::clock::set_fixed_now(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    ContractsView view(profile_id);
    select(view, id);
    ui::NotesEdit* editor = view.detail()->editor();
    editor->moveCursor(QTextCursor::End);
    // The status button, not a focus change, must store these words.
    QTest::keyClicks(editor, QStringLiteral(" erweitert"));
    ASSERT_FALSE(editor->hasFocus()); // the field never had the focus, so it never lost it

    // The status button stores the typed text first, then sets SENT and stamps the sent date from
    // the fixed clock, 1 December 2026.
    QTest::mouseClick(view.detail()->sent_button(), Qt::LeftButton);
    auto stored = cc::get_contract(id);
    EXPECT_EQ(stored->content, QStringLiteral("Entwurfstext erweitert"));
    EXPECT_EQ(stored->status, ContractStatus::SENT);
    EXPECT_EQ(stored->sent_date, QDate(2026, 12, 1));
    EXPECT_EQ(view.detail()->header()->status_label()->text(), QStringLiteral("Status: Versendet"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Entwurfstext erweitert"));
    // Row 0, the only contract, shows the new status.
    EXPECT_EQ(view.list()->model()->index(0, 3).data().toString(), QStringLiteral("Versendet"));

    // A later PDF keeps the first sent date and the status.
    platform::clock::set_fixed_now(QDateTime(QDate(2026, 12, 5), QTime(10, 0)));
    // Four days later, a PDF and a second sent click leave both the status and the first sent date
    // untouched.
    QTest::mouseClick(view.detail()->pdf_button(), Qt::LeftButton);
    QTest::mouseClick(view.detail()->sent_button(), Qt::LeftButton);
    stored = cc::get_contract(id);
    EXPECT_EQ(stored->status, ContractStatus::SENT);
    EXPECT_EQ(stored->sent_date, QDate(2026, 12, 1));

    editor->moveCursor(QTextCursor::End);
    // The exclamation mark typed just before the signed click must be stored along with it.
    QTest::keyClicks(editor, QStringLiteral("!"));
    QTest::mouseClick(view.detail()->signed_button(), Qt::LeftButton);
    stored = cc::get_contract(id);
    EXPECT_EQ(stored->status, ContractStatus::SIGNED);
    // The signed date is the clock's current day, 5 December.
    EXPECT_EQ(stored->signed_date, QDate(2026, 12, 5));
    EXPECT_TRUE(stored->content->endsWith(u'!'));
    // None of these actions raised an error box.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

TEST_F(ContractsTest, TextTypedThenAnotherContractSelectedIsStoredWithItsOwnContract)
{
    const qint64 g = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    const qint64 first = cc::create_contract(g, template_id, QStringLiteral("erster")).id;
    const qint64 second = cc::create_contract(g, template_id, QStringLiteral("zweiter")).id;
    ContractsView view(profile_id);
    // The first contract's text is extended without the focus moving, so selecting the second
    // contract must store it under the first id, not the second.
    select(view, first);
    view.detail()->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.detail()->editor(), QStringLiteral(" Vertrag"));
    // Selected by keyboard or by a jump, no focus ever left the field.
    select(view, second);
    // The text is stored under the first contract, and the second keeps its own.
    EXPECT_EQ(stored_text(first), QStringLiteral("erster Vertrag"));
    EXPECT_EQ(stored_text(second), QStringLiteral("zweiter"));
    select(view, first);
    EXPECT_EQ(view.detail()->editor()->toPlainText(), QStringLiteral("erster Vertrag"));
}

TEST_F(ContractsTest, PdfFailureIsShownAndTheViewGoesOn)
{
    const qint64 g = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    const qint64 id = cc::create_contract(g, template_id, QStringLiteral("Text")).id;
    ContractsView view(profile_id);
    select(view, id);
    // A file where the PDF folder should be: nothing can be written below it.
    QDir(config::PDF_DIR()).removeRecursively();
    // An empty file at the folder's path.
    QFile blocker(config::PDF_DIR());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Both actions need the PDF, so each shows the PDF error; nothing is opened and the mail
    // dialog never runs.
    QTest::mouseClick(view.detail()->pdf_button(), Qt::LeftButton);
    QTest::mouseClick(view.detail()->email_button(), Qt::LeftButton);
    const auto errors = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_EQ(errors[0].title, QStringLiteral("PDF-Fehler"));
    EXPECT_EQ(errors[1].title, QStringLiteral("PDF-Fehler"));
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("exec_dialog")).empty());
    // No path was stored on the contract.
    EXPECT_FALSE(cc::get_contract(id)->filepath);
    // The file is removed again so that later cases can make the folder.
    QFile::remove(config::PDF_DIR());
}

TEST_F(ContractsTest, PdfFileNamesHoldNoCharacterAFileSystemRefuses)
{
    // The title has a slash, a colon, quotes and a question mark. Each of these becomes a dash in
    // the file name, while the spaces stay.
    const qint64 g = gig(QStringLiteral("Sommerfest 2026/27: \"Open\" Air?"), QDate(2027, 7, 17));
    // Empty content, since only the path is checked.
    models::Contract with_gig = *cc::get_contract(cc::create_contract(g, template_id, QString()).id);
    EXPECT_EQ(QFileInfo(contract_pdf_path(with_gig)).fileName(),
              QStringLiteral("Vertrag_Sommerfest 2026-27- -Open- Air-_%1.pdf").arg(with_gig.id));
    // The file lies directly in the PDF folder.
    EXPECT_EQ(QFileInfo(contract_pdf_path(with_gig)).absolutePath(), QFileInfo(config::PDF_DIR()).absoluteFilePath());
    // A contract with no gig at all, id 7: the title falls back to "Vertrag", which gives
    // "Vertrag_Vertrag_7.pdf".
    models::Contract without_gig;
    without_gig.id = 7;
    EXPECT_EQ(QFileInfo(contract_pdf_path(without_gig)).fileName(), QStringLiteral("Vertrag_Vertrag_7.pdf"));
    // A long title is cut to the file system's 255 bytes before the id, which stays.
    const qint64 long_gig = gig(QStringLiteral("Straßenfest ").repeated(30), QDate(2027, 7, 18));
    models::Contract long_title = *cc::get_contract(cc::create_contract(long_gig, template_id, QString()).id);
    const QString name = QFileInfo(contract_pdf_path(long_title)).fileName();
    // Cut to at most 255 bytes but not far below that, with the start of the title, the id and the
    // extension kept.
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_GT(name.toUtf8().size(), 245);
    EXPECT_TRUE(name.startsWith(QStringLiteral("Vertrag_Straßenfest Straßenfest"))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("_%1.pdf").arg(long_title.id))) << name.toStdString();
}

TEST_F(ContractsTest, DeleteAsksFirstThenEmptiesTheDetailAndTheList)
{
    const qint64 g = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    const qint64 id = cc::create_contract(g, template_id, QStringLiteral("Text")).id;
    ContractsView view(profile_id);
    select(view, id);
    // The answers are replaced, not appended, before each click.
    prompter.answers = {QMessageBox::No};
    QTest::mouseClick(view.detail()->delete_button(), Qt::LeftButton);
    // After No, the contract is still listed and still shown.
    EXPECT_EQ(view.list()->contracts().size(), 1U);
    EXPECT_TRUE(view.detail()->contract());

    prompter.answers = {QMessageBox::Yes};
    QTest::mouseClick(view.detail()->delete_button(), Qt::LeftButton);
    const auto questions = prompter.calls_of(QStringLiteral("question"));
    ASSERT_EQ(questions.size(), 2U);
    // The text of the second question; its title is not checked here.
    EXPECT_EQ(questions[1].text, QStringLiteral("Vertrag wirklich löschen?"));
    EXPECT_TRUE(view.list()->contracts().empty());
    EXPECT_FALSE(view.detail()->contract());
    EXPECT_TRUE(view.detail()->content()->isHidden());
    EXPECT_FALSE(view.detail()->empty_label()->isHidden());
    // Deleted softly: the row remains with a deletion time, but the profile's contracts no longer
    // include it.
    EXPECT_TRUE(cc::get_contract(id)->deleted_at);
    EXPECT_TRUE(cc::get_all_contracts(profile_id).empty());
}

TEST_F(ContractsTest, StatusColumnKeepsTheGermanLabelsInEnglish)
{
    // English for the labels; the status column still shows German.
    i18n::save_lang(QStringLiteral("en"));
    // No contact, so the contact column and the subtitle show "–".
    const qint64 g = gig(QStringLiteral("Summer party"), QDate(2027, 7, 17), false);
    const qint64 draft = cc::create_contract(g, template_id, QString()).id;
    const qint64 sent = cc::create_contract(g, template_id, QString()).id;
    // Set through the controller before the view loads.
    cc::set_contract_status(sent, ContractStatus::SENT);
    ContractsView view(profile_id);
    EXPECT_EQ(view._tabs->tabText(0), QStringLiteral("📄  Contracts"));
    const QAbstractItemModel* model = view.list()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Gig"));
    // row_of finds each contract's row, whatever order the list uses.
    EXPECT_EQ(model->index(view.list()->model()->row_of(draft), 3).data().toString(), QStringLiteral("Entwurf"));
    EXPECT_EQ(model->index(view.list()->model()->row_of(sent), 3).data().toString(), QStringLiteral("Versendet"));
    // Both contracts belong to the gig without a contact, so any row shows "–".
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("–"));
    select(view, sent);
    EXPECT_EQ(view.detail()->header()->subtitle_label()->text(), QStringLiteral("17.07.2027  ·  –"));
    EXPECT_EQ(view.detail()->header()->status_label()->text(), QStringLiteral("Status: Versendet"));
}

// --- E-mail ------------------------------------------------------------------------------------

class ContractMailTest : public ContractsTest {
  protected:
    void serve(const QString& password)
    {
        // Starts the loopback peer in STARTTLS mode; a non-empty return gives the reason it could
        // not start.
        const QString problem = peer.start(QStringLiteral("starttls"));
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        // The mail service checks the peer's certificate against the peer's own CA file.
        email_service::set_ca_file_for_tests(peer.ca_file());
        email_service::set_timeout_for_tests(3000);
        // These settings point the mail service at the peer, with TLS on.
        settings_controller::set_setting(QStringLiteral("smtp_host"), QStringLiteral("127.0.0.1"));
        settings_controller::set_setting(QStringLiteral("smtp_port"), QString::number(peer.port));
        settings_controller::set_setting(QStringLiteral("smtp_user"), QStringLiteral("dj@example.test"));
        settings_controller::set_setting(QStringLiteral("smtp_use_tls"), QStringLiteral("1"));
        // The password as a row of an earlier version: the tests have no credential store.
        database::db_session([&](database::Session& s) {
            // Stored by SQL, replacing any row with the same key; serve("falsch") in the next test
            // makes authentication fail.
            s.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('smtp_password', ?)"),
                   {password});
        });
    }

    // The SMTP peer, which serve() starts.
    testing_support::SmtpPeer peer;
};

TEST_F(ContractMailTest, SentMailCarriesThePdfAndMarksTheContractSent)
{
    // A password the peer accepts.
    serve(QStringLiteral("geheim-Passwort-42"));
    const qint64 g = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    const qint64 id = cc::create_contract(g, template_id, QStringLiteral("AUFTRITTSVEREINBARUNG\nText")).id;
    ContractsView view(profile_id);
    select(view, id);
    view.detail()->editor()->moveCursor(QTextCursor::End);
    // Typed but never stored by a focus change, yet the mail must carry it.
    QTest::keyClicks(view.detail()->editor(), QStringLiteral(" vor dem Senden"));
    next_dialog<EmailSendDialog>([&](EmailSendDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Vertrag per E-Mail senden"));
        // The recipient, the subject and a body with a greeting and the profile's name as
        // signature come prefilled, and the attachment label shows the contract's PDF path.
        EXPECT_EQ(d.to_field()->text(), QStringLiteral("clara@club.test"));
        EXPECT_EQ(d.subject_field()->text(), QStringLiteral("Auftrittsvereinbarung – Sommerfest"));
        EXPECT_TRUE(d.body_field()->toPlainText().startsWith(QStringLiteral("Hallo Clara Club,")));
        EXPECT_TRUE(d.body_field()->toPlainText().endsWith(QStringLiteral("DJ Nachtfalter")));
        EXPECT_EQ(d.attachment_label()->text(), contract_pdf_path(*cc::get_contract(id)));
        // The blanks around the address are trimmed before sending, as the peer's "to" shows.
        d.to_field()->setText(QStringLiteral("  clara@club.test "));
        QTest::mouseClick(d.send_button(), Qt::LeftButton);
    });
    QTest::mouseClick(view.detail()->email_button(), Qt::LeftButton);

    // On failure, prints the text of the last prompt.
    ASSERT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty()) << prompter.calls.back().text.toStdString();
    const auto infos = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(infos.size(), 1U);
    EXPECT_EQ(infos[0].title, QStringLiteral("Versendet"));
    EXPECT_EQ(infos[0].text, QStringLiteral("E-Mail erfolgreich versendet."));
    // The peer reports the message it received as JSON.
    const QJsonObject m = peer.message();
    EXPECT_EQ(m[u"to"].toString(), QStringLiteral("clara@club.test"));
    EXPECT_EQ(m[u"subject"].toString(), QStringLiteral("Auftrittsvereinbarung – Sommerfest"));
    const QJsonArray attachments = m[u"attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    // The attachment is named after the title and the id, and its size matches the file on disk.
    EXPECT_EQ(attachments[0].toObject()[u"filename"].toString(), QStringLiteral("Vertrag_Sommerfest_%1.pdf").arg(id));
    EXPECT_EQ(attachments[0].toObject()[u"size"].toInt(), QFileInfo(contract_pdf_path(*cc::get_contract(id))).size());
    const auto stored = cc::get_contract(id);
    EXPECT_EQ(stored->status, ContractStatus::SENT);
    // The clock is not fixed in this test, so the sent date is the clock's today.
    EXPECT_EQ(stored->sent_date, platform::clock::today());
    EXPECT_EQ(stored->content, QStringLiteral("AUFTRITTSVEREINBARUNG\nText vor dem Senden"));
    // The e-mail's PDF is neither stored on the contract nor opened.
    EXPECT_FALSE(stored->filepath);
    EXPECT_TRUE(opener.opened.empty());
    // The PDF written for the mail holds the text typed before sending.
    const auto pdf =
        testing_support::run_program(QStringLiteral("pdftotext"), {contract_pdf_path(*stored), QStringLiteral("-")});
    EXPECT_TRUE(pdf.out.contains(QStringLiteral("Text vor dem Senden"))) << pdf.out.toStdString();
}

TEST_F(ContractMailTest, WrongPasswordShowsTheFailureAndKeepsTheDialogOpen)
{
    // A password the peer refuses.
    serve(QStringLiteral("falsch"));
    const qint64 g = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    const qint64 id = cc::create_contract(g, template_id, QStringLiteral("Text")).id;
    ContractsView view(profile_id);
    select(view, id);
    next_dialog<EmailSendDialog>([&](EmailSendDialog& d) {
        // The label before sending, kept for comparison after the failure.
        const QString label = d.send_button()->text();
        QTest::mouseClick(d.send_button(), Qt::LeftButton);
        // After the failed send, the dialog is still open and has no accepted result.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        // The button is given back for another try.
        EXPECT_TRUE(d.send_button()->isEnabled());
        EXPECT_EQ(d.send_button()->text(), label);
        d.reject();
    });
    QTest::mouseClick(view.detail()->email_button(), Qt::LeftButton);

    const auto errors = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].title, QStringLiteral("Fehler"));
    EXPECT_EQ(errors[0].text, QStringLiteral("Authentifizierung fehlgeschlagen. Bitte Benutzername/Passwort prüfen."));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("information")).empty());
    // Nothing reached the peer.
    EXPECT_FALSE(peer.received_any());
    // Cancelled: the status stays, the PDF written for the mail stays in the folder.
    EXPECT_EQ(cc::get_contract(id)->status, ContractStatus::DRAFT);
    EXPECT_TRUE(QFile::exists(contract_pdf_path(*cc::get_contract(id))));
}

TEST_F(ContractsTest, SendFailuresOfEveryKindKeepTheDialogOpenWithTheirText)
{
    // Records each send and returns the next queued result; the first result is a failure with a
    // message.
    ui::RecordingEmailSender sender;
    sender.results.push_back({false, QStringLiteral("SMTP nicht konfiguriert.")});
    // No recipient, a subject with blanks around it, a body ending in a newline, and no
    // attachment.
    EmailSendDialog dialog(QString(), QStringLiteral(" Betreff "), QStringLiteral(" Text\n"), QString());
    // Without an attachment path, the label says there is none.
    EXPECT_EQ(dialog.attachment_label()->text(), QStringLiteral("(kein Anhang)"));
    // Shown, so the test can check that the dialog stays visible after the failures.
    dialog.show();
    // The dialog hands the mail to the recording sender once: the subject trimmed, the body
    // untouched, the path empty.
    dialog._on_send();
    ASSERT_EQ(sender.sent.size(), 1U);
    EXPECT_EQ(sender.sent[0].subject, QStringLiteral("Betreff"));
    EXPECT_EQ(sender.sent[0].body, QStringLiteral(" Text\n"));
    EXPECT_EQ(sender.sent[0].attachment_path, QString());
    // A stored port that is no whole number fails with an error, not a result.
    settings_controller::set_setting(QStringLiteral("smtp_host"), QStringLiteral("127.0.0.1"));
    settings_controller::set_setting(QStringLiteral("smtp_user"), QStringLiteral("dj@example.test"));
    // "fünf" is not a whole number.
    settings_controller::set_setting(QStringLiteral("smtp_port"), QStringLiteral("fünf"));
    // Without the recording sender, the second send reads the settings just stored.
    ui::set_email_sender(nullptr);
    dialog._on_send();
    const auto errors = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_EQ(errors[0].text, QStringLiteral("SMTP nicht konfiguriert."));
    EXPECT_EQ(errors[1].title, QStringLiteral("Fehler"));
    // The text is not checked word for word, only that there is one.
    EXPECT_FALSE(errors[1].text.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    // The send button can be used again.
    EXPECT_TRUE(dialog.send_button()->isEnabled());
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("information")).empty());
}

// --- Tabs --------------------------------------------------------------------------------------

TEST_F(ContractsTest, TabsRefreshTheirListsAndTheTemplateListFeedsTheEditor)
{
    ContractsView view(profile_id);
    // Two tabs, the second one for templates.
    ASSERT_EQ(view._tabs->count(), 2);
    EXPECT_EQ(view._tabs->tabText(1), QStringLiteral("📝  Vorlagen"));
    const qint64 g = gig(QStringLiteral("Sommerfest"), QDate(2027, 7, 17));
    // Made after the view was built, so the contract list does not hold it yet.
    cc::create_contract(g, template_id, QString());
    // Showing the templates tab leaves the contract list as it was; showing the contracts tab
    // again refreshes it.
    view._tabs->setCurrentIndex(ContractsView::IDX_TEMPLATES);
    EXPECT_TRUE(view.list()->contracts().empty());
    view._tabs->setCurrentIndex(ContractsView::IDX_CONTRACTS);
    EXPECT_EQ(view.list()->contracts().size(), 1U);

    // A copy of the stored template, emitted as the list would emit it on a selection.
    const auto shown = std::make_shared<const models::ContractTemplate>(*cc::get_template(template_id));
    Q_EMIT view.template_list()->template_selected(shown);
    // The view's connection loaded it into the template editor.
    ASSERT_TRUE(view.template_editor()->current());
    EXPECT_EQ(view.template_editor()->current()->id, template_id);
}

} // namespace
