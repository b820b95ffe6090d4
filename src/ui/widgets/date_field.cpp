/*
 * Sets up a date field with the calendar pop-up and a day-first format, and installs the fitted
 * calendar lazily: the first click or key press does it before the base handler can open the
 * pop-up.
 */
#include "ui/widgets/date_field.h"

#include "ui/widgets/calendar_popup.h"

namespace ui {

DateField::DateField(QWidget* parent) : TypedDateTimeEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
}

DateField::DateField(const QDate& date, QWidget* parent) : DateField(parent) { setDate(date); }

void DateField::mousePressEvent(QMouseEvent* event)
{
    _fit_calendar_once();
    TypedDateTimeEdit::mousePressEvent(event);
}

void DateField::keyPressEvent(QKeyEvent* event)
{
    _fit_calendar_once();
    TypedDateTimeEdit::keyPressEvent(event);
}

void DateField::_fit_calendar_once()
{
    // The flag stays unset while the pop-up is off, so a field that turns it on later still gets
    // the calendar at its next press.
    if (_calendar_fitted || !calendarPopup())
        return;
    _calendar_fitted = true;
    fit_calendar_popup(*this);
}

} // namespace ui
