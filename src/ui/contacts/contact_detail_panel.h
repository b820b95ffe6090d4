#pragma once

// The right side of the contacts view: one contact with its header, the next-action bar and
// history, four information tiles, the tag chips and the tabs notes, communication log,
// documents and gigs. Changes the list must see are reported by contact_updated().

#include "database/models.h"
#include "ui/widgets/choice_box.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QTabWidget;
class QVBoxLayout;

namespace ui {
class AvatarWidget;
class FlowLayout;
class InfoTile;
class InlineNextActionHistory;
class NextActionBar;
class NotesEdit;
} // namespace ui

namespace ui::contacts {

/// Icon of a communication type value ("📝" for an unknown one).
QString COMM_ICON(const QString& comm_type);
/// Text of a communication direction value (empty for an unknown one).
QString DIRECTION_LABEL(const QString& direction);
/// The stars of a rating 0..5 ("–" for 0).
QString STARS(int rating);

/// Adds a communication entry: direction, type, subject and notes; Save checks nothing.
class CommLogDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommLogDialog(QWidget* parent = nullptr);
    /// direction, comm_type, subject (trimmed), notes (trimmed).
    QVariantMap get_data() const;

    ChoiceBox* direction_box() const { return _direction; }
    ChoiceBox* type_box() const { return _type; }
    QLineEdit* subject_field() const { return _subject; }
    QPlainTextEdit* notes_field() const { return _notes; }
    QPushButton* save_button() const { return _save; }

private:
    ChoiceBox* _direction;
    ChoiceBox* _type;
    QLineEdit* _subject;
    QPlainTextEdit* _notes;
    QPushButton* _save;
};

class ContactDetailPanel : public QWidget {
    Q_OBJECT
public:
    explicit ContactDetailPanel(qint64 profile_id, QWidget* parent = nullptr);

    /// Shows the contact, or the empty page when it is missing or deleted.
    void load_contact(qint64 contact_id);
    /// Opens a stored attachment with the desktop's program; a stored copy that is gone gets a
    /// warning instead.
    void _open_file(const QString& path);

    std::optional<qint64> contact_id() const { return _contact_id; }
    bool showing_content() const;

    QLabel* name_label() const { return _name; }
    QLabel* company_label() const { return _company; }
    QLabel* stars_label() const { return _stars; }
    AvatarWidget* avatar() const { return _avatar; }
    QPushButton* edit_button() const { return _edit_btn; }
    QPushButton* delete_button() const { return _delete_btn; }
    NextActionBar* next_action_bar() const { return _next_action; }
    InlineNextActionHistory* history() const { return _history; }
    InfoTile* phone_tile() const { return _tile_phone; }
    InfoTile* email_tile() const { return _tile_email; }
    InfoTile* address_tile() const { return _tile_address; }
    InfoTile* website_tile() const { return _tile_website; }
    /// The texts of the shown tag chips, in order.
    QStringList tag_chip_texts() const;
    QTabWidget* tabs() const { return _tabs; }
    NotesEdit* notes_field() const { return _notes; }
    QPushButton* add_comm_button() const { return _add_comm; }
    QPushButton* add_file_button() const { return _add_file; }
    QWidget* comm_list() const { return _comm_host; }
    QWidget* docs_list() const { return _docs_host; }
    QWidget* gigs_list() const { return _gigs_host; }

Q_SIGNALS:
    void contact_updated();
    void gig_open_requested(qint64 gig_id);

private:
    QWidget* _build_content();
    QWidget* _build_header(QWidget* parent);
    QWidget* _list_tab(QPushButton* button, QWidget*& host, QVBoxLayout*& rows);
    void _show(const models::Contact& contact);
    void _show_empty();
    void _rebuild_comm();
    void _rebuild_docs();
    void _rebuild_gigs();
    void _on_save_action(const QString& text, std::optional<QDate> date);
    void _on_done();
    void _on_edit();
    void _on_delete();
    void _on_add_comm();
    void _on_attach();
    void _save_notes();

    qint64 _profile_id;
    std::optional<qint64> _contact_id;
    /// The contact whose notes the notes box holds; the focus-out save writes to it alone.
    std::optional<qint64> _notes_owner;
    QStackedLayout* _pages;
    QWidget* _empty;
    QWidget* _content;
    AvatarWidget* _avatar;
    QLabel* _name;
    QLabel* _company;
    QLabel* _stars;
    QPushButton* _edit_btn;
    QPushButton* _delete_btn;
    NextActionBar* _next_action;
    InlineNextActionHistory* _history;
    InfoTile* _tile_phone;
    InfoTile* _tile_email;
    InfoTile* _tile_address;
    InfoTile* _tile_website;
    FlowLayout* _chip_row;
    QTabWidget* _tabs;
    NotesEdit* _notes;
    QPushButton* _add_comm;
    QPushButton* _add_file;
    QWidget* _comm_host;
    QVBoxLayout* _comm_rows;
    QWidget* _docs_host;
    QVBoxLayout* _docs_rows;
    QWidget* _gigs_host;
    QVBoxLayout* _gigs_rows;
};

} // namespace ui::contacts
