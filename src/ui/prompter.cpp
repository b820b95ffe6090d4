/*
 * Sends every modal question the program asks through one Prompter: message boxes, text, password
 * and item prompts, file choosers, custom dialogs and searched choices. prompter() returns a
 * DialogPrompter that shows real toolkit dialogs, unless set_prompter has installed something
 * else. ScriptedPrompter installs itself when constructed, so code under test gets queued answers
 * instead of windows, and each call is recorded in calls and in side lists. guarded runs an action
 * and turns any exception into a critical message through whichever prompter is current.
 */
#include "ui/prompter.h"

#include "i18n.h"
#include "platform/errors.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/search_choice.h"

#include <QDesktopServices>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {
namespace {

/// The first scripted answer of a queue, taken off it.
template <typename Queue> auto take_first(Queue& queue)
{
    // Callers check that the queue is not empty before calling; the answer is moved out before the
    // pop.
    auto first = std::move(queue.front());
    queue.pop_front();
    return first;
}

/// The size and date columns of the toolkit's own file dialog in the program's language: the
/// toolkit writes them in the desktop's (its system locale), while the rest of the dialog speaks
/// the language its catalogue gives. A dialog of the desktop itself keeps the desktop's.
class FileColumnsInTheChosenLanguage : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // QFileSystemModel column numbers: 1 is the size and 3 the modification date. Other
        // columns and roles pass through unchanged.
        constexpr int size_column = 1;
        constexpr int date_column = 3;
        // Null when the source model is not a file system model, and the cell is then shown as the
        // source gives it.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != size_column && index.column() != date_column))
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (index.column() == date_column)
            return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        if (info.isDir())
            return QIdentityProxyModel::data(index, role);
        return QLocale().formattedDataSize(info.size());
    }
};

/// Runs a file dialog of `mode` and gives the files chosen; none when it is cancelled.
QStringList run_file_dialog(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                            QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    QFileDialog dialog(parent, title, start, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    // The proxy is parented to the dialog, so it is deleted together with it when the function
    // returns.
    dialog.setProxyModel(new FileColumnsInTheChosenLanguage(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // The single-file callers below treat an empty list, or an empty first path, as a cancelled
    // dialog.
    return dialog.selectedFiles();
}

void show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Plain text makes a message with markup characters, such as an error containing "<", show
    // verbatim rather than as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

class DialogPrompter final : public Prompter {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override
    {
        show_box(QMessageBox::Information, parent, title, text);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        show_box(QMessageBox::Warning, parent, title, text);
    }
    void critical(QWidget* parent, const QString& title, const QString& text) override
    {
        show_box(QMessageBox::Critical, parent, title, text);
    }
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button, QMessageBox::Icon icon) override
    {
        QMessageBox box(icon, title, text, buttons, parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(default_button);
        const int chosen = box.exec();
        // Closing the box with Escape or the window button returns the escape button's code;
        // anything that is not one of the offered buttons counts as the default.
        const auto answer = static_cast<QMessageBox::StandardButton>(chosen);
        // If Yes|No is offered with No as the default, a returned Cancel code, or any other
        // unoffered code, becomes No.
        return buttons.testFlag(answer) ? answer : default_button;
    }
    std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& text) override
    {
        bool ok = false;
        const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
        // Cancel gives nullopt, while an accepted empty field gives an empty string, so callers
        // can tell the two apart.
        if (!ok)
            return std::nullopt;
        return value;
    }
    void open_url(const QUrl& url) override { QDesktopServices::openUrl(url); }
    std::optional<QString> get_multiline_text(QWidget* parent, const QString& title, const QString& label,
                                              const QString& text) override
    {
        // The toolkit's own multi-line input is a plain text edit, which an empty clipboard ends
        // the program on paste: the same dialog around the program's own field.
        QDialog dialog(parent);
        dialog.setWindowTitle(title);
        auto* layout = new QVBoxLayout(&dialog);
        auto* caption = new QLabel(label, &dialog);
        caption->setTextFormat(Qt::PlainText);
        auto* field = new PlainTextField(&dialog);
        field->setPlainText(text);
        // With the buddy set, a mnemonic in the caption moves focus to the field.
        caption->setBuddy(field);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(caption);
        layout->addWidget(field);
        layout->addWidget(buttons);
        field->setFocus(Qt::OtherFocusReason);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The text is read after exec, while the stack-local dialog that owns the field still
        // exists.
        return field->toPlainText();
    }
    QStringList get_open_file_names(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& filter) override
    {
        return run_file_dialog(parent, title, folder, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
    }
    std::optional<QString> get_save_file_name(QWidget* parent, const QString& title, const QString& proposed,
                                              const QString& filter) override
    {
        const QStringList chosen =
            run_file_dialog(parent, title, proposed, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave);
        // An accepted dialog without a usable path counts as cancelled.
        if (chosen.isEmpty() || chosen.front().isEmpty())
            return std::nullopt;
        return chosen.front();
    }
    int exec_dialog(QDialog& dialog) override { return dialog.exec(); }
    std::optional<int> get_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                                int current) override
    {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        dialog.setComboBoxItems(items);
        dialog.setComboBoxEditable(false);
        // setTextValue selects by text, so among identical entries the first one is preselected.
        // An out-of-range current leaves the combo box's own default.
        if (current >= 0 && current < items.size())
            dialog.setTextValue(items.at(current));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The drop-down's own index: the text alone cannot tell identical entries apart.
        const auto* box = dialog.findChild<QComboBox*>();
        // A missing combo box or an empty selection is treated as cancelled.
        if (!box || box->currentIndex() < 0)
            return std::nullopt;
        return box->currentIndex();
    }
    std::optional<QString> get_password(QWidget* parent, const QString& title, const QString& label) override
    {
        bool ok = false;
        // Password echo mode, and unlike get_text no default text is offered.
        const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Password, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return value;
    }
    std::optional<QString> get_open_file_name(QWidget* parent, const QString& title, const QString& folder,
                                              const QString& filter) override
    {
        const QStringList chosen =
            run_file_dialog(parent, title, folder, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
        if (chosen.isEmpty() || chosen.front().isEmpty())
            return std::nullopt;
        return chosen.front();
    }
    std::optional<QVariant> get_searched_item(QWidget* parent, const QString& title, const QString& label,
                                              const QString& placeholder, const ChoiceSearch& search) override
    {
        SearchChoiceDialog dialog(title, label, placeholder, search, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.chosen_key();
    }
};

Prompter*& installed()
{
    // One pointer shared by prompter and set_prompter, returned by reference so set_prompter can
    // overwrite it. Null means the real dialogs answer.
    static Prompter* current = nullptr;
    return current;
}

} // namespace

Prompter& prompter()
{
    // Created on the first call and kept for the rest of the program; it has no state, so every
    // caller shares it.
    static DialogPrompter real;
    return installed() ? *installed() : real;
}

// Passing nullptr restores the real dialogs. The caller keeps ownership of the replacement, which
// must stay alive while it is installed.
void set_prompter(Prompter* replacement) { installed() = replacement; }

// Installing replaces any prompter installed before, so the newest ScriptedPrompter answers.
ScriptedPrompter::ScriptedPrompter() { set_prompter(this); }

ScriptedPrompter::~ScriptedPrompter()
{
    // Uninstalls only if still installed, so a prompter installed later stays in place. An earlier
    // prompter is not restored; the real dialogs take over.
    if (installed() == this)
        set_prompter(nullptr);
}

void ScriptedPrompter::information(QWidget*, const QString& title, const QString& text)
{
    // Message boxes only record kind, title and text; nothing is shown.
    calls.push_back({QStringLiteral("information"), title, text});
}

void ScriptedPrompter::warning(QWidget*, const QString& title, const QString& text)
{
    calls.push_back({QStringLiteral("warning"), title, text});
}

void ScriptedPrompter::critical(QWidget*, const QString& title, const QString& text)
{
    calls.push_back({QStringLiteral("critical"), title, text});
}

QMessageBox::StandardButton ScriptedPrompter::question(QWidget*, const QString& title, const QString& text,
                                                       QMessageBox::StandardButtons,
                                                       QMessageBox::StandardButton default_button, QMessageBox::Icon icon)
{
    calls.push_back({QStringLiteral("question"), title, text});
    // Icons go to a separate list in call order, because a Call holds only a kind and two strings.
    question_icons.push_back(icon);
    // An empty queue answers with the default button. The offered buttons are ignored, so a queued
    // answer does not have to be one of them.
    if (answers.empty())
        return default_button;
    return take_first(answers);
}

std::optional<QString> ScriptedPrompter::get_text(QWidget*, const QString& title, const QString& label,
                                                  const QString& text)
{
    calls.push_back({QStringLiteral("get_text"), title, label});
    // text_defaults is shared with get_multiline_text in call order. An empty queue acts as a
    // cancelled dialog.
    text_defaults.push_back(text);
    if (texts.empty())
        return std::nullopt;
    return take_first(texts);
}

void ScriptedPrompter::open_url(const QUrl& url) { opened_urls.push_back(url); }

std::optional<QString> ScriptedPrompter::get_multiline_text(QWidget*, const QString& title, const QString& label,
                                                            const QString& text)
{
    calls.push_back({QStringLiteral("get_multiline_text"), title, label});
    text_defaults.push_back(text);
    if (multiline_texts.empty())
        return std::nullopt;
    return take_first(multiline_texts);
}

QStringList ScriptedPrompter::get_open_file_names(QWidget*, const QString& title, const QString&,
                                                  const QString& filter)
{
    // Records the filter, not the folder. An empty queue returns no files, as a cancelled dialog
    // would.
    calls.push_back({QStringLiteral("get_open_file_names"), title, filter});
    if (open_files.empty())
        return {};
    // The same open_files queue also answers get_open_file_name, so both use up queued lists in
    // call order.
    QStringList answer = open_files.front();
    open_files.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompter::get_save_file_name(QWidget*, const QString& title, const QString& proposed,
                                                            const QString& filter)
{
    calls.push_back({QStringLiteral("get_save_file_name"), title, filter});
    save_proposals.push_back(proposed);
    if (save_names.empty())
        return std::nullopt;
    return take_first(save_names);
}

int ScriptedPrompter::exec_dialog(QDialog& dialog)
{
    // The call is recorded even with no handler queued; the dialog is then never shown and counts
    // as rejected.
    calls.push_back({QStringLiteral("exec_dialog"), dialog.windowTitle(), QString()});
    if (dialogs.empty())
        return QDialog::Rejected;
    auto handler = std::move(dialogs.front());
    dialogs.pop_front();
    // The dialog is shown as it would be on screen, so that its widgets take focus and layout.
    dialog.show();
    // The handler drives the visible dialog, and its return value becomes the exec result, for
    // example QDialog::Accepted.
    const int result = handler(dialog);
    dialog.hide();
    return result;
}

std::optional<int> ScriptedPrompter::get_item(QWidget*, const QString& title, const QString& label,
                                              const QStringList& items_offered, int)
{
    calls.push_back({QStringLiteral("get_item"), title, label});
    // current is ignored, and the queued index is returned as it is, without a check against the
    // items offered.
    item_lists.push_back(items_offered);
    if (items.empty())
        return std::nullopt;
    return take_first(items);
}

std::vector<ScriptedPrompter::Call> ScriptedPrompter::calls_of(const QString& kind) const
{
    // The filtered calls keep their recording order.
    std::vector<Call> out;
    for (const Call& call : calls)
        if (call.kind == kind)
            out.push_back(call);
    return out;
}

bool guarded(QWidget* parent, const std::function<void()>& action, const QString& title)
{
    try {
        // Returns true only when action returns normally.
        action();
        return true;
    } catch (const std::exception& e) {
        // An empty title falls back to the generic error title; the message text comes from
        // i18n::error_message.
        prompter().critical(parent, title.isEmpty() ? i18n::_("set_error") : title, i18n::error_message(e));
    } catch (...) {
        // Anything not derived from std::exception gets a generic message, so no exception leaves
        // this function.
        prompter().critical(parent, title.isEmpty() ? i18n::_("set_error") : title,
                            i18n::_("common_unknown_error"));
    }
    return false;
}

} // namespace ui

namespace ui {

std::optional<QString> ScriptedPrompter::get_password(QWidget*, const QString& title, const QString& label)
{
    calls.push_back({QStringLiteral("get_password"), title, label});
    if (passwords.empty())
        return std::nullopt;
    return take_first(passwords);
}

std::optional<QString> ScriptedPrompter::get_open_file_name(QWidget*, const QString& title, const QString& folder,
                                                            const QString& filter)
{
    calls.push_back({QStringLiteral("get_open_file_name"), title, filter});
    // Unlike get_open_file_names, this records the folder offered.
    open_folders.push_back(folder);
    if (open_files.empty())
        return std::nullopt;
    const QStringList answer = open_files.front();
    open_files.pop_front();
    // An empty queued list counts as cancelled; from a non-empty list only the first path is
    // returned.
    if (answer.isEmpty())
        return std::nullopt;
    return answer.front();
}

std::optional<QVariant> ScriptedPrompter::get_searched_item(QWidget* parent, const QString& title, const QString& label,
                                                            const QString& placeholder, const ChoiceSearch& search)
{
    calls.push_back({QStringLiteral("get_searched_item"), title, label});
    // Two ways of scripting: a queued handler drives a real SearchChoiceDialog; otherwise a queued
    // SearchAnswer is played against the search function.
    if (!search_dialogs.empty()) {
        auto handler = std::move(search_dialogs.front());
        search_dialogs.pop_front();
        // Shown as on screen, so that its field takes the focus and the keys reach it.
        SearchChoiceDialog dialog(title, label, placeholder, search, parent);
        dialog.show();
        handler(dialog);
        dialog.hide();
        // The handler's accept or reject decides the outcome; rejection gives nullopt.
        return dialog.result() == QDialog::Accepted ? dialog.chosen_key() : std::nullopt;
    }
    std::optional<SearchAnswer> answer;
    if (!searched_items.empty()) {
        answer = searched_items.front();
        searched_items.pop_front();
    }
    // search runs even with no queued answer, using empty typed text, and its result is recorded
    // in searched_results either way.
    const ChoiceEntries shown = search(answer ? answer->typed : QString());
    searched_results.push_back(shown);
    if (!answer)
        return std::nullopt;
    // Without a row, the entry the search marks as current is used. If the typed text gives three
    // entries with current 0 and no row, entry 0's key is returned; row 5 gives nullopt.
    const int row = answer->row.value_or(shown.current);
    if (row < 0 || row >= int(shown.entries.size()))
        return std::nullopt;
    return shown.entries[std::size_t(row)].key;
}

} // namespace ui
