#pragma once

// The templates tab of the contracts section: the list of contract templates and the editor of
// one template. At least one template always exists: the list seeds the default agreement
// whenever the table is empty.

#include "database/models.h"

#include <QMetaType>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace ui::contracts {

using TemplatePtr = std::shared_ptr<const models::ContractTemplate>;

/// The templates, ordered by name, with a new and a delete button.
class TemplateListPanel : public QWidget {
    Q_OBJECT
public:
    explicit TemplateListPanel(QWidget* parent = nullptr);
    /// Seeds the default template when none exists, reads the templates again, keeps the current
    /// one current (or takes the first) and emits it.
    void refresh();

    QListWidget* list() const { return _list; }
    QPushButton* new_button() const { return _new_button; }
    QPushButton* delete_button() const { return _delete_button; }
    const std::vector<TemplatePtr>& templates() const { return _templates; }

Q_SIGNALS:
    void template_selected(ui::contracts::TemplatePtr contract_template);

private:
    void _on_new();
    void _on_delete();
    /// The template of the current entry, none without one in range.
    TemplatePtr _current_template() const;

    std::vector<TemplatePtr> _templates;
    QListWidget* _list = nullptr;
    QPushButton* _new_button = nullptr;
    QPushButton* _delete_button = nullptr;
};

/// Name and text of one template, saved with the button.
class TemplateEditor : public QWidget {
    Q_OBJECT
public:
    explicit TemplateEditor(QWidget* parent = nullptr);
    /// Shows a template; unsaved edits of another template are dropped, those of the template
    /// already shown (the list emitting it again after re-reading itself) are kept.
    void load(ui::contracts::TemplatePtr contract_template);

    const TemplatePtr& current() const { return _template; }
    QLineEdit* name_field() const { return _name; }
    QPlainTextEdit* text_field() const { return _text; }
    QPushButton* save_button() const { return _save_button; }
    QLabel* variable_hint() const { return _hint; }

Q_SIGNALS:
    /// A template was saved.
    void changed();

private:
    void _on_save();
    /// Puts the template's name and text into the fields (empty without a template).
    void _show(TemplatePtr contract_template);
    /// Whether the fields differ from the template shown.
    bool _edited() const;

    TemplatePtr _template;
    QLineEdit* _name = nullptr;
    QPlainTextEdit* _text = nullptr;
    QPushButton* _save_button = nullptr;
    QLabel* _hint = nullptr;
};

} // namespace ui::contracts

Q_DECLARE_METATYPE(ui::contracts::TemplatePtr)
