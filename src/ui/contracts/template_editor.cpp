#include "ui/contracts/template_editor.h"

// Placeholder bodies; the panels are built out with their behaviour.

namespace ui::contracts {

TemplateListPanel::TemplateListPanel(QWidget* parent) : QWidget(parent) {}
void TemplateListPanel::refresh() {}
void TemplateListPanel::_on_new() {}
void TemplateListPanel::_on_delete() {}

TemplateEditor::TemplateEditor(QWidget* parent) : QWidget(parent) {}
void TemplateEditor::load(TemplatePtr contract_template) { _template = std::move(contract_template); }
void TemplateEditor::_on_save() {}

} // namespace ui::contracts
