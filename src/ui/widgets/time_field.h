#pragma once

// The time field of every view (the typing it shares with the date field: typed_date_time.h).

#include "ui/widgets/typed_date_time.h"

namespace ui {

/// A time field; by default with the format HH:mm.
class TimeField : public detail::TypedDateTimeEdit<QTimeEdit> {
    Q_OBJECT
public:
    explicit TimeField(QWidget* parent = nullptr);
    TimeField(const QTime& time, QWidget* parent = nullptr);
};

} // namespace ui
