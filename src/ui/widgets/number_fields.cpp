#include "ui/widgets/number_fields.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <cmath>

namespace ui {
namespace {

void select_whole_text(QWidget* field)
{
    if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        box->selectAll();
    else if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
    else if (auto* choice = qobject_cast<QComboBox*>(field); choice && choice->lineEdit())
        choice->lineEdit()->selectAll();
}

/// Selects the watched field's text when the focus arrives. A click sets the cursor where it
/// landed after the focus event, so then the text is selected once more when the click has
/// been handled; keys are never delayed like that, so fast typing cannot be overtaken.
class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        // Selected before the field's own focus handling, which keeps a selection it finds.
        auto* field = static_cast<QWidget*>(watched);
        select_whole_text(field);
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
            QTimer::singleShot(0, field, [guard = QPointer<QWidget>(field)] {
                if (guard && guard->hasFocus())
                    select_whole_text(guard);
            });
        }
        return false;
    }
};

} // namespace

void select_all_on_focus(QWidget* field)
{
    static const char* const kMark = "tarvello_selects_on_focus";
    if (!field || field->property(kMark).toBool())
        return;
    field->setProperty(kMark, true);
    field->installEventFilter(new SelectAllOnFocus(field));
}

void select_all_on_focus_in(QWidget* root)
{
    if (!root)
        return;
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        if (!qobject_cast<QDateTimeEdit*>(box))
            select_all_on_focus(box);
}

void set_value_whole(QDoubleSpinBox* box, double value)
{
    if (std::isfinite(value)) {
        if (value > box->maximum())
            box->setMaximum(value);
        if (value < box->minimum())
            box->setMinimum(value);
    }
    box->setValue(value);
}

} // namespace ui
