#pragma once

// The collapsible list of the completed next actions of one record, placed under the next-action
// bar of the contact, gig, invoice and offer detail panels. It reads, edits and deletes the log
// entries itself; its panel only tells it which record to show.

#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace ui {

class InlineNextActionHistory : public QWidget {
    Q_OBJECT
public:
    /// The most entries shown as rows; older ones are counted in a last line.
    static constexpr int MAX_ROWS = 10;

    /// `entity_type` is the record kind: "contact", "gig", "invoice" or "offer".
    explicit InlineNextActionHistory(const QString& entity_type, QWidget* parent = nullptr);

    /// Points the widget at a record (nullopt or 0: none), collapses it and recounts the entries
    /// for the toggle's label. Errors of the log rules rise to the caller.
    void set_entity(std::optional<qint64> entity_id);

    const QString& entity_type() const { return _entity_type; }
    std::optional<qint64> entity_id() const { return _entity_id; }
    QPushButton* toggle() const { return _toggle; }
    QWidget* body() const { return _body; }

private:
    bool _has_record() const { return _entity_id && *_entity_id != 0; }
    void _recount();
    void _on_toggled(bool checked);
    void _rebuild_body();
    void _clear_body();
    void _add_entry_row(qint64 log_id, const QString& text, const QString& meta);
    void _edit_entry(qint64 log_id, const QString& text);
    void _delete_entry(qint64 log_id);

    QString _entity_type;
    std::optional<qint64> _entity_id;
    QPushButton* _toggle;
    QWidget* _body;
    QVBoxLayout* _body_layout;
};

} // namespace ui
