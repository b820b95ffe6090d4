#pragma once

// Number and amount fields that take a new value at once: entering one (by Tab, by a click or
// when its dialog opens) selects its whole text, so that typing replaces the old value instead
// of joining it ("0,00" + "1500" must not give "15.000,00").

class QDoubleSpinBox;
class QWidget;

namespace ui {

/// Makes `field` (a spin box, a line edit that holds a number, or an editable drop-down: the
/// focus arrives at the box, never at its line edit) select its whole text each
/// time it takes the keyboard focus. Calling it again for the same field changes nothing.
void select_all_on_focus(QWidget* field);

/// select_all_on_focus for every number box (QSpinBox, QDoubleSpinBox) inside `root` that
/// exists now; the date and time fields (date_fields.h) do so themselves.
void select_all_on_focus_in(QWidget* root);

/// Sets `box` to `value`, widening the box's range where the value lies outside it. A stored value
/// beyond the range a field offers for typing (from an import, an older version, or written by a
/// rule directly) is shown and saved as it is: moved to the nearest bound, a save of the unchanged
/// record would change it.
void set_value_whole(QDoubleSpinBox* box, double value);

} // namespace ui
