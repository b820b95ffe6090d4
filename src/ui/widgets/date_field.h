#pragma once

// The date field of every view (the typing it shares with the time field: typed_date_time.h).

#include "ui/widgets/typed_date_time.h"

namespace ui {

/// A date field; by default with the calendar pop-up and the format dd.MM.yyyy.
class DateField : public detail::TypedDateTimeEdit<QDateEdit> {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);
    DateField(const QDate& date, QWidget* parent = nullptr);

Q_SIGNALS:
    /// A date the user typed has been taken, also when it is the date the field showed.
    void date_entered(const QDate& date);

protected:
    void typed_value_taken() override { Q_EMIT date_entered(date()); }
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// Gives the field the calendar that shows every week whole, the first time a click or a
    /// key could open the pop-up: a dialog full of date fields builds no calendar it never shows.
    void _fit_calendar_once();

    bool _calendar_fitted = false;
};

} // namespace ui
