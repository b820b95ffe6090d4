#include "ui/widgets/calendar_popup.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace ui {
namespace {

class RowsFittingCalendar : public QCalendarWidget {
  public:
    using QCalendarWidget::QCalendarWidget;

    // The pop-up asks before it shows the calendar, so before the theme's sheet has given the
    // rows their font: the calendar is polished first.
    QSize sizeHint() const override
    {
        ensurePolished();
        return fitted(QCalendarWidget::sizeHint());
    }
    QSize minimumSizeHint() const override
    {
        ensurePolished();
        return fitted(QCalendarWidget::minimumSizeHint());
    }

  private:
    /// `hint` made tall enough for the navigation bar above every row of the days' table.
    QSize fitted(QSize hint) const
    {
        const auto* days = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        if (!days || !days->model())
            return hint;
        const QAbstractItemView* view = days; // its row hints are public here
        const int rows = days->model()->rowCount();
        int row_height = days->verticalHeader()->minimumSectionSize();
        for (int row = 0; row < rows; ++row)
            row_height = std::max(row_height, view->sizeHintForRow(row));
        int needed = rows * row_height + 2 * days->frameWidth();
        const auto* bar = findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
        if (bar && isNavigationBarVisible())
            needed += bar->sizeHint().height();
        hint.setHeight(std::max(hint.height(), needed));
        return hint;
    }
};

} // namespace

void fit_calendar_popup(QDateTimeEdit& edit)
{
    auto* calendar = new RowsFittingCalendar(&edit);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader); // as the toolkit's own pop-up
    edit.setCalendarWidget(calendar);
}

} // namespace ui
