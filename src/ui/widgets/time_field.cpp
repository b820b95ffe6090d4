/*
 * A time field built on the shared typed date-time edit, showing hours and minutes.
 */
#include "ui/widgets/time_field.h"

namespace ui {

TimeField::TimeField(QWidget* parent) : TypedDateTimeEdit(parent) { setDisplayFormat(QStringLiteral("HH:mm")); }

TimeField::TimeField(const QTime& time, QWidget* parent) : TimeField(parent) { setTime(time); }

} // namespace ui
