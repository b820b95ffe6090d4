#include "ui/widgets/date_field.h"

#include "ui/widgets/calendar_popup.h"

namespace ui {

DateField::DateField(QWidget* parent) : TypedDateTimeEdit(parent)
{
    setCalendarPopup(true);
    fit_calendar_popup(*this);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
}

DateField::DateField(const QDate& date, QWidget* parent) : DateField(parent) { setDate(date); }

} // namespace ui
