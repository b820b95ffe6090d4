// The date and time fields of the views on the real widgets: what a user types after a click,
// Tab or Ctrl+A is the value, in German and in English; a text that is no value gives way to
// the field's value; the arrow keys, the wheel and the calendar pop-up step and pick as the
// toolkit's fields do; and every date and time field of the dialogs is one of these.

#include "controllers/contact_controller.h"
#include "support/fixtures.h"
#include "support/user_input.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/finance/invoice_dialog.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/widgets/activity_report.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/date_field.h"
#include "ui/widgets/next_action_bar.h"
#include "ui/widgets/time_field.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testing_support::Entry;
using ui::DateField;
using ui::TimeField;

namespace {

/// A field between two line fields in a dialog whose default button accepts it: Tab comes from
/// the first line field and leaves to the second.
struct FieldForm {
    explicit FieldForm(QDateTimeEdit* edit)
        : field(edit)
    {
        auto* layout = new QVBoxLayout(&dialog);
        before = new QLineEdit(&dialog);
        layout->addWidget(before);
        field->setParent(&dialog);
        layout->addWidget(field);
        layout->addWidget(new QLineEdit(&dialog));
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        layout->addWidget(ok);
        dialog.resize(320, 160);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        before->setFocus(Qt::OtherFocusReason);
    }

    QDialog dialog;
    QDateTimeEdit* field;
    QLineEdit* before;
};

QWidget* focused() { return QApplication::focusWidget(); }

void type(const char* text)
{
    if (*text)
        QTest::keyClicks(focused(), QString::fromUtf8(text));
    else
        QTest::keyClick(focused(), Qt::Key_Delete); // after Tab or Ctrl+A: the whole text
}

class DateFieldsTest : public testing_support::DatabaseTest {
protected:
    ui::ScriptedPrompter prompter;
};

} // namespace

TEST_F(DateFieldsTest, TheTypedTextIsTheValueOnceTheFieldIsLeft)
{
    // Each case enters a field of its own, types, and leaves it by Tab or by Return (which goes
    // on to the dialog's default button only when the text is a value). Dates start at
    // 16.12.2026, times at 22:00; "ranged" dates lie between 01.01.2026 and 31.12.2027; the
    // "special" one shows "–" at its minimum 01.01.1900 and starts at 23.11.1984.
    enum class Kind { Date, MonthFirst, Ranged, Time, Special };
    struct Case {
        const char* lang;
        Kind kind;
        Entry entry;
        const char* typed; ///< empty: Delete
        bool by_return;
        QVariant value; ///< the field's date or time afterwards; invalid: the one it had
        const char* shown;
    };
    const QDate day(1990, 3, 5);
    const Case cases[] = {
        {"de", Kind::Date, Entry::ClickStart, "05.03.1990", false, day, "05.03.1990"},
        {"de", Kind::Date, Entry::ClickMiddle, "05031990", false, day, "05.03.1990"},
        {"de", Kind::Date, Entry::ClickEnd, "5.3.1990", true, day, "05.03.1990"},
        {"de", Kind::Date, Entry::Tab, "5031990", false, day, "05.03.1990"},
        {"de", Kind::Date, Entry::SelectAll, "05/03/1990", true, day, "05.03.1990"},
        {"en", Kind::Date, Entry::Tab, "05.03.1990", true, day, "05.03.1990"},
        {"en", Kind::Date, Entry::ClickMiddle, "5-3-1990", false, day, "05.03.1990"},
        // No date: neither taken nor passed on by Return; the field keeps its date and shows the
        // text as typed, to be put right.
        {"de", Kind::Date, Entry::Tab, "31.02.1990", false, {}, "31.02.1990"},
        {"de", Kind::Date, Entry::Tab, "05.03.199", true, {}, "05.03.199"}, // a year of three digits
        {"en", Kind::Date, Entry::ClickStart, "1990", true, {}, "1990"},
        {"de", Kind::Date, Entry::SelectAll, "", false, {}, ""},
        // The order of the parts is the display format's.
        {"en", Kind::MonthFirst, Entry::Tab, "03/05/1990", false, day, "03/05/1990"},
        {"en", Kind::MonthFirst, Entry::ClickEnd, "3.5.1990", true, day, "03/05/1990"},
        // The range holds for typed dates.
        {"de", Kind::Ranged, Entry::Tab, "05.03.2030", true, {}, "05.03.2030"},
        {"de", Kind::Ranged, Entry::ClickStart, "31.12.2027", false, QDate(2027, 12, 31), "31.12.2027"},
        {"de", Kind::Time, Entry::ClickStart, "2030", false, QTime(20, 30), "20:30"},
        {"de", Kind::Time, Entry::Tab, "20:30", true, QTime(20, 30), "20:30"},
        {"de", Kind::Time, Entry::ClickMiddle, "8:05", false, QTime(8, 5), "08:05"},
        {"de", Kind::Time, Entry::SelectAll, "830", true, QTime(8, 30), "08:30"},
        {"de", Kind::Time, Entry::ClickEnd, "7", false, QTime(7, 0), "07:00"},
        {"en", Kind::Time, Entry::Tab, "0805", false, QTime(8, 5), "08:05"},
        {"en", Kind::Time, Entry::ClickStart, "8.05", true, QTime(8, 5), "08:05"},
        {"de", Kind::Time, Entry::Tab, "25:00", false, {}, "25:00"},
        {"de", Kind::Time, Entry::Tab, "20:7", true, {}, "20:7"},
        {"en", Kind::Time, Entry::ClickMiddle, "2400", false, {}, "2400"},
        // With a special value text the empty text is the minimum.
        {"de", Kind::Special, Entry::SelectAll, "", false, QDate(1900, 1, 1), "–"},
        {"en", Kind::Special, Entry::Tab, "", true, QDate(1900, 1, 1), "–"},
        {"de", Kind::Special, Entry::ClickEnd, "05.03.1990", false, day, "05.03.1990"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << ", kind " << int(c.kind) << ", " << entry_name(c.entry) << ", \""
                                        << c.typed << "\"" << (c.by_return ? ", Return" : ", Tab"));
        testing_support::InLanguage language(QString::fromLatin1(c.lang));
        QDateTimeEdit* field = nullptr;
        if (c.kind == Kind::Time) {
            field = new TimeField(QTime(22, 0));
        } else {
            auto* date = new DateField(c.kind == Kind::Special ? QDate(1984, 11, 23) : QDate(2026, 12, 16));
            if (c.kind == Kind::MonthFirst)
                date->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
            if (c.kind == Kind::Ranged)
                date->setDateRange(QDate(2026, 1, 1), QDate(2027, 12, 31));
            if (c.kind == Kind::Special) {
                date->setMinimumDate(QDate(1900, 1, 1));
                date->setSpecialValueText(QStringLiteral("–"));
            }
            field = date;
        }
        FieldForm form(field);
        const QDateTime before = field->dateTime();
        QSignalSpy changes(field, &QDateTimeEdit::dateTimeChanged);
        QSignalSpy accepted(&form.dialog, &QDialog::accepted);
        testing_support::enter_field(field, c.entry);
        type(c.typed);
        QTest::keyClick(focused(), c.by_return ? Qt::Key_Return : Qt::Key_Tab);
        const QVariant value = c.kind == Kind::Time ? QVariant(field->time()) : QVariant(field->date());
        const QVariant had = c.kind == Kind::Time ? QVariant(before.time()) : QVariant(before.date());
        EXPECT_EQ(value, c.value.isValid() ? c.value : had);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(changes.count(), field->dateTime() != before ? 1 : 0);
        if (c.by_return) {
            EXPECT_EQ(accepted.count(), c.value.isValid() ? 1 : 0) << "Return went on to the default button";
            EXPECT_EQ(focused() == field, !c.value.isValid());
        }
    }
}

TEST_F(DateFieldsTest, ArrowKeysAndTheWheelStepThePartUnderTheCursor)
{
    testing_support::InLanguage language(QStringLiteral("de"));
    FieldForm form(new DateField(QDate(2030, 1, 15)));
    auto* date = static_cast<DateField*>(form.field);
    auto* line = date->findChild<QLineEdit*>();
    const auto key = [](Qt::Key k) { QTest::keyClick(focused(), k); };
    const auto click_at = [line](int index) { // in front of the character `index` of the text
        QTest::mouseClick(
            line, Qt::LeftButton, {},
            QPoint(4 + line->fontMetrics().horizontalAdvance(line->text().left(index)), line->height() / 2));
        QCoreApplication::processEvents();
    };
    testing_support::enter_field(date, Entry::Tab); // the whole text: the first part steps
    key(Qt::Key_Up);
    EXPECT_EQ(date->date(), QDate(2030, 1, 16));
    EXPECT_EQ(line->selectedText(), QStringLiteral("16")); // the stepped part stays selected
    key(Qt::Key_Up);
    EXPECT_EQ(date->date(), QDate(2030, 1, 17));
    click_at(4); // into the month
    key(Qt::Key_Up);
    EXPECT_EQ(date->date(), QDate(2030, 2, 17));
    click_at(10); // behind the year
    key(Qt::Key_PageUp);
    EXPECT_EQ(date->date(), QDate(2040, 2, 17));
    click_at(0);
    for (int i = 0; i < 15; ++i)
        key(Qt::Key_Up); // the day stays in its month
    EXPECT_EQ(date->date(), QDate(2040, 2, 29));
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused(), QStringLiteral("05.03.1990"));
    key(Qt::Key_Up); // from the typed date, in the year where the cursor stands
    EXPECT_EQ(date->date(), QDate(1991, 3, 5));
    EXPECT_EQ(date->text(), QStringLiteral("05.03.1991"));

    // The wheel steps the part under the cursor too; one notch is one step.
    click_at(4);
    QWheelEvent notch(QPointF(line->rect().center()), QPointF(line->mapToGlobal(line->rect().center())), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(date, &notch);
    EXPECT_EQ(date->date(), QDate(1991, 4, 5));

    FieldForm time_form(new TimeField(QTime(22, 0)));
    auto* time = static_cast<TimeField*>(time_form.field);
    testing_support::enter_field(time, Entry::Tab);
    key(Qt::Key_Up);
    key(Qt::Key_Up); // the hour stays in its day
    EXPECT_EQ(time->time(), QTime(23, 0));
    testing_support::enter_field(time, Entry::ClickEnd); // into the minutes
    key(Qt::Key_Down); // they stay in their hour
    key(Qt::Key_Up);
    EXPECT_EQ(time->time(), QTime(23, 1));
    EXPECT_EQ(time->text(), QStringLiteral("23:01"));
}

TEST_F(DateFieldsTest, TheCalendarPopupPicksTheDate)
{
    testing_support::InLanguage language(QStringLiteral("de"));
    FieldForm form(new DateField(QDate(2026, 12, 16)));
    QSignalSpy changes(form.field, &QDateTimeEdit::dateChanged);
    // The arrow at the field's right end opens the calendar at the field's date.
    QTest::mouseClick(form.field, Qt::LeftButton, {}, QPoint(form.field->width() - 6, form.field->height() / 2));
    QCalendarWidget* calendar = form.field->calendarWidget();
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 16));
    ASSERT_TRUE(QTest::qWaitForWindowActive(calendar->window()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(form.field->date(), QDate(2026, 12, 17));
    EXPECT_EQ(form.field->text(), QStringLiteral("17.12.2026"));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(DateFieldsTest, EveryDateAndTimeFieldOfTheDialogsTakesTheTypedValue)
{
    // Every date and time field the dialogs and the next-action bar build is one of these, and
    // a date or a time typed after a click into it is what the view hands on.
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    cc::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Club Kompass")}});
    const QDate typed(2030, 3, 5);
    const auto type_into = [](QWidget* field, const QString& text) {
        if (field->hasFocus()) // Tab from the field before: a click into it would only move the cursor
            field->clearFocus();
        testing_support::enter_field(field, Entry::ClickStart);
        QTest::keyClicks(focused(), text);
        QTest::keyClick(focused(), Qt::Key_Tab);
    };
    const auto check_fields = [](QWidget& root, int count) {
        const auto fields = root.findChildren<QDateTimeEdit*>();
        EXPECT_EQ(fields.size(), count);
        for (QDateTimeEdit* f : fields)
            EXPECT_TRUE(qobject_cast<DateField*>(f) || qobject_cast<TimeField*>(f)) << f->metaObject()->className();
    };
    const auto open = [](QWidget& window) {
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    };

    for (const char* lang : {"de", "en"}) {
        SCOPED_TRACE(lang);
        testing_support::InLanguage language(QString::fromLatin1(lang));
        {
            ui::contacts::ContactDialog dialog;
            open(dialog);
            check_fields(dialog, 1);
            type_into(dialog.birthday_field(), QStringLiteral("5.3.1990"));
            EXPECT_EQ(dialog.get_data().value(QStringLiteral("birthday")).toDate(), QDate(1990, 3, 5));
        }
        {
            ui::gigs::GigDialog dialog(profile_id);
            open(dialog);
            check_fields(dialog, 5);
            testing_support::click_on(dialog.recurring_box(), QPoint(7, dialog.recurring_box()->height() / 2));
            for (ui::gigs::OptionalTimeField* time :
                 {dialog.start_field(), dialog.end_field(), dialog.soundcheck_field()})
                testing_support::click_on(time->box());
            type_into(dialog.date_field(), QStringLiteral("05.03.2030"));
            type_into(dialog.start_field()->editor(), QStringLiteral("2130"));
            type_into(dialog.end_field()->editor(), QStringLiteral("3:15"));
            type_into(dialog.soundcheck_field()->editor(), QStringLiteral("19:45"));
            type_into(dialog.end_on_field(), QStringLiteral("05032031"));
            const QVariantMap data = dialog.get_data();
            EXPECT_EQ(data.value(QStringLiteral("date")).toDate(), typed);
            EXPECT_EQ(data.value(QStringLiteral("start_time")).toTime(), QTime(21, 30));
            EXPECT_EQ(data.value(QStringLiteral("end_time")).toTime(), QTime(3, 15));
            EXPECT_EQ(data.value(QStringLiteral("soundcheck_time")).toTime(), QTime(19, 45));
            EXPECT_EQ(data.value(QStringLiteral("_recurrence")).toMap().value(QStringLiteral("end_date")).toDate(),
                      QDate(2031, 3, 5));
        }
        for (bool invoice : {true, false}) {
            SCOPED_TRACE(invoice ? "invoice" : "offer");
            std::unique_ptr<ui::finance::DocumentDialog> dialog;
            if (invoice)
                dialog = std::make_unique<ui::finance::InvoiceDialog>(profile_id);
            else
                dialog = std::make_unique<ui::finance::OfferDialog>(profile_id);
            open(*dialog);
            check_fields(*dialog, 2);
            type_into(dialog->date_field(), QStringLiteral("5.3.2030"));
            type_into(dialog->second_date_field(), QStringLiteral("19032030"));
            testing_support::click_on(dialog->save_button());
            const auto result = dialog->get_result();
            ASSERT_TRUE(result);
            EXPECT_EQ(result->first.value(QStringLiteral("date")).toDate(), typed);
            EXPECT_EQ(
                result->first.value(invoice ? QStringLiteral("due_date") : QStringLiteral("valid_until")).toDate(),
                QDate(2030, 3, 19));
        }
        {
            ui::finance::PaymentDialog dialog(100.0);
            open(dialog);
            check_fields(dialog, 1);
            type_into(dialog.date_field(), QStringLiteral("05.03.2030"));
            EXPECT_EQ(dialog.get_result().value(QStringLiteral("date")).toDate(), typed);
        }
        {
            ui::ActivityReportDialog dialog(profile_id);
            open(dialog);
            check_fields(dialog, 2);
            dialog.period_filter()->setCurrentIndex(dialog.period_filter()->findData(QStringLiteral("custom")));
            type_into(dialog.from_field(), QStringLiteral("1.3.2030"));
            type_into(dialog.to_field(), QStringLiteral("05.03.2030"));
            EXPECT_EQ(dialog.period_bounds(), std::make_pair(std::optional(QDate(2030, 3, 1)), std::optional(typed)));
        }
        {
            QWidget panel;
            auto* bar = new ui::NextActionBar(
                {QStringLiteral("Next"), {}, QStringLiteral("due"), QStringLiteral("Save"), QStringLiteral("Done")},
                &panel);
            (new QVBoxLayout(&panel))->addWidget(bar);
            panel.resize(900, 60);
            open(panel);
            check_fields(panel, 1);
            QTest::keyClicks(bar->text_field(), QStringLiteral("Anrufen"));
            testing_support::click_on(bar->due_box(), QPoint(7, bar->due_box()->height() / 2));
            type_into(bar->date_field(), QStringLiteral("5.3.2030"));
            EXPECT_EQ(bar->action(), std::make_pair(QStringLiteral("Anrufen"), std::optional(typed)));
        }
    }
}

// The calendar pop-up shows all of its rows, the sixth week too, in both languages and themes.
TEST_F(DateFieldsTest, TheCalendarPopupShowsItsSixthWeekWhole)
{
    for (const char* lang : {"de", "en"}) {
        testing_support::InLanguage language(QString::fromLatin1(lang));
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(std::string(lang) + (dark ? " dark" : " light"));
            ui::MainWindow window;
            auto* page = new QWidget;
            // August 2026 spans six weeks: its 31st is a Monday.
            auto* field = new DateField(QDate(2026, 8, 16), page);
            field->move(20, 20);
            testing_support::show_as_page(window, QStringLiteral("gigs"), page, dark, QSize(1280, 800));
            QCoreApplication::processEvents();
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 6, field->height() / 2));
            QCalendarWidget* calendar = field->calendarWidget();
            ASSERT_TRUE(calendar->isVisible());
            QCoreApplication::processEvents();
            auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
            ASSERT_NE(days, nullptr);
            const int last = days->model()->rowCount() - 1;
            ASSERT_EQ(last, 6) << "the weekdays and six weeks";
            EXPECT_LE(days->rowViewportPosition(last) + days->rowHeight(last), days->viewport()->height())
                << "the sixth week is cut off at the bottom";
            calendar->window()->hide();
        }
    }
}
