#pragma once

// The bar of a record's open next action, shared by the contact, gig, invoice and offer detail
// panels.

#include <QDate>
#include <QFrame>
#include <QString>

#include <optional>
#include <utility>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ui {

class DateField;

/// The bar of a record's open next action (object name "NextActionBar"): the text field, the
/// due box enabling the date field, save and done. It stores nothing itself: it reports the
/// user's wish through its signals.
class NextActionBar : public QFrame {
    Q_OBJECT
public:
    struct Texts {
        QString label;       ///< the bar's label ("Next step:")
        QString placeholder; ///< of the text field
        QString due_on;      ///< the due box
        QString save;
        QString done;
    };
    explicit NextActionBar(const Texts& texts, QWidget* parent = nullptr);

    /// Shows a stored next action without emitting anything. Without a date the box is unticked
    /// and the date field disabled, keeping the date it showed.
    void set_action(const QString& text, std::optional<QDate> date);
    /// Empties the text and unticks the box.
    void clear_action();
    /// The trimmed text, and the date when there is text and the box is ticked.
    std::pair<QString, std::optional<QDate>> action() const;
    /// Save as the button does: asks the date field for its typed date first (a date it cannot
    /// read keeps the focus there, marked, and nothing is reported), then emits save_requested.
    void request_save();

    QLineEdit* text_field() const { return _text; }
    QCheckBox* due_box() const { return _due; }
    DateField* date_field() const { return _date; }
    QPushButton* save_button() const { return _save; }
    QPushButton* done_button() const { return _done; }
    /// Puts the due box, the date and the buttons on a second row under the text, for panels
    /// too narrow for the one row.
    void use_two_rows();

Q_SIGNALS:
    /// Save (button or Enter in the text): the trimmed text and the date taken by action().
    void save_requested(const QString& text, std::optional<QDate> date);
    void done_requested();

private:
    QLineEdit* _text;
    QCheckBox* _due;
    DateField* _date;
    QPushButton* _save;
    QPushButton* _done;
};

} // namespace ui
