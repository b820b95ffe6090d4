// The contacts workspace on the real widgets: the contact dialog with its tag editor, the
// detail panel with notes, communication log, documents and gigs, and the contacts view with
// its filters and the vCard/CSV import, with the scripted prompter and a real database in the
// test's own HOME.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/errors.h"
#include "platform/sql_value.h"
#include "support/endless_files.h"
#include "support/fixtures.h"
#include "support/live_heap.h"
#include "support/user_input.h"
#include "support/work_time.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/contacts/contact_import.h"
#include "ui/contacts/contacts_view.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/next_action_bar.h"
#include "ui/widgets/file_opener.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <semaphore>

using i18n::_;
namespace cc = contact_controller;
using namespace ui::contacts;

namespace {

class ContactsTest : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Run directly, the cases of this executable share one HOME: each starts from empty tables.
        testing_support::empty_tables();
        QDir(config::ATTACHMENTS_DIR()).removeRecursively();
        QDir().mkpath(config::ATTACHMENTS_DIR());
        profile_id = cc::get_default_profile_id();
    }

    qint64 contact(const QString& name, QVariantMap more = {})
    {
        more[QStringLiteral("name")] = name;
        return cc::create_contact(profile_id, more).id;
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static QStringList names(const ContactListPanel* list)
    {
        QStringList out;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            out << list->model()->row_at(i).name;
        return out;
    }

    static QStringList tag_names(qint64 id)
    {
        QStringList out;
        const auto c = cc::get_contact(id);
        for (const models::Tag& t : c->tags.get())
            out << t.name;
        return out;
    }

    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    /// Scripts the next contact dialog: `fill` edits it, then Save is clicked.
    void save_next_contact_dialog(std::function<void(ContactDialog&)> fill)
    {
        prompter.dialogs.push_back([fill](QDialog& d) {
            auto& dialog = dynamic_cast<ContactDialog&>(d);
            dialog.show();
            fill(dialog);
            QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            return dialog.result();
        });
    }

    ui::ScriptedPrompter prompter;
    ui::RecordingFileOpener opener;
    QTemporaryDir files;
    qint64 profile_id = 0;
};

// --- Contact dialog and tag editor -------------------------------------------------------------

TEST_F(ContactsTest, DialogFieldMapBirthdayRatingCountryAndName)
{
    ContactDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), _("condlg_title_new"));
    EXPECT_EQ(dialog.type_box()->currentData().toString(), QStringLiteral("club"));
    EXPECT_EQ(dialog.birthday_field()->date(), QDate(2000, 1, 1));
    dialog.name_field()->setText(QStringLiteral("  Mia Beat  "));
    dialog.company_field()->setText(QStringLiteral("   "));
    dialog.country_field()->clear();
    QVariantMap d = dialog.get_data();
    EXPECT_EQ(d.value(QStringLiteral("name")).toString(), QStringLiteral("Mia Beat"));
    EXPECT_FALSE(d.value(QStringLiteral("company")).isValid());
    EXPECT_EQ(d.value(QStringLiteral("country")).toString(), _("country_default"));
    EXPECT_FALSE(d.value(QStringLiteral("rating")).isValid());     // 0 stores no rating
    EXPECT_FALSE(d.value(QStringLiteral("birthday")).isValid());   // never touched
    EXPECT_EQ(d.value(QStringLiteral("tag_names")).toStringList(), QStringList());
    dialog.rating_box()->setValue(5);
    dialog.birthday_field()->setDate(QDate(2000, 1, 2));
    dialog.birthday_field()->setDate(QDate(2000, 1, 1)); // touched and set back
    d = dialog.get_data();
    EXPECT_EQ(d.value(QStringLiteral("rating")).toLongLong(), 5);
    EXPECT_EQ(d.value(QStringLiteral("birthday")).toDate(), QDate(2000, 1, 1));

    // A stored birthday moved to the minimum date is removed; an edited "other" shows other.
    const qint64 id = contact(QStringLiteral("Old"), {{QStringLiteral("birthday"), QDate(1990, 5, 4)},
                                                      {QStringLiteral("contact_type"), QStringLiteral("other")},
                                                      {QStringLiteral("tag_names"), QStringList{QStringLiteral("b"), QStringLiteral("a")}}});
    ContactDialog edit(cc::get_contact(id));
    EXPECT_EQ(edit.windowTitle(), _("condlg_title_edit"));
    EXPECT_EQ(edit.type_box()->currentData().toString(), QStringLiteral("other"));
    EXPECT_EQ(edit.get_data().value(QStringLiteral("birthday")).toDate(), QDate(1990, 5, 4));
    EXPECT_EQ(edit.tag_editor()->get_tags(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    edit.birthday_field()->setDate(edit.birthday_field()->minimumDate());
    EXPECT_FALSE(edit.get_data().value(QStringLiteral("birthday")).isValid());

    // A blank name keeps the dialog open with the red border.
    dialog.name_field()->setText(QStringLiteral("   "));
    dialog.show();
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.name_field()->styleSheet(), QStringLiteral("border: 1px solid red;"));
    dialog.name_field()->setText(QStringLiteral(" Mia "));
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ContactsTest, TagEditorReturnAddsTrimmedTagsKeepsTheDialogOpenAndCyclesColours)
{
    ContactDialog dialog;
    dialog.name_field()->setText(QStringLiteral("Mia"));
    ASSERT_TRUE(testing_support::show_active(dialog));
    TagEditor* tags = dialog.tag_editor();
    QLineEdit* input = tags->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("  Techno  "));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()); // Return adds the tag, never saves the dialog
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(input->text(), QString());
    QTest::keyClicks(input, QStringLiteral("Techno"));
    QTest::keyClick(input, Qt::Key_Enter);
    QTest::keyClicks(input, QStringLiteral("   "));
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, QStringLiteral("techno"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(tags->get_tags(), (QStringList{QStringLiteral("Techno"), QStringLiteral("techno")}));
    EXPECT_EQ(input->text(), QString());

    for (int i = 0; i < 7; ++i)
        tags->add_tag(QStringLiteral("t%1").arg(i));
    const auto chips = tags->chips();
    ASSERT_EQ(chips.size(), 9U);
    EXPECT_EQ(chips[0]->text(), QStringLiteral("  Techno  ×"));
    EXPECT_EQ(chips[8]->color(), TAG_COLORS().front()); // the ninth takes the first colour again
    tags->add_tag(QStringLiteral("own"), QStringLiteral("#000000"));
    EXPECT_EQ(tags->chips().back()->color(), QStringLiteral("#000000"));

    // A click on a chip removes it; set_tags replaces all and the colours go on.
    QTest::mouseClick(tags->chips().front(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(tags->get_tags().contains(QStringLiteral("Techno")));
    tags->set_tags({QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")});
    settle();
    ASSERT_EQ(tags->chips().size(), 2U);
    EXPECT_EQ(tags->chips()[0]->color(), TAG_COLORS()[1]); // ten colours taken before
    EXPECT_EQ(dialog.get_data().value(QStringLiteral("tag_names")).toStringList(),
              (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

TEST_F(ContactsTest, ABirthdayIsStoredOnlyWhenTheUserChangedTheDate)
{
    // Each case saves with Return while the focus is in "Geburtstag": Return, Tab, focus changes
    // and an opened contact without a birthday give none; only a change of the date stores one.
    const auto step = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    const auto tab_out_and_back = [&](QDateEdit* field) {
        for (int i = 0; i < 5 && QApplication::focusWidget() == field; ++i)
            step(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), field);
        for (int i = 0; i < 5 && QApplication::focusWidget() != field; ++i)
            step(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), field);
    };
    struct Case {
        const char* name;
        std::optional<QDate> before; ///< the contact is opened for editing; with this birthday when given
        bool edit;
        std::function<void(QDateEdit*)> keys;
        std::optional<QDate> stored;
    };
    const Case cases[] = {
        {"Return alone", std::nullopt, false, [](QDateEdit*) {}, std::nullopt},
        {"Tab out and back", std::nullopt, false, tab_out_and_back, std::nullopt},
        {"Up on the day", std::nullopt, false, [&](QDateEdit*) { step(Qt::Key_Up); }, QDate(2000, 1, 2)},
        {"Up and Down back", std::nullopt, false,
         [&](QDateEdit*) {
             step(Qt::Key_Up);
             step(Qt::Key_Down);
         },
         QDate(2000, 1, 1)},
        {"an opened contact without one", std::nullopt, true, tab_out_and_back, std::nullopt},
        {"an opened contact with one", QDate(1990, 5, 4), true, [](QDateEdit*) {}, QDate(1990, 5, 4)},
    };
    ContactsView view(profile_id);
    view.resize(1280, 800);
    view.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        std::optional<qint64> id;
        if (c.edit) {
            QVariantMap data;
            if (c.before)
                data[QStringLiteral("birthday")] = *c.before;
            id = contact(name, data);
            view._detail_panel->load_contact(*id);
        }
        prompter.dialogs.push_back([&](QDialog& d) {
            auto& dialog = dynamic_cast<ContactDialog&>(d);
            EXPECT_TRUE(testing_support::show_active(dialog));
            if (!c.edit)
                QTest::keyClicks(dialog.name_field(), name);
            dialog.rating_box()->setFocus(Qt::MouseFocusReason);
            step(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), dialog.birthday_field());
            c.keys(dialog.birthday_field());
            step(Qt::Key_Return);
            return dialog.result();
        });
        if (c.edit)
            view._detail_panel->edit_button()->click();
        else
            view._list_panel->new_button()->click();
        if (!id) {
            for (const models::Contact& stored : cc::get_all_contacts(profile_id))
                if (stored.name == name)
                    id = stored.id;
        }
        ASSERT_TRUE(id) << "Return did not save the dialog";
        EXPECT_EQ(cc::get_contact(*id)->birthday, c.stored);
    }
}

TEST_F(ContactsTest, ABirthdayTypedOnTheKeyboardIsTheBirthdayStored)
{
    // Each case opens the contact dialog from the contacts view (a new contact, or one stored
    // with a birthday), enters "Geburtstag" as a user does, types and saves: with a click on
    // Save, or with Return in the field. No text typed is Delete (after Tab or Ctrl+A the
    // whole text is selected). German shows dd.MM.yyyy, English the locale's dd/MM/yyyy. A text
    // that is no date is refused by Return and by Save alike: the dialog stays open with the
    // text as typed and nothing is stored.
    using testing_support::Entry;
    const QDate stored(1984, 11, 23);
    enum class Save { Click, Return, ReturnStaysOpen };
    struct Case {
        const char* lang;
        bool has_one; ///< the contact is stored with `stored` and opened for editing
        Entry entry;
        const char* typed;
        Save save;
        std::optional<QDate> saved; ///< in get_data() and in the stored contact
        const char* shown;          ///< the field's text once saved
        bool refused = false;       ///< the dialog stays open after Save: nothing is stored
    };
    const QDate typed(1990, 3, 5);
    const Case cases[] = {
        {"de", false, Entry::ClickStart, "05.03.1990", Save::Click, typed, "05.03.1990"},
        {"de", false, Entry::ClickStart, "05031990", Save::Click, typed, "05.03.1990"},
        {"de", false, Entry::ClickMiddle, "5.3.1990", Save::Click, typed, "05.03.1990"},
        {"de", false, Entry::ClickEnd, "05.03.1990", Save::Click, typed, "05.03.1990"},
        {"de", false, Entry::Tab, "05.03.1990", Save::Click, typed, "05.03.1990"},
        {"de", false, Entry::Tab, "5.3.1990", Save::Click, typed, "05.03.1990"},
        {"de", false, Entry::Tab, "5031990", Save::Return, typed, "05.03.1990"},
        {"de", true, Entry::SelectAll, "05031990", Save::Return, typed, "05.03.1990"},
        {"de", true, Entry::ClickEnd, "5.3.1990", Save::Click, typed, "05.03.1990"},
        // Clearing the text removes a stored birthday: the field stands at its minimum, "–".
        {"de", true, Entry::SelectAll, "", Save::Click, std::nullopt, "–"},
        {"de", true, Entry::Tab, "", Save::Return, std::nullopt, "–"},
        // A text that is no date is not taken: the field keeps it, marked, and the date it had.
        {"de", true, Entry::Tab, "31.02.1990", Save::Click, stored, "31.02.1990", true},
        {"de", true, Entry::ClickMiddle, "1990", Save::ReturnStaysOpen, stored, "1990", true},
        {"de", false, Entry::Tab, "05.03.", Save::Click, std::nullopt, "05.03.", true},
        {"en", false, Entry::ClickStart, "05/03/1990", Save::Click, typed, "05/03/1990"},
        {"en", false, Entry::Tab, "5.3.1990", Save::Click, typed, "05/03/1990"},
        {"en", false, Entry::ClickMiddle, "05031990", Save::Return, typed, "05/03/1990"},
        {"en", true, Entry::ClickEnd, "5/3/1990", Save::Return, typed, "05/03/1990"},
        {"en", true, Entry::SelectAll, "", Save::Click, std::nullopt, "–"},
        {"en", true, Entry::Tab, "31/02/1990", Save::ReturnStaysOpen, stored, "31/02/1990", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("Kontakt %1").arg(++n);
        SCOPED_TRACE(testing::Message() << name.toStdString() << ", " << c.lang << ", " << entry_name(c.entry) << ", "
                                        << c.typed);
        testing_support::InLanguage language(QString::fromLatin1(c.lang));
        ContactsView view(profile_id);
        view.resize(1280, 800);
        view.show();
        std::optional<qint64> id;
        if (c.has_one) {
            id = contact(name, {{QStringLiteral("birthday"), stored}});
            view._detail_panel->load_contact(*id);
        }
        QVariantMap data;
        QString shown;
        bool stayed_open = false;
        prompter.dialogs.push_back([&](QDialog& d) {
            auto& dialog = dynamic_cast<ContactDialog&>(d);
            EXPECT_TRUE(testing_support::show_active(dialog));
            if (!c.has_one)
                QTest::keyClicks(dialog.name_field(), name);
            testing_support::enter_field(dialog.birthday_field(), c.entry);
            if (*c.typed)
                QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
            if (c.save != Save::Click) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                stayed_open = dialog.isVisible();
            }
            if (dialog.isVisible())
                QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            data = dialog.get_data();
            shown = dialog.birthday_field()->text();
            EXPECT_EQ(dialog.isVisible(), c.refused);
            if (c.refused) {
                EXPECT_EQ(QApplication::focusWidget(), dialog.birthday_field());
                dialog.reject();
            }
            return dialog.result();
        });
        if (c.has_one)
            view._detail_panel->edit_button()->click();
        else
            view._list_panel->new_button()->click();
        EXPECT_EQ(stayed_open, c.save == Save::ReturnStaysOpen);
        const QVariant birthday = data.value(QStringLiteral("birthday"));
        if (!c.refused) {
            EXPECT_EQ(birthday.isValid() ? std::optional<QDate>(birthday.toDate()) : std::nullopt, c.saved);
        }
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        if (!id) {
            for (const models::Contact& saved : cc::get_all_contacts(profile_id))
                if (saved.name == name)
                    id = saved.id;
        }
        EXPECT_EQ(bool(id), c.has_one || !c.refused) << "saved or not";
        if (id) {
            EXPECT_EQ(cc::get_contact(*id)->birthday, c.saved);
        }
    }
}

// --- Contacts view: new, edit, filters ---------------------------------------------------------

TEST_F(ContactsTest, NewContactWithTagsThroughTheDialogThenEditIt)
{
    ContactsView view(profile_id);
    view.resize(1280, 800);
    view.show();
    save_next_contact_dialog([](ContactDialog& d) {
        QTest::keyClicks(d.name_field(), QStringLiteral("Club Nova"));
        d.type_box()->setCurrentIndex(d.type_box()->findData(QStringLiteral("agency")));
        d.email_field()->setText(QStringLiteral("booking@nova.example"));
        for (const QString& tag : {QStringLiteral("Techno"), QStringLiteral("Berlin")}) {
            QTest::keyClicks(d.tag_editor()->input(), tag);
            QTest::keyClick(d.tag_editor()->input(), Qt::Key_Return);
        }
    });
    view._list_panel->new_button()->click();
    ASSERT_EQ(view._list_panel->model()->rowCount(), 1);
    const qint64 id = view._list_panel->model()->row_at(0).contact_id;
    const auto stored = cc::get_contact(id);
    EXPECT_EQ(stored->name, QStringLiteral("Club Nova"));
    EXPECT_EQ(stored->contact_type, models::ContactType::AGENCY);
    EXPECT_EQ(tag_names(id), (QStringList{QStringLiteral("Berlin"), QStringLiteral("Techno")}));
    EXPECT_EQ(view._detail_panel->contact_id(), id);
    EXPECT_EQ(view._list_panel->view()->currentIndex().row(), 0);
    EXPECT_EQ(view._detail_panel->tag_chip_texts(), (QStringList{QStringLiteral("Berlin"), QStringLiteral("Techno")}));
    EXPECT_EQ(view._detail_panel->email_tile()->value(), QStringLiteral("booking@nova.example"));
    EXPECT_EQ(view._list_panel->model()->row_at(0).badge, _("con_type_agency"));

    // Edit: rename, drop one tag.
    save_next_contact_dialog([](ContactDialog& d) {
        d.name_field()->setText(QStringLiteral("Club Nova Berlin"));
        for (TagChip* chip : d.tag_editor()->chips())
            if (chip->tag_name() == QLatin1String("Berlin"))
                QTest::mouseClick(chip, Qt::LeftButton);
    });
    QSignalSpy updated(view._detail_panel, &ContactDetailPanel::contact_updated);
    view._detail_panel->edit_button()->click();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(cc::get_contact(id)->name, QStringLiteral("Club Nova Berlin"));
    EXPECT_EQ(tag_names(id), QStringList{QStringLiteral("Techno")});
    EXPECT_EQ(view._detail_panel->name_label()->text(), QStringLiteral("Club Nova Berlin"));
    EXPECT_EQ(view._list_panel->model()->row_at(0).name, QStringLiteral("Club Nova Berlin"));

    // A new contact the filters hide is still shown in the detail panel, its row not selected.
    view._list_panel->search_field()->setText(QStringLiteral("nova"));
    save_next_contact_dialog([](ContactDialog& d) { d.name_field()->setText(QStringLiteral("Hidden Agency")); });
    view._on_new_contact();
    EXPECT_EQ(names(view._list_panel), QStringList{QStringLiteral("Club Nova Berlin")});
    EXPECT_EQ(view._detail_panel->name_label()->text(), QStringLiteral("Hidden Agency"));
    EXPECT_FALSE(view._list_panel->view()->currentIndex().isValid());

    // Cancel creates nothing; delete needs Yes.
    view._on_new_contact();
    EXPECT_EQ(cc::get_all_contacts(profile_id).size(), 2U);
    const qint64 hidden = *view._detail_panel->contact_id();
    prompter.answers.push_back(QMessageBox::No);
    view._detail_panel->delete_button()->click();
    EXPECT_TRUE(cc::get_contact(hidden).has_value());
    prompter.answers.push_back(QMessageBox::Yes);
    view._detail_panel->delete_button()->click();
    EXPECT_FALSE(cc::get_contact(hidden).has_value());
    EXPECT_FALSE(view._detail_panel->showing_content());
}

TEST_F(ContactsTest, SearchTypeAndDueFiltersCombine)
{
    const QDate today = QDate::currentDate();
    contact(QStringLiteral("Anna Agency"), {{QStringLiteral("contact_type"), QStringLiteral("agency")},
                                            {QStringLiteral("city"), QStringLiteral("Köln")}});
    const qint64 bar = contact(QStringLiteral("Bar 25"), {{QStringLiteral("contact_type"), QStringLiteral("club")},
                                                          {QStringLiteral("company"), QStringLiteral("Nightlife GmbH")}});
    const qint64 club = contact(QStringLiteral("Club Köln"), {{QStringLiteral("contact_type"), QStringLiteral("club")}});
    contact(QStringLiteral("Zed"), {{QStringLiteral("contact_type"), QVariant()}});
    cc::set_next_action(bar, QStringLiteral("call"), today);
    cc::set_next_action(club, QStringLiteral("call"), today.addDays(1));

    ContactListPanel list(profile_id);
    EXPECT_EQ(list.model()->rowCount(), 4);
    EXPECT_EQ(list.count_label()->text(), _("con_count", {{"n", 4}}));
    EXPECT_EQ(list.model()->row_at(3).badge, _("con_type_other")); // no type shows as other
    QSignalSpy selected(&list, &ContactListPanel::contact_selected);

    QTest::keyClicks(list.search_field(), QStringLiteral("KÖLN"));
    EXPECT_EQ(names(&list), QStringList()); // case folds for A-Z only
    list.search_field()->setText(QStringLiteral("nightlife"));
    EXPECT_EQ(names(&list), QStringList{QStringLiteral("Bar 25")});
    list.search_field()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_EQ(list.count_label()->text(), _("con_count", {{"n", 0}}));
    list.search_field()->clear();

    QAbstractButton* clubs = list.type_filters()->button(QStringLiteral("club"));
    QTest::mouseClick(clubs, Qt::LeftButton);
    EXPECT_EQ(names(&list), (QStringList{QStringLiteral("Bar 25"), QStringLiteral("Club Köln")}));
    QTest::mouseClick(clubs, Qt::LeftButton); // the checked button stays checked
    EXPECT_TRUE(clubs->isChecked());
    EXPECT_EQ(list.model()->rowCount(), 2);
    list.due_box()->setChecked(true);
    EXPECT_EQ(names(&list), QStringList{QStringLiteral("Bar 25")}); // today yes, tomorrow no
    list.search_field()->setText(QStringLiteral("club"));
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_EQ(selected.count(), 0);

    list.search_field()->clear();
    list.select_contact(bar);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.front().front().toLongLong(), bar);
    list.select_contact(club); // not listed: nothing
    EXPECT_EQ(selected.count(), 1);
    list.refresh();
    EXPECT_FALSE(list.view()->currentIndex().isValid());
}

// --- Detail panel ------------------------------------------------------------------------------

TEST_F(ContactsTest, NotesStayWithTheContactTheyWereTypedForAndKeepItsTags)
{
    const qint64 a = contact(QStringLiteral("Anna"), {{QStringLiteral("notes"), QStringLiteral("old A")},
                                                      {QStringLiteral("tag_names"), QStringList{QStringLiteral("vip")}}});
    const qint64 b = contact(QStringLiteral("Bert"), {{QStringLiteral("notes"), QStringLiteral("B's own")}});
    ContactsView view(profile_id);
    view.resize(1280, 800);
    ASSERT_TRUE(testing_support::show_active(view));
    view._list_panel->select_contact(a);
    ui::NotesEdit* notes = view._detail_panel->notes_field();
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("old A"));
    notes->setFocus();
    ASSERT_TRUE(notes->hasFocus());
    notes->moveCursor(QTextCursor::End);
    QTest::keyClicks(notes, QStringLiteral(" plus more"));

    QListView* list = view._list_panel->view();
    const QRect row_b = list->visualRect(view._list_panel->model()->index(view._list_panel->model()->row_of(b)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row_b.center());
    EXPECT_EQ(view._detail_panel->contact_id(), b);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("B's own"));
    EXPECT_EQ(cc::get_contact(a)->notes, QStringLiteral("old A plus more"));
    EXPECT_EQ(tag_names(a), QStringList{QStringLiteral("vip")});
    EXPECT_EQ(cc::get_contact(b)->notes, QStringLiteral("B's own"));

    // Notes cleared to blanks store none and keep the tags.
    view._detail_panel->load_contact(a);
    notes->setFocus();
    notes->setPlainText(QStringLiteral("   "));
    view._list_panel->search_field()->setFocus();
    EXPECT_FALSE(cc::get_contact(a)->notes.has_value());
    EXPECT_EQ(tag_names(a), QStringList{QStringLiteral("vip")});
}

TEST_F(ContactsTest, AnEmptyClipboardPastesNothingIntoTheNotesOfThePanelAndTheDialogs)
{
    ContactDetailPanel panel(profile_id);
    panel.load_contact(contact(QStringLiteral("Carla")));
    testing_support::expect_empty_paste_changes_nothing(panel.notes_field());
    ContactDialog dialog;
    testing_support::expect_empty_paste_changes_nothing(dialog.notes_field());
    CommLogDialog comm;
    testing_support::expect_empty_paste_changes_nothing(comm.notes_field());
}

TEST_F(ContactsTest, AContactThatCannotBeReadLeavesTheShownOneInCharge)
{
    const qint64 a = contact(QStringLiteral("Anna"));
    const qint64 b = contact(QStringLiteral("Bert"));
    ContactsView view(profile_id);
    view.resize(1280, 800);
    view.show();
    view._list_panel->select_contact(a);
    ASSERT_EQ(view._detail_panel->contact_id(), a);
    // Bert's row can no longer be read in full (a stored value outside what the program writes).
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("UPDATE contacts SET birthday = 'not a date' WHERE id = ?"), {b});
    });
    QListView* list = view._list_panel->view();
    const QRect row_b = list->visualRect(view._list_panel->model()->index(view._list_panel->model()->row_of(b)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row_b.center());
    ASSERT_FALSE(prompter.calls_of(QStringLiteral("critical")).empty());

    // The panel still shows Anna and acts on her.
    EXPECT_EQ(view._detail_panel->contact_id(), a);
    EXPECT_EQ(view._detail_panel->name_label()->text(), QStringLiteral("Anna"));
    ui::NextActionBar* bar = view._detail_panel->next_action_bar();
    bar->text_field()->setText(QStringLiteral("Call back"));
    QTest::keyClick(bar->text_field(), Qt::Key_Return);
    EXPECT_EQ(cc::get_contact(a)->next_action, QStringLiteral("Call back"));
    database::db_session([&](database::Session& s) {
        EXPECT_TRUE(s.scalar(QStringLiteral("SELECT next_action FROM contacts WHERE id = ?"), {b}).isNull());
    });
}

TEST_F(ContactsTest, TilesHeaderAndNextAction)
{
    const qint64 id = contact(QStringLiteral("Tina"), {{QStringLiteral("phone2"), QStringLiteral("0170 2")},
                                                       {QStringLiteral("email2"), QStringLiteral("b@x.example")},
                                                       {QStringLiteral("city"), QStringLiteral("Leipzig")},
                                                       {QStringLiteral("rating"), 3}});
    ContactDetailPanel panel(profile_id);
    EXPECT_FALSE(panel.showing_content());
    panel.load_contact(id);
    EXPECT_TRUE(panel.showing_content());
    EXPECT_EQ(panel.phone_tile()->value(), QStringLiteral("0170 2"));
    EXPECT_EQ(panel.email_tile()->value(), QStringLiteral("–"));
    EXPECT_EQ(panel.address_tile()->value(), QStringLiteral("Leipzig"));
    EXPECT_EQ(panel.stars_label()->text(), QStringLiteral("★★★"));
    EXPECT_EQ(panel.tag_chip_texts(), QStringList());

    QSignalSpy updated(&panel, &ContactDetailPanel::contact_updated);
    ui::NextActionBar* bar = panel.next_action_bar();
    bar->text_field()->setText(QStringLiteral("Send offer"));
    QTest::keyClick(bar->text_field(), Qt::Key_Return);
    EXPECT_EQ(cc::get_contact(id)->next_action, QStringLiteral("Send offer"));
    EXPECT_FALSE(cc::get_contact(id)->next_action_date.has_value()); // box unticked: no date
    bar->done_button()->click();
    EXPECT_FALSE(cc::get_contact(id)->next_action.has_value());
    EXPECT_EQ(updated.count(), 2);

    panel.load_contact(999999);
    EXPECT_FALSE(panel.showing_content());
}

TEST_F(ContactsTest, CommunicationLogDocumentsAndMissingCopies)
{
    const qint64 id = contact(QStringLiteral("Carla"));
    ContactDetailPanel panel(profile_id);
    panel.load_contact(id);

    prompter.dialogs.push_back([](QDialog& d) {
        auto& dialog = dynamic_cast<CommLogDialog&>(d);
        dialog.type_box()->setCurrentIndex(dialog.type_box()->findData(QStringLiteral("email")));
        dialog.direction_box()->setCurrentIndex(1);
        dialog.subject_field()->setText(QStringLiteral("  <b>Fee</b> & rider  "));
        dialog.notes_field()->setPlainText(QString(121, QLatin1Char('n')));
        dialog.save_button()->click();
        return dialog.result();
    });
    panel.add_comm_button()->click();
    const auto log = cc::get_comm_log(id);
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log.front().subject, QStringLiteral("<b>Fee</b> & rider"));
    EXPECT_EQ(log.front().direction, models::CommDirection::IN);
    auto* text = panel.comm_list()->findChild<QLabel*>(QStringLiteral("CommText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains(QStringLiteral("&lt;b&gt;Fee&lt;/b&gt; &amp; rider"))); // shown as typed
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("✉")));
    auto* cut = panel.comm_list()->findChild<QLabel*>(QStringLiteral("CommNotes"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->text(), QString(120, QLatin1Char('n')) + QStringLiteral("…"));
    panel.comm_list()->findChild<QPushButton*>(QStringLiteral("RowRemove"))->click();
    settle();
    EXPECT_TRUE(cc::get_comm_log(id).empty());

    // Attach two files, the second of which does not exist: the first is stored and listed,
    // the failure is shown.
    const QString rider = write(QStringLiteral("Rider & <Setup>.pdf"), QByteArray(1023, 'x'));
    prompter.open_files.push_back({rider, files.filePath(QStringLiteral("gone.pdf"))});
    panel.add_file_button()->click();
    settle();
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1U);
    const auto stored = cc::get_contact_files(id);
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_TRUE(stored.front().filepath.startsWith(QDir(config::ATTACHMENTS_DIR()).absolutePath()));
    EXPECT_TRUE(QFileInfo::exists(stored.front().filepath));
    auto* doc = panel.docs_list()->findChild<QLabel*>(QStringLiteral("DocText"));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->text().contains(QStringLiteral("Rider &amp; &lt;Setup&gt;.pdf")));
    EXPECT_TRUE(doc->text().contains(QStringLiteral("PDF 0 KB")));

    panel.docs_list()->findChild<QPushButton*>(QStringLiteral("DocOpen"))->click();
    ASSERT_EQ(opener.opened.size(), 1U);
    EXPECT_EQ(opener.opened.front(), stored.front().filepath);

    // An opener that cannot start is reported at the slot.
    struct FailingOpener : ui::FileOpener {
        void open(const QString&) override { throw std::runtime_error("xdg-open could not be started"); }
    } failing;
    ui::set_file_opener(&failing);
    panel.docs_list()->findChild<QPushButton*>(QStringLiteral("DocOpen"))->click();
    ui::set_file_opener(&opener);
    ASSERT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 2U);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).back().text, QStringLiteral("xdg-open could not be started"));

    // The stored copy vanished: a warning, the opener is not called.
    QFile::remove(stored.front().filepath);
    panel.docs_list()->findChild<QPushButton*>(QStringLiteral("DocOpen"))->click();
    EXPECT_EQ(opener.opened.size(), 1U);
    ASSERT_EQ(prompter.calls_of(QStringLiteral("warning")).size(), 1U);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("warning")).front().title, _("gig_file_not_found_title"));

    panel.docs_list()->findChild<QPushButton*>(QStringLiteral("RowRemove"))->click();
    settle();
    EXPECT_TRUE(cc::get_contact_files(id).empty());
    EXPECT_FALSE(panel.docs_list()->findChild<QLabel*>(QStringLiteral("DocText")));
}

TEST_F(ContactsTest, GigRowsEmitTheGigJump)
{
    const qint64 id = contact(QStringLiteral("Gina"));
    const qint64 gig = gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("<i>Rave</i>")},
                                                               {QStringLiteral("date"), QDate(2027, 3, 6)},
                                                               {QStringLiteral("location_city"), QStringLiteral("A&B")},
                                                               {QStringLiteral("fee_gross"), 500.0},
                                                               {QStringLiteral("contact_id"), id}})
                           .gig.id;
    ContactsView view(profile_id);
    view.resize(1280, 800);
    view.show();
    view._detail_panel->load_contact(id);
    view._detail_panel->tabs()->setCurrentIndex(3);
    QSignalSpy jump(&view, &ContactsView::gig_open_requested);
    auto* row = view._detail_panel->gigs_list()->findChild<ui::ClickableFrame*>();
    ASSERT_TRUE(row);
    auto* text = row->findChild<QLabel*>(QStringLiteral("GigText"));
    EXPECT_TRUE(text->text().contains(QStringLiteral("&lt;i&gt;Rave&lt;/i&gt;")));
    EXPECT_TRUE(text->text().contains(QStringLiteral("06.03.2027 · A&amp;B")));
    QTest::mouseClick(row, Qt::RightButton);
    EXPECT_EQ(jump.count(), 0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 10));
    ASSERT_EQ(jump.count(), 1);
    EXPECT_EQ(jump.front().front().toLongLong(), gig);

    const qint64 lonely = contact(QStringLiteral("Lonely"));
    view._detail_panel->load_contact(lonely);
    settle();
    EXPECT_FALSE(view._detail_panel->gigs_list()->findChild<ui::ClickableFrame*>());
}

// --- Import ------------------------------------------------------------------------------------

TEST_F(ContactsTest, ImportVcardAndCsvThroughThePreview)
{
    ContactsView view(profile_id);
    ContactListPanel* list = view._list_panel;
    const QString vcf = write(QStringLiteral("people.VCF"),
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Vera Vinyl\r\nORG:Vinyl Ltd\r\nEMAIL:vera@example.org\r\n"
                              "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Otto\r\nTEL:0123\r\nEND:VCARD\r\n");
    std::vector<int> rows;
    QString title;
    QString ok_text;
    auto accept_preview = [&](QDialog& d) {
        auto& preview = dynamic_cast<ImportPreviewDialog&>(d);
        rows.push_back(preview.table()->model()->rowCount());
        title = preview.windowTitle();
        ok_text = preview.ok_button()->text();
        const auto cell = [&](int row, int column) {
            return preview.table()->model()->index(row, column).data().toString();
        };
        EXPECT_EQ(cell(0, 1), cell(0, 0) == QLatin1String("Vera Vinyl") ? QStringLiteral("Vinyl Ltd") : cell(0, 1));
        preview.ok_button()->click();
        return preview.result();
    };
    prompter.open_files.push_back({vcf});
    prompter.dialogs.push_back(accept_preview);
    list->import_button()->click();
    ASSERT_EQ(rows, std::vector<int>{2});
    EXPECT_EQ(title, _("con_import_preview", {{"n", 2}}));
    EXPECT_EQ(ok_text, _("con_import_ok", {{"n", 2}}));
    EXPECT_EQ(names(list), (QStringList{QStringLiteral("Otto"), QStringLiteral("Vera Vinyl")}));
    auto info = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(info.size(), 1U);
    EXPECT_EQ(info.back().title, _("con_import_done"));
    EXPECT_EQ(info.back().text, _("con_import_result", {{"n", 2}})); // nothing skipped: one line
    // The file dialog lets the user choose one file, never several.
    EXPECT_EQ(prompter.calls_of(QStringLiteral("get_open_file_name")).size(), 1U);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("get_open_file_names")).empty());

    const QString csv = write(QStringLiteral("list.csv"), "Name;Firma;E-Mail;Stadt\nCarl Club;Club AG;c@x.example;Bonn\n;;;\n");
    prompter.open_files.push_back({csv});
    prompter.dialogs.push_back(accept_preview);
    list->import_button()->click();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows.back(), 1);
    EXPECT_EQ(list->model()->rowCount(), 3);
    const auto carl = cc::get_all_contacts(profile_id, QStringLiteral("Carl"));
    ASSERT_EQ(carl.size(), 1U);
    EXPECT_EQ(carl.front().city, QStringLiteral("Bonn"));

    // Cancelling the preview imports nothing.
    prompter.open_files.push_back({csv});
    prompter.dialogs.push_back([](QDialog& d) {
        dynamic_cast<ImportPreviewDialog&>(d).cancel_button()->click();
        return d.result();
    });
    list->import_button()->click();
    EXPECT_EQ(cc::get_all_contacts(profile_id).size(), 3U);
}

TEST_F(ContactsTest, BrokenEmptyAndFailingImportsInsertNothing)
{
    ContactListPanel list(profile_id);
    const QString broken = write(QStringLiteral("broken.csv"), "Foo;Bar\n1;2\n");
    prompter.open_files.push_back({broken});
    list.import_button()->click();
    auto critical = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(critical.size(), 1U);
    EXPECT_EQ(critical.back().title, _("con_import_error"));
    EXPECT_TRUE(critical.back().text.startsWith(QStringLiteral("Keine bekannten Spalten gefunden.")));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("exec_dialog")).empty());

    // A vCard without cards (".vcf" alone is no extension, so a CSV read of it is not tried).
    const QString empty = write(QStringLiteral("empty.vcf"), "nothing here\n");
    prompter.open_files.push_back({empty});
    list.import_button()->click();
    auto info = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(info.size(), 1U);
    EXPECT_EQ(info.back().text, _("con_import_none"));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("exec_dialog")).empty());

    // A file without extension goes to the CSV parser; a storage failure (the profile is gone)
    // is shown at the slot and stores nothing.
    const QString plain = write(QStringLiteral("contacts"), "Name,Ort\nEve,Ulm\n");
    ContactListPanel orphan(profile_id + 1000);
    prompter.open_files.push_back({plain});
    prompter.dialogs.push_back([](QDialog& d) {
        dynamic_cast<ImportPreviewDialog&>(d).ok_button()->click();
        return d.result();
    });
    orphan.import_button()->click();
    critical = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(critical.size(), 2U);
    EXPECT_EQ(critical.back().title, _("con_import_error"));
    EXPECT_EQ(prompter.calls_of(QStringLiteral("exec_dialog")).size(), 1U);
    EXPECT_EQ(database::db_session([](database::Session& s) {
                  return s.rows(QStringLiteral("SELECT id FROM contacts")).size();
              }),
              0U);
    prompter.open_files.push_back({});
    list.import_button()->click(); // no file chosen: nothing
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 2U);
}

TEST_F(ContactsTest, AnImportFileOverTheLimitIsRefusedInTheUsersLanguageBeforeItIsRead)
{
    ContactListPanel list(profile_id);
    // One line without a break, just past the limit (sparse: it takes no room on the disk).
    const QString huge = write(QStringLiteral("huge.csv"), "");
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(import_service::MAX_IMPORT_BYTES + 1));
    file.close();
    for (const char* lang : {"de", "en"}) {
        SCOPED_TRACE(lang);
        i18n::save_lang(QString::fromLatin1(lang));
        prompter.open_files.push_back({huge});
        // The work of the whole process, the reading thread's too: none is read.
        const testing_support::WorkTimer work(CLOCK_PROCESS_CPUTIME_ID);
        list.import_button()->click();
        EXPECT_LT(work.elapsed_ms(), 2000) << "refused before reading";
        const auto critical = prompter.calls_of(QStringLiteral("critical"));
        ASSERT_FALSE(critical.empty());
        EXPECT_EQ(critical.back().title, _("con_import_error"));
        EXPECT_EQ(critical.back().text, _("con_import_too_large", {{"n", 32}}));
    }
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("exec_dialog")).empty());
    // Running out of memory while reading reaches the box as what it is, which says so in
    // words, not as "std::bad_alloc".
    try {
        ui::contacts::read_in_background(
            &list, [](const std::stop_token&) -> import_service::ParsedContacts { throw std::bad_alloc(); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::bad_alloc& e) {
        EXPECT_EQ(i18n::error_message(e), _("common_out_of_memory"));
    }
}

// A link to a device that never ends and a FIFO that no one writes to, named like contact files:
// refused in the user's language before anything is read, and no reading is left behind (the
// program waits for it when it quits). A reader that took them anyway is let go (the FIFO) or
// ends the test process (the device) rather than hang the suite.
TEST_F(ContactsTest, AnImportOfAnythingButARegularFileIsRefusedBeforeItIsRead)
{
    ContactListPanel list(profile_id);
    const QString zero = files.filePath(QStringLiteral("null.csv"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString fifo_path = files.filePath(QStringLiteral("fifo.vcf"));
    const testing_support::FifoWithoutWriter fifo(fifo_path);
    ASSERT_TRUE(fifo.made());
    const testing_support::Watchdog dog("the import of a device or a FIFO", std::chrono::seconds(300));
    for (const char* lang : {"de", "en"}) {
        i18n::save_lang(QString::fromLatin1(lang));
        for (const QString& path : {zero, fifo_path}) {
            SCOPED_TRACE(std::string(lang) + " " + path.toStdString());
            prompter.open_files.push_back({path});
            list.import_button()->click();
            const auto critical = prompter.calls_of(QStringLiteral("critical"));
            ASSERT_FALSE(critical.empty());
            EXPECT_EQ(critical.back().title, _("con_import_error"));
            EXPECT_EQ(critical.back().text,
                      _("common_err_read_file", {{"path", path}, {"error", _("common_reason_not_a_file")}}));
            EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
        }
    }
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 4U);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("exec_dialog")).empty());
}

TEST_F(ContactsTest, ALongImportShowsItsProgressAndItsCancelStoresNothing)
{
    ContactListPanel list(profile_id);
    QByteArray rows = "Name;Ort\n";
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        rows += "Kontakt " + QByteArray::number(i) + ";Ulm\n";
    const QString csv = write(QStringLiteral("many.csv"), rows);
    const auto accept_preview = [](QDialog& d) {
        dynamic_cast<ImportPreviewDialog&>(d).ok_button()->click();
        return d.result();
    };
    // The progress dialogs show at their step's first progress; each one shown is noted, and the
    // storing's is cancelled the moment it shows, when told: the import is caught in flight
    // whatever the machine's speed.
    struct ProgressWatch : QObject {
        ProgressWatch()
        {
            ui::contacts::set_progress_after_for_tests(0);
            qApp->installEventFilter(this);
        }
        ~ProgressWatch() override
        {
            qApp->removeEventFilter(this);
            ui::contacts::set_progress_after_for_tests(-1);
        }
        QStringList shown;
        bool cancel_storing = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* progress = qobject_cast<QProgressDialog*>(watched);
            if (progress && event->type() == QEvent::Show) {
                shown << progress->labelText();
                if (cancel_storing && progress->labelText() == _("con_import_storing"))
                    progress->cancel();
            }
            return false;
        }
    } watch;
    QStringList& shown = watch.shown;
    bool& cancel_storing = watch.cancel_storing;

    cancel_storing = true;
    prompter.open_files.push_back({csv});
    prompter.dialogs.push_back(accept_preview);
    list.import_button()->click();
    EXPECT_TRUE(shown.contains(_("con_import_storing"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(cc::get_all_contacts(profile_id).empty()) << "a cancel stores nothing";
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("information")).empty());
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());

    cancel_storing = false;
    shown.clear();
    prompter.open_files.push_back({csv});
    prompter.dialogs.push_back(accept_preview);
    list.import_button()->click();
    EXPECT_TRUE(shown.contains(_("con_import_storing")));
    EXPECT_EQ(list.model()->rowCount(), count);
    const auto done = prompter.calls_of(QStringLiteral("information"));
    ASSERT_EQ(done.size(), 1U);
    EXPECT_EQ(done.back().text, _("con_import_result", {{"n", count}}));
}

/// A CSV of `count` contacts with five columns, 100 to 125 bytes a row.
QByteArray contacts_csv(int count)
{
    QByteArray rows = "Name;Firma;E-Mail;Telefon;Ort\n";
    rows.reserve(qsizetype(count) * 100);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        rows += "Kontakt Nummer " + n + ";Agentur Beispiel " + n + " GmbH;kontakt" + n + "@beispiel.example;+49 30 " +
                n + ";Berlin-Charlottenburg\n";
    }
    return rows;
}

// The preview shows the parsed contacts through a model: it opens at once for a large file and
// holds no copy of what it shows.
TEST_F(ContactsTest, TheImportPreviewOfALargeFileOpensAtOnce)
{
    const int count = 100000;
    const QByteArray csv = contacts_csv(count);
    const import_service::ParsedContacts parsed = import_service::parse_contacts_csv_data(csv);
    ASSERT_EQ(parsed.size(), count);
    ContactListPanel list(profile_id);
    list.show();

    const qint64 before = testing_support::live_heap_bytes();
    const testing_support::WorkTimer work;
    {
        ImportPreviewDialog preview(parsed, &list);
        preview.show();
        QCoreApplication::processEvents();
        const auto elapsed = qint64(work.elapsed_ms());
        const qint64 grown = testing_support::live_heap_bytes() - before;
        // Some tens of ms of work of the GUI thread in the sanitizer build. (Before, it took
        // seconds even on a quiet machine.)
        EXPECT_LT(elapsed, 1200) << elapsed << " ms";
        // The contacts' own texts alone take twice the file's bytes; the preview adds far less.
        EXPECT_LT(grown, csv.size()) << grown << " bytes grown for a file of " << csv.size();
        std::printf("preview of %d contacts: %lld ms, %lld KB grown\n", count, static_cast<long long>(elapsed),
                    static_cast<long long>(grown / 1024));

        EXPECT_EQ(preview.windowTitle(), _("con_import_preview", {{"n", count}}));
        const QAbstractItemModel* model = preview.table()->model();
        ASSERT_EQ(model->rowCount(), count);
        ASSERT_EQ(model->columnCount(), 5);
        const QStringList headers{_("con_col_name"), _("con_col_company"), _("con_col_email"), _("con_col_phone"),
                                  _("con_col_city")};
        const QStringList last{QStringLiteral("Kontakt Nummer 99999"), QStringLiteral("Agentur Beispiel 99999 GmbH"),
                               QStringLiteral("kontakt99999@beispiel.example"), QStringLiteral("+49 30 99999"),
                               QStringLiteral("Berlin-Charlottenburg")};
        for (int column = 0; column < 5; ++column) {
            EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), headers[column]);
            EXPECT_EQ(model->index(count - 1, column).data().toString(), last[column]);
            EXPECT_FALSE(model->flags(model->index(0, column)) & Qt::ItemIsEditable);
        }
        EXPECT_EQ(preview.table()->selectionBehavior(), QAbstractItemView::SelectRows);
    }
    // A contact without a city shows an empty cell.
    ImportPreviewDialog small({{{QStringLiteral("name"), QStringLiteral("Eve")}}}, &list);
    EXPECT_EQ(small.table()->model()->index(0, 4).data().toString(), QString());
}

// A cancel while the file is read returns at once and ends the reading too, which lets go of
// what it read. Neither is measured on the wall clock, which a busy machine stretches: the
// return is seen while a reader still waits to be let go, and the reading's end as the work the
// process does after the cancel (its CPU time).
TEST_F(ContactsTest, ACancelWhileReadingEndsTheReading)
{
    ContactListPanel list(profile_id);
    list.show();
    std::optional<double> cancelled_at; // the process's work when the cancel was clicked
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QProgressDialog* progress : list.findChildren<QProgressDialog*>())
            if (progress->isVisible() && !cancelled_at) {
                cancelled_at = testing_support::cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
                progress->cancel();
            }
    });
    watch.start();

    // The cancel returns while the reading still runs: this reader waits until it is let go (a
    // minute at most, should the cancel wait for it), then sees its stop requested.
    std::binary_semaphore let_go{0};
    std::atomic<bool> reader_ended = false;
    std::atomic<bool> stop_seen = false;
    const auto read = ui::contacts::read_in_background(&list, [&](const std::stop_token& stop) {
        let_go.try_acquire_for(std::chrono::seconds(60));
        stop_seen = stop.stop_requested();
        reader_ended = true;
        return import_service::ParsedContacts{};
    });
    EXPECT_FALSE(read) << "cancelled";
    EXPECT_FALSE(reader_ended) << "the cancel waited for the reading";
    let_go.release();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(120000));
    EXPECT_TRUE(stop_seen);

    // Through the import button, a file near the largest an import takes: its whole reading is
    // ten seconds of work in the sanitizer build, so it outlasts the progress dialog's delay.
    // After the cancel the reader ends its record and lets go of what it read.
    const QString path = write(QStringLiteral("large.csv"), contacts_csv(int(import_service::MAX_IMPORT_BYTES / 130)));
    cancelled_at.reset();
    prompter.open_files.push_back({path});
    list.import_button()->click();
    watch.stop();
    ASSERT_TRUE(cancelled_at) << "the reading ended before its progress dialog showed";
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(120000));
    const double after_cancel = testing_support::cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - *cancelled_at;
    // Tens to a few hundred ms; the reading that went on did the rest of its ten seconds.
    EXPECT_LT(after_cancel, 2000) << after_cancel << " ms of work after the cancel";
    std::printf("cancel while reading: %.0f ms of work after the cancel\n", after_cancel);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("exec_dialog")).empty());
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());
    EXPECT_TRUE(cc::get_all_contacts(profile_id).empty());
}

TEST_F(ContactsTest, TwentyThousandContactsStaySearchable)
{
    database::db_session([&](database::Session& s) {
        for (int i = 0; i < 20000; ++i)
            s.exec(QStringLiteral("INSERT INTO contacts (profile_id, name, contact_type, city, created_at, updated_at)"
                                  " VALUES (?, ?, 'CLUB', ?, '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000')"),
                   {profile_id, QStringLiteral("Contact %1").arg(i, 5, 10, QLatin1Char('0')),
                    i % 2 ? QStringLiteral("Berlin") : QStringLiteral("Hamburg")});
    });
    ContactListPanel list(profile_id);
    EXPECT_EQ(list.model()->rowCount(), 20000);
    const testing_support::WorkTimer work;
    QTest::keyClicks(list.search_field(), QStringLiteral("berl"));
    const auto elapsed = qint64(work.elapsed_ms());
    EXPECT_EQ(list.model()->rowCount(), 10000);
    // Four refreshes, one per key: their work on the GUI thread, far below the bound in the
    // sanitizer build.
    EXPECT_LT(elapsed, 8000) << elapsed << " ms";
    std::printf("4 keystrokes over 20000 contacts: %lld ms\n", static_cast<long long>(elapsed));
}

} // namespace
