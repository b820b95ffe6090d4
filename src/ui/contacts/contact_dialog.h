#pragma once

// The dialog that creates or edits a contact, with its tag editor. It checks only that a name is
// given and hands back one field map for create_contact or update_contact, which also create the
// tags that do not exist yet.

#include "database/models.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/date_field.h"
#include "ui/widgets/number_field.h"

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

namespace ui {
class FlowLayout;
}

namespace ui::contacts {

/// The entries of the type drop-down, in order: (type, translation key).
const std::vector<std::pair<models::ContactType, const char*>>& TYPE_LABELS();
/// The chip colours of the tag editor, taken in this order and then again from the start.
const QStringList& TAG_COLORS();

/// A removable tag: "  name  ×" on its colour; a click removes it from its editor.
class TagChip : public QPushButton {
    Q_OBJECT
public:
    TagChip(const QString& text, const QString& color, QWidget* parent = nullptr);
    const QString& tag_name() const { return _name; }
    const QString& color() const { return _color; }

private:
    QString _name;
    QString _color;
};

/// The tag names of a contact as chips, with a field that adds one on Return.
class TagEditor : public QWidget {
    Q_OBJECT
public:
    explicit TagEditor(QWidget* parent = nullptr);

    /// Appends the tag unless the name (compared exactly) is listed already; without a colour the
    /// next chip colour is taken.
    void add_tag(const QString& name, const QString& color = {});
    QStringList get_tags() const { return _names; }
    /// Replaces every tag by `names` (a repeated name is dropped; colours go on from the index).
    void set_tags(const QStringList& names);

    QLineEdit* input() const { return _input; }
    std::vector<TagChip*> chips() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _add_from_input();
    void _remove(TagChip* chip);

    QStringList _names;
    int _color_index = 0;
    FlowLayout* _chip_row; ///< the chips, then the input field
    QLineEdit* _input;
};

class ContactDialog : public QDialog {
    Q_OBJECT
public:
    explicit ContactDialog(const std::optional<models::Contact>& contact = std::nullopt, QWidget* parent = nullptr);

    /// The field map of the fifteen contact fields plus `tag_names`.
    QVariantMap get_data() const;

    QLineEdit* name_field() const { return _name; }
    QLineEdit* company_field() const { return _company; }
    ChoiceBox* type_box() const { return _type; }
    QLineEdit* phone_field() const { return _phone; }
    QLineEdit* phone2_field() const { return _phone2; }
    QLineEdit* email_field() const { return _email; }
    QLineEdit* email2_field() const { return _email2; }
    QLineEdit* website_field() const { return _website; }
    QLineEdit* street_field() const { return _street; }
    QLineEdit* postal_field() const { return _postal; }
    QLineEdit* city_field() const { return _city; }
    QLineEdit* country_field() const { return _country; }
    WholeNumberField* rating_box() const { return _rating; }
    DateField* birthday_field() const { return _birthday; }
    QPlainTextEdit* notes_field() const { return _notes; }
    TagEditor* tag_editor() const { return _tags; }
    QPushButton* save_button() const { return _save; }
    QPushButton* cancel_button() const { return _cancel; }

private:
    void _fill(const models::Contact& contact);
    void _on_save();

    bool _has_bday = false;
    QLineEdit* _name;
    QLineEdit* _company;
    ChoiceBox* _type;
    QLineEdit* _phone;
    QLineEdit* _phone2;
    QLineEdit* _email;
    QLineEdit* _email2;
    QLineEdit* _website;
    QLineEdit* _street;
    QLineEdit* _postal;
    QLineEdit* _city;
    QLineEdit* _country;
    WholeNumberField* _rating;
    DateField* _birthday;
    QPlainTextEdit* _notes;
    TagEditor* _tags;
    QPushButton* _save;
    QPushButton* _cancel;
};

} // namespace ui::contacts
