#include "ui/widgets/date_field.h"

namespace ui {

DateField::DateField(QWidget* parent) : TypedDateTimeEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
}

DateField::DateField(const QDate& date, QWidget* parent) : DateField(parent) { setDate(date); }

} // namespace ui
