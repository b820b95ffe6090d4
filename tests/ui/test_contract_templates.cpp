// The templates tab of the contracts section on the real widgets: the template list and the
// editor wired as the contracts view wires them, the scripted prompter answering the name
// input and the questions, and a real database in the test's own HOME.

#include "controllers/contract_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "support/fixtures.h"
#include "ui/contracts/template_editor.h"
#include "ui/prompter.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

using i18n::_;
using ui::contracts::TemplateEditor;
using ui::contracts::TemplateListPanel;
namespace cc = contract_controller;

namespace {

// The name the seeded default template carries. The list marks the default entry with a trailing "
// ★", so expected entries append that to this name, while the name field and the database hold it
// bare.
const QString kDefaultName = QStringLiteral("Standard-Auftrittsvereinbarung");

/// The list beside the editor, connected after both are built, as in the contracts view.
struct TemplatesTab {
    // Both widgets are built before the two connections, so nothing the list does while it is
    // constructed reaches an editor; the first test relies on that when it finds the editor empty.
    // After that, the list's selection loads the editor, and each change the editor reports
    // refreshes the list, which is how a saved name reaches the list.
    TemplatesTab()
    {
        auto* layout = new QHBoxLayout(&page);
        list = new TemplateListPanel(&page);
        editor = new TemplateEditor(&page);
        layout->addWidget(list);
        // Stretch factor 1 gives the editor all the width the list leaves over.
        layout->addWidget(editor, 1);
        QObject::connect(list, &TemplateListPanel::template_selected, editor, &TemplateEditor::load);
        QObject::connect(editor, &TemplateEditor::changed, list, &TemplateListPanel::refresh);
        // The page is sized and shown so the list rows get real geometry, which click_entry needs
        // to aim at a row's visual rectangle.
        page.resize(1000, 600);
        page.show();
    }

    // Reads the shown texts row by row, star suffix included and in display order, so comparing
    // with it also checks the order of the entries.
    QStringList entries() const
    {
        QStringList texts;
        for (int i = 0; i < list->list()->count(); ++i)
            texts << list->list()->item(i)->text();
        return texts;
    }

    // Clicks the centre of the row in the viewport, so the selection goes through the widget's own
    // mouse handling and reaches the editor the way a user's click would. The row must exist and
    // the page must be shown.
    void click_entry(int row)
    {
        QListWidget* l = list->list();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
    }

    // Zero means the editor holds no template; otherwise this is the id of the one it shows, to be
    // compared with ids read from the database.
    qint64 shown_id() const { return editor->current() ? editor->current()->id : 0; }

    QWidget page;
    TemplateListPanel* list;
    TemplateEditor* editor;
};

// The base fixture provides the real database; each test builds its own tab on top of it.
class ContractTemplatesTest : public testing_support::DatabaseTest {
protected:
    // Answers each prompt from the queues a test fills before the click that asks (texts for name
    // inputs, answers for questions) and records every call, which the tests read back through
    // calls and calls_of.
    ui::ScriptedPrompter prompter;
};

// Finds a template's id by exact name among all stored templates; it returns zero when no template
// has that name, the same value shown_id gives for an empty editor.
qint64 id_of(const QString& name)
{
    for (const models::ContractTemplate& t : cc::get_all_templates())
        if (t.name == name)
            return t.id;
    return 0;
}

} // namespace

TEST_F(ContractTemplatesTest, NewTemplatesStartFromTheDefaultTextAndLeaveTheEditorAlone)
{
    TemplatesTab tab;
    // Built before the wiring, the list seeded the default but the editor is still empty; the
    // first showing of the tab refreshes the list, which fills it.
    EXPECT_EQ(tab.entries(), QStringList{kDefaultName + QStringLiteral(" ★")});
    // Still empty, because the connections were made only after the list was built.
    EXPECT_FALSE(tab.editor->current());
    // Stands in for the tab's first showing: the refresh selects the default, and that selection
    // reaches the editor through the constructor's connection.
    tab.list->refresh();
    const qint64 default_id = id_of(kDefaultName);
    ASSERT_EQ(tab.shown_id(), default_id);
    EXPECT_EQ(tab.editor->name_field()->text(), kDefaultName);
    EXPECT_EQ(tab.editor->text_field()->toPlainText(), cc::DEFAULT_TEMPLATE());

    // Cancelled, empty and blank names create nothing and show nothing.
    for (const std::optional<QString>& answer :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("   "))}) {
        // Each answer is queued just before its click: no value stands for a cancelled input, then
        // comes an empty string, then a name made only of blanks.
        prompter.texts.push_back(answer);
        QTest::mouseClick(tab.list->new_button(), Qt::LeftButton);
    }
    // Only the default is stored, although the name input was asked three times.
    EXPECT_EQ(cc::get_all_templates().size(), 1U);
    EXPECT_EQ(prompter.calls.size(), 3U);

    // A half-typed edit of the shown template survives the new template's refresh.
    tab.editor->text_field()->setPlainText(QStringLiteral("Entwurf {{ gig_title }}"));
    // Surrounding blanks are trimmed before storing, which gives "Anfrage Club".
    prompter.texts.push_back(QStringLiteral("  Anfrage Club  "));
    QTest::mouseClick(tab.list->new_button(), Qt::LeftButton);
    // Four name inputs so far: the three refused ones and this one, whose title and label come
    // from the translations.
    const auto get_text = prompter.calls_of(QStringLiteral("get_text"));
    ASSERT_EQ(get_text.size(), 4U);
    EXPECT_EQ(get_text.back().title, _("contr_new_template"));
    EXPECT_EQ(get_text.back().text, _("contr_name"));

    const auto all = cc::get_all_templates();
    ASSERT_EQ(all.size(), 2U);
    // Templates sort by name, and "Anfrage Club" comes before "Standard-…", so the new template is
    // first and the default moves to row 1.
    EXPECT_EQ(all[0].name, QStringLiteral("Anfrage Club"));
    EXPECT_EQ(all[0].content, cc::DEFAULT_TEMPLATE());
    // A missing default flag counts as not default.
    EXPECT_FALSE(all[0].is_default.value_or(false));
    EXPECT_EQ(tab.entries(), (QStringList{QStringLiteral("Anfrage Club"), kDefaultName + QStringLiteral(" ★")}));
    // The refresh keeps the selection on the shown template by its id, although its row moved from
    // 0 to 1. It loads nothing into the editor, so the typed draft stays.
    EXPECT_EQ(tab.list->list()->currentRow(), 1);
    EXPECT_EQ(tab.shown_id(), default_id);
    EXPECT_EQ(tab.editor->text_field()->toPlainText(), QStringLiteral("Entwurf {{ gig_title }}"));

    // Choosing another template drops the unsaved edit without a question.
    tab.click_entry(0);
    // Row 0 now holds the new template, and the click loaded it over the draft.
    EXPECT_EQ(tab.shown_id(), all[0].id);
    tab.click_entry(1);
    // Back on the default, the editor shows the stored text, so the draft was dropped rather than
    // saved; the next line confirms this in the database.
    EXPECT_EQ(tab.editor->text_field()->toPlainText(), cc::DEFAULT_TEMPLATE());
    EXPECT_EQ(cc::get_template(default_id)->content, cc::DEFAULT_TEMPLATE());
    // No question about unsaved changes was asked at any point.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("question")).empty());
}

TEST_F(ContractTemplatesTest, SavedTemplateStaysCurrentUnderItsNewNameWhereverItSorts)
{
    cc::ensure_default_template();
    // With the default present, the list reads Alpha, Beta, then the default, so Beta sits in row
    // 1.
    const qint64 alpha = cc::create_template(QStringLiteral("Alpha"), QStringLiteral("A")).id;
    const qint64 beta = cc::create_template(QStringLiteral("Beta"), QStringLiteral("B")).id;
    TemplatesTab tab;
    tab.list->refresh();
    tab.click_entry(1);
    ASSERT_EQ(tab.shown_id(), beta);
    // Counts the editor's changed signals, one per stored save, so the refused save below can be
    // shown to emit none.
    QSignalSpy changed(tab.editor, &TemplateEditor::changed);

    // typed_name goes into the name field, stored_name is that name trimmed, and row is where the
    // list must show the current entry after the save.
    struct Case {
        const char* typed_name;
        QString stored_name;
        QString text;
        int row;
    };
    // Not the first entry, then renamed behind the default, then before every other one; the
    // text is stored as typed, an unclosed block included (its error shows where a contract is
    // made from it).
    const Case cases[] = {
        {"Beta", QStringLiteral("Beta"), QStringLiteral("Hallo {{ contact_name }}\n"), 1},
        {"  Zugabe  ", QStringLiteral("Zugabe"), QStringLiteral("{% if fee_net %}offen\n"), 2},
        {"Aaron", QStringLiteral("Aaron"), QString(), 0},
    };
    // Traced: "Beta" keeps row 1 of Alpha, Beta, default. "Zugabe" sorts after the default's name,
    // so the list reads Alpha, default, Zugabe and the row is 2. "Aaron" sorts before Alpha, so
    // the row is 0. Each time, the saved entry stays current and the editor keeps what was saved.
    for (const Case& c : cases) {
        tab.editor->name_field()->setText(QString::fromUtf8(c.typed_name));
        tab.editor->text_field()->setPlainText(c.text);
        QTest::mouseClick(tab.editor->save_button(), Qt::LeftButton);
        const auto stored = cc::get_template(beta);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name, c.stored_name);
        EXPECT_EQ(stored->content, c.text);
        // The typed name is streamed so that a failure names its case.
        EXPECT_EQ(tab.list->list()->currentRow(), c.row) << c.typed_name;
        EXPECT_EQ(tab.list->list()->currentItem()->text(), c.stored_name);
        EXPECT_EQ(tab.shown_id(), beta);
        EXPECT_EQ(tab.editor->name_field()->text(), c.stored_name);
        EXPECT_EQ(tab.editor->text_field()->toPlainText(), c.text);
    }
    EXPECT_EQ(changed.count(), 3);
    // Each save is confirmed with an information box; the wording of the last one is checked.
    const auto infos = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(infos.size(), 3U);
    EXPECT_EQ(infos.back().title, QStringLiteral("Gespeichert"));
    EXPECT_EQ(infos.back().text, QStringLiteral("Vorlage gespeichert."));
    // Saving Beta leaves the other template as it was.
    EXPECT_EQ(cc::get_template(alpha)->name, QStringLiteral("Alpha"));

    // A name of blanks is refused with the warning and changes nothing.
    tab.editor->name_field()->setText(QStringLiteral("   "));
    // This text is set together with the blank name and must not reach the database.
    tab.editor->text_field()->setPlainText(QStringLiteral("verloren?"));
    QTest::mouseClick(tab.editor->save_button(), Qt::LeftButton);
    const auto warnings = prompter.calls_of(QStringLiteral("warning"));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].title, QStringLiteral("Fehlender Name"));
    EXPECT_EQ(warnings[0].text, QStringLiteral("Bitte einen Namen eingeben."));
    // The template still has the name and the empty text of the last successful save.
    EXPECT_EQ(cc::get_template(beta)->name, QStringLiteral("Aaron"));
    EXPECT_EQ(cc::get_template(beta)->content, QString());
    // The refused save emits no change and shows no success box.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("information")).size(), 3U);
}

TEST_F(ContractTemplatesTest, SaveOfATemplateGoneMeanwhileShowsTheErrorAndNoSuccess)
{
    cc::ensure_default_template();
    // "Alt" sorts before the default's name, so the refresh selects it and loads it.
    const qint64 gone = cc::create_template(QStringLiteral("Alt"), QStringLiteral("x")).id;
    TemplatesTab tab;
    tab.list->refresh();
    ASSERT_EQ(tab.shown_id(), gone);
    // Deleted through the controller, behind the editor's back, so the editor still holds the
    // template.
    cc::delete_template(gone);
    // Made after the refresh, so the spy counts only what the save emits.
    QSignalSpy changed(tab.editor, &TemplateEditor::changed);
    QTest::mouseClick(tab.editor->save_button(), Qt::LeftButton);
    // One error box, and neither a success box nor a change signal.
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1U);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("information")).empty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ContractTemplatesTest, DeleteAsksFirstAndDeletingEveryTemplateSeedsTheDefaultAgain)
{
    cc::ensure_default_template();
    const qint64 alpha = cc::create_template(QStringLiteral("Alpha"), QStringLiteral("A")).id;
    // The list reads Alpha, the default, then Zulu, and the refresh selects Alpha.
    const qint64 zulu = cc::create_template(QStringLiteral("Zulu"), QStringLiteral("Z")).id;
    TemplatesTab tab;
    tab.list->refresh();
    ASSERT_EQ(tab.shown_id(), alpha);

    // No, and a question closed without an answer, keep the template.
    prompter.answers.push_back(QMessageBox::No);
    // The first click uses the queued No. The second finds the queue empty, which stands for the
    // question closed without an answer.
    QTest::mouseClick(tab.list->delete_button(), Qt::LeftButton);
    QTest::mouseClick(tab.list->delete_button(), Qt::LeftButton);
    // The title and the text name the selected template.
    const auto questions = prompter.calls_of(QStringLiteral("question"));
    ASSERT_EQ(questions.size(), 2U);
    EXPECT_EQ(questions[0].title, QStringLiteral("Löschen"));
    EXPECT_EQ(questions[0].text, QStringLiteral("Vorlage 'Alpha' löschen?"));
    // The default, Alpha and Zulu are all still stored.
    EXPECT_EQ(cc::get_all_templates().size(), 3U);

    prompter.answers.push_back(QMessageBox::Yes);
    // With Yes queued, the selected Alpha is deleted.
    QTest::mouseClick(tab.list->delete_button(), Qt::LeftButton);
    EXPECT_FALSE(cc::get_template(alpha));
    EXPECT_EQ(tab.entries(), (QStringList{kDefaultName + QStringLiteral(" ★"), QStringLiteral("Zulu")}));
    // The list now reads default, Zulu; the selection moves to row 0, and the editor loads the
    // default.
    EXPECT_EQ(tab.list->list()->currentRow(), 0);
    EXPECT_EQ(tab.editor->name_field()->text(), kDefaultName);

    // The default one may go too; with the last one gone the list seeds the default again.
    for (int i = 0; i < 2; ++i) {
        // First pass: the default in row 0 is deleted, and Zulu, now alone, is selected. Second
        // pass: Zulu goes, the list finds no template, and it stores a fresh default.
        prompter.answers.push_back(QMessageBox::Yes);
        QTest::mouseClick(tab.list->delete_button(), Qt::LeftButton);
    }
    EXPECT_FALSE(cc::get_template(zulu));
    const auto all = cc::get_all_templates();
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all[0].name, kDefaultName);
    EXPECT_EQ(all[0].content, cc::DEFAULT_TEMPLATE());
    // The reseeded template carries the default flag and the default text again.
    EXPECT_TRUE(all[0].is_default.value_or(false));
    EXPECT_EQ(tab.entries(), QStringList{kDefaultName + QStringLiteral(" ★")});
    EXPECT_EQ(tab.shown_id(), all[0].id);
    EXPECT_EQ(tab.editor->text_field()->toPlainText(), cc::DEFAULT_TEMPLATE());
    // None of the deletions raised an error box.
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
}

TEST_F(ContractTemplatesTest, HintNamesTheTwentyOneValuesInOrder)
{
    // The language is set before the editor is built, so the hint is built in that language.
    for (const char* lang : {"de", "en"}) {
        i18n::reset();
        i18n::save_lang(QString::fromLatin1(lang));
        TemplateEditor editor;
        QTextDocument doc;
        // The hint is rich text; the document turns it into plain text for the comparison.
        doc.setHtml(editor.variable_hint()->text());
        // Non-breaking spaces in the hint become plain spaces, matching the two plain spaces that
        // precede each name in the expected string.
        const QString shown = doc.toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
        // Expected: the translated lead-in, then each of the twenty-one names as two spaces plus
        // the name in double braces, in this order.
        QString expected = _("contr_available_vars");
        for (const char* name :
             {"artist_name",     "artist_address", "artist_city", "artist_email", "contact_name", "contact_company",
              "contact_address", "contact_city",   "gig_title",   "gig_date",     "gig_location", "gig_city",
              "gig_start_time",  "fee_net",        "fee_gross",   "tax_rate",     "travel_km",    "travel_rate",
              "travel_total",    "payment_due",    "today"})
            expected += QStringLiteral("  {{ %1 }}").arg(QString::fromLatin1(name));
        EXPECT_EQ(shown, expected) << lang;
        EXPECT_TRUE(editor.variable_hint()->wordWrap());
    }
}

TEST_F(ContractTemplatesTest, UnderBothThemeSheetsTheTextStaysMonospacedAndTheColoursHold)
{
    // The theme names a font family for every widget, which hides a plain setFont.
    for (const char* sheet : {"dark.qss", "light.qss"}) {
        // A fresh tab for each sheet; setting the sheet on the page makes it reach every widget
        // below it.
        TemplatesTab tab;
        tab.page.setStyleSheet(QString::fromUtf8(testing_support::read_file(
            QStringLiteral(TARVELLO_SOURCE_DIR "/assets/styles/") + QString::fromLatin1(sheet))));
        // A plain text edit under the same sheet serves as the control. It comes out not
        // monospaced, so the editor's monospaced font is its own and holds against the sheet.
        QPlainTextEdit plain(&tab.page);
        // Polishing applies the sheet now rather than at the first paint, so the fonts and
        // palettes read below are the resolved ones.
        for (QWidget* w : std::initializer_list<QWidget*>{tab.editor->text_field(), &plain, tab.editor->variable_hint(),
                                                          tab.list->delete_button()})
            w->ensurePolished();
        // QFontInfo reports the font actually matched, not the one asked for.
        EXPECT_TRUE(QFontInfo(tab.editor->text_field()->font()).fixedPitch()) << sheet;
        EXPECT_FALSE(QFontInfo(plain.font()).fixedPitch()) << sheet;
        EXPECT_EQ(tab.editor->text_field()->font().pointSize(), 10) << sheet;
        // The hint's grey is the same under both sheets.
        EXPECT_EQ(tab.editor->variable_hint()->palette().color(QPalette::WindowText), QColor(0x9a, 0xa0, 0xb4))
            << sheet;
        // The delete red as the light theme fixes it; the dark one has a lighter counterpart.
        const bool dark = QLatin1String(sheet) == QLatin1String("dark.qss");
        // The light sheet gives the fixed red, and the dark sheet gives its lighter counterpart.
        EXPECT_EQ(tab.list->delete_button()->palette().color(QPalette::ButtonText),
                  dark ? QColor(0xef, 0x9a, 0x9a) : QColor(0xc6, 0x28, 0x28))
            << sheet;
    }
}
