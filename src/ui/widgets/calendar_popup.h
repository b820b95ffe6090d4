#pragma once

// The calendar pop-up of a date field, as tall as its rows.

class QDateTimeEdit;

namespace ui {

/// Gives the calendar pop-up of `edit` (calendarPopup on) a calendar that asks for the height
/// its weekday row and six week rows take. The toolkit's calendar asks for less than its rows
/// need under the theme's fonts, and its pop-up takes only what it asks for: the sixth week
/// was cut off at the bottom.
void fit_calendar_popup(QDateTimeEdit& edit);

} // namespace ui
