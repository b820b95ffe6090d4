// What every record dialog does for the keyboard, on the real dialogs: the first field has the
// focus when the dialog opens, a number field entered by a click selects its whole text so that
// typing replaces it, Tab leaves a notes box instead of writing a tab into the notes, and Return
// in a drop-down one can type into takes the entry there instead of saving the record.

#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "i18n.h"
#include "support/fixtures.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/contracts/contract_dialogs.h"
#include "ui/finance/invoice_dialog.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/setlists/track_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class DialogKeysTest : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        i18n::save_lang(QStringLiteral("de"));
        profile_id = contact_controller::get_default_profile_id();
        host = contact_controller::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Mia")}}).id;
        ben = contact_controller::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Ben")}}).id;
        gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Clubnacht")},
                                                {QStringLiteral("date"), QDate::currentDate()},
                                                {QStringLiteral("contact_id"), host}});
    }
    qint64 profile_id = 0;
    qint64 host = 0; ///< Mia
    qint64 ben = 0;
};

/// A dialog, the field that must have the focus when it opens and its notes box (if any).
struct DialogCase {
    const char* name;
    std::function<QDialog*(qint64 profile_id)> make;
    std::function<QWidget*(QDialog&)> first;
    std::function<QPlainTextEdit*(QDialog&)> notes;
};

template <typename D, typename F>
std::function<QWidget*(QDialog&)> field(F getter)
{
    return [getter](QDialog& d) -> QWidget* { return (dynamic_cast<D&>(d).*getter)(); };
}

template <typename D, typename F>
std::function<QPlainTextEdit*(QDialog&)> notes(F getter)
{
    return [getter](QDialog& d) -> QPlainTextEdit* { return (dynamic_cast<D&>(d).*getter)(); };
}

std::vector<DialogCase> dialog_cases()
{
    using namespace ui;
    return {
        {"gig", [](qint64 p) { return new gigs::GigDialog(p); }, field<gigs::GigDialog>(&gigs::GigDialog::title_field),
         notes<gigs::GigDialog>(&gigs::GigDialog::notes_field)},
        {"contact", [](qint64) { return new contacts::ContactDialog(); },
         field<contacts::ContactDialog>(&contacts::ContactDialog::name_field),
         notes<contacts::ContactDialog>(&contacts::ContactDialog::notes_field)},
        {"track", [](qint64) { return new setlists::TrackDialog(); },
         field<setlists::TrackDialog>(&setlists::TrackDialog::title_field),
         notes<setlists::TrackDialog>(&setlists::TrackDialog::notes_box)},
        {"invoice", [](qint64 p) { return new finance::InvoiceDialog(p); },
         field<finance::InvoiceDialog>(&finance::InvoiceDialog::contact_box),
         notes<finance::InvoiceDialog>(&finance::InvoiceDialog::notes_field)},
        {"offer", [](qint64 p) { return new finance::OfferDialog(p); },
         field<finance::OfferDialog>(&finance::OfferDialog::contact_box),
         notes<finance::OfferDialog>(&finance::OfferDialog::notes_field)},
        {"payment", [](qint64) { return new finance::PaymentDialog(120.0); },
         field<finance::PaymentDialog>(&finance::PaymentDialog::amount_field), nullptr},
        {"communication", [](qint64) { return new contacts::CommLogDialog(); },
         field<contacts::CommLogDialog>(&contacts::CommLogDialog::subject_field),
         notes<contacts::CommLogDialog>(&contacts::CommLogDialog::notes_field)},
        {"reminder", [](qint64) { return new gigs::ReminderDialog(); },
         field<gigs::ReminderDialog>(&gigs::ReminderDialog::type_box), nullptr},
        {"contract", [](qint64 p) { return new contracts::NewContractDialog(p); },
         field<contracts::NewContractDialog>(&contracts::NewContractDialog::gig_box), nullptr},
    };
}

void open_active(QDialog& dialog)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

/// Where a key the user presses goes: into an open list of suggestions, else the focused widget.
QWidget* key_target()
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup : QApplication::focusWidget();
}

/// Presses the keys of `keys` one after the other as the user does: a character types itself,
/// "↓" is Down, "⏎" Return, "⌅" Enter on the keypad and "⎋" Escape.
void press(const QString& keys)
{
    for (const QChar key : keys) {
        QWidget* target = key_target();
        ASSERT_NE(target, nullptr);
        switch (key.unicode()) {
        case u'↓':
            QTest::keyClick(target, Qt::Key_Down);
            break;
        case u'⏎':
            QTest::keyClick(target, Qt::Key_Return);
            break;
        case u'⌅':
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case u'⎋':
            QTest::keyClick(target, Qt::Key_Escape);
            break;
        default:
            QTest::keyClicks(target, QString(key));
        }
    }
}

/// Clicks into the text of an editable drop-down as a user does.
void click_into(QComboBox* box)
{
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton, {}, QPoint(4, box->lineEdit()->height() / 2));
    QCoreApplication::processEvents();
    ASSERT_TRUE(box->hasFocus());
}

/// The text of a number box without its prefix and suffix: what selecting it all selects.
QString number_part(QAbstractSpinBox* box)
{
    QString prefix, suffix;
    if (auto* spin = qobject_cast<QSpinBox*>(box))
        prefix = spin->prefix(), suffix = spin->suffix();
    else if (auto* spin = qobject_cast<QDoubleSpinBox*>(box))
        prefix = spin->prefix(), suffix = spin->suffix();
    const QString text = box->text();
    if (!box->specialValueText().isEmpty() && text == box->specialValueText())
        return text;
    return text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
}

TEST_F(DialogKeysTest, TheFirstFieldHasTheFocusWhenARecordDialogOpens)
{
    for (const DialogCase& c : dialog_cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog(c.make(profile_id));
        open_active(*dialog);
        QWidget* first = c.first(*dialog);
        EXPECT_EQ(QApplication::focusWidget(), first);
        EXPECT_TRUE(first->hasFocus());
    }
}

TEST_F(DialogKeysTest, TabLeavesANotesBoxAndWritesNoTabIntoTheNotes)
{
    for (const DialogCase& c : dialog_cases()) {
        if (!c.notes)
            continue;
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog(c.make(profile_id));
        open_active(*dialog);
        QPlainTextEdit* box = c.notes(*dialog);
        box->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClicks(box, QStringLiteral("Anfahrt"));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->toPlainText(), QStringLiteral("Anfahrt"));
        EXPECT_FALSE(box->hasFocus());
        EXPECT_NE(QApplication::focusWidget(), nullptr);
    }
}

TEST_F(DialogKeysTest, AClickIntoANumberFieldSelectsItsWholeText)
{
    int checked = 0;
    for (const DialogCase& c : dialog_cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog(c.make(profile_id));
        open_active(*dialog);
        for (QAbstractSpinBox* box : dialog->findChildren<QAbstractSpinBox*>()) {
            if (qobject_cast<QDateTimeEdit*>(box) || !box->isVisible() || !box->isEnabled())
                continue;
            SCOPED_TRACE(box->text().toStdString());
            auto* line = box->findChild<QLineEdit*>();
            ASSERT_NE(line, nullptr);
            if (box->hasFocus()) // the field the dialog opened with: enter it anew
                box->clearFocus();
            // A click at the left end would put the cursor before the old value.
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(4, line->height() / 2));
            QCoreApplication::processEvents();
            ASSERT_TRUE(box->hasFocus());
            EXPECT_EQ(line->selectedText(), number_part(box));
            ++checked;
        }
    }
    EXPECT_GE(checked, 10); // fee, gross, km, rate, rating, bpm, year, minutes, seconds, amount, days
}

TEST_F(DialogKeysTest, ReturnInADropDownTakesTheEntryAndTheDialogStaysOpen)
{
    // The keys pressed in the gig dialog's category or organizer box, and what the box then
    // holds: the category stored, or the organizer's name.
    struct Case {
        const char* lang;
        const char* box;
        const char* keys;
        const char* stored;
    };
    const Case cases[] = {
        {"de", "category", "Festival⏎", "Festival"},
        {"de", "category", "Festival↓⏎", "Festival"},
        {"de", "category", "Fest↓⌅", "Festival"},
        {"de", "category", "Festival⎋↓⏎", "Festival"}, // the list closed, Down opens it again
        {"de", "category", "↓⏎", "Club"},              // nothing typed: Down steps to the first entry
        {"de", "category", "Stadtfest⏎⏎", "Stadtfest"},
        {"en", "category", "Wedd↓⏎", "Hochzeit"},
        {"en", "category", "wedding⏎", "wedding"},
        {"en", "category", "Festival↓⏎⏎", "Festival"},
        {"de", "organizer", "Mi↓⏎", "Mia"},
        {"de", "organizer", "mia⏎⏎", "Mia"},
        {"en", "organizer", "Be↓⏎", "Ben"},
    };
    for (const Case& c : cases) {
        const QString keys = QString::fromUtf8(c.keys);
        SCOPED_TRACE(std::string(c.lang) + " " + c.box + " " + c.keys);
        i18n::save_lang(QString::fromLatin1(c.lang));
        ui::gigs::GigDialog dialog(profile_id);
        open_active(dialog);
        QTest::keyClicks(dialog.title_field(), QStringLiteral("Sommerfest"));
        const bool category = std::string(c.box) == "category";
        click_into(category ? dialog.category_box() : dialog.organizer_box());
        press(keys);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected); // not saved
        const QVariantMap data = dialog.get_data();
        if (category)
            EXPECT_EQ(data.value(QStringLiteral("category")).toString(), QString::fromUtf8(c.stored));
        else
            EXPECT_EQ(data.value(QStringLiteral("contact_id")).toLongLong(),
                      std::string(c.stored) == "Ben" ? ben : host);

        // Return elsewhere saves, as before, with what the box took.
        dialog.title_field()->setFocus(Qt::MouseFocusReason);
        press(QStringLiteral("⏎"));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.get_data(), data);
    }
}

TEST_F(DialogKeysTest, ReturnInAnyDropDownOfARecordDialogKeepsTheDialogOpen)
{
    int checked = 0;
    for (const DialogCase& c : dialog_cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog(c.make(profile_id));
        open_active(*dialog);
        for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
            if (!box->isEditable() || !box->isVisible())
                continue;
            click_into(box);
            press(QStringLiteral("Zz⏎"));
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            ++checked;
        }
    }
    EXPECT_GE(checked, 2); // the gig's organizer and category
}

} // namespace
