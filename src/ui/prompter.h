#pragma once

// Every message box, text question and browser hand-off of the views goes through one seam, so
// that tests can script the answers instead of waiting on a modal box.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace ui {

class SearchChoiceDialog;

/// One entry of a choice that typing narrows: the text shown and the key the caller knows it by.
struct ChoiceEntry {
    QString text;
    QVariant key;
};

/// What a choice that typing narrows shows for one typed text.
struct ChoiceEntries {
    std::vector<ChoiceEntry> entries; ///< in the order shown
    int current = -1;                 ///< the entry made current, which Return and OK choose; -1: none
    QString hint;                     ///< a line below the list (that more match than are shown); empty: none
};

/// The entries for a typed text: asked with an empty text as the choice opens and again on every
/// change of the text. It bounds what it reads, so that neither costs more with more records.
using ChoiceSearch = std::function<ChoiceEntries(const QString& typed)>;

/// The dialogs the views show. Every text is shown as plain text: texts from outside (server
/// answers, error messages, user input) never turn into markup.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    /// A question box; returns the button chosen, or `default_button` when the box is closed.
    /// `icon` Warning makes it a warning box that asks (a step that overwrites data).
    virtual QMessageBox::StandardButton
    question(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton default_button = QMessageBox::No,
             QMessageBox::Icon icon = QMessageBox::Question) = 0;
    /// A one-line text input; no value when cancelled.
    virtual std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                            const QString& text) = 0;
    /// Opens a web or mail link in the desktop's program for it.
    virtual void open_url(const QUrl& url) = 0;
    /// A multi-line text input; no value when cancelled.
    virtual std::optional<QString> get_multiline_text(QWidget* parent, const QString& title, const QString& label,
                                                      const QString& text) = 0;
    /// A file dialog for several existing files; empty when cancelled.
    virtual QStringList get_open_file_names(QWidget* parent, const QString& title, const QString& folder,
                                            const QString& filter) = 0;
    /// A save dialog proposing `proposed` (a name or a path); no value when cancelled.
    virtual std::optional<QString> get_save_file_name(QWidget* parent, const QString& title, const QString& proposed,
                                                      const QString& filter) = 0;
    /// Runs one of the program's own dialogs modally; returns its result (QDialog::Accepted or
    /// QDialog::Rejected).
    virtual int exec_dialog(QDialog& dialog) = 0;
    /// A choice among `items` in a drop-down that cannot be edited, `current` preselected.
    /// Returns the index of the chosen entry (never looked up by its text, so entries with
    /// identical texts stay apart); no value when cancelled.
    virtual std::optional<int> get_item(QWidget* parent, const QString& title, const QString& label,
                                        const QStringList& items, int current = 0) = 0;
    /// A one-line input with hidden characters (passwords); no value when cancelled.
    virtual std::optional<QString> get_password(QWidget* parent, const QString& title, const QString& label) = 0;
    /// A file dialog for one existing file, opening in `folder`; no value when cancelled.
    virtual std::optional<QString> get_open_file_name(QWidget* parent, const QString& title, const QString& folder,
                                                      const QString& filter) = 0;
    /// A choice among the entries `search` gives, narrowed by what is typed into a search field
    /// (`placeholder` while it is empty) under `label`. Returns the key of the chosen entry; no
    /// value when cancelled.
    virtual std::optional<QVariant> get_searched_item(QWidget* parent, const QString& title, const QString& label,
                                                      const QString& placeholder, const ChoiceSearch& search) = 0;
};

/// The prompter in use: the real dialogs unless a test installed its own.
Prompter& prompter();

/// Installs `replacement` (nullptr restores the real dialogs). The caller keeps ownership.
void set_prompter(Prompter* replacement);

/// A prompter for tests: records every call, answers from scripts and shows nothing. It installs
/// itself while it lives.
class ScriptedPrompter : public Prompter {
public:
    struct Call {
        /// "information", "warning", "critical", "question", "get_text", "get_multiline_text",
        /// "get_open_file_names", "get_save_file_name", "exec_dialog", "get_item", "get_password",
        /// "get_open_file_name" or "get_searched_item"
        QString kind;
        QString title;
        QString text;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;
    ScriptedPrompter(const ScriptedPrompter&) = delete;
    ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button, QMessageBox::Icon icon) override;
    std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& text) override;
    void open_url(const QUrl& url) override;
    std::optional<QString> get_multiline_text(QWidget* parent, const QString& title, const QString& label,
                                              const QString& text) override;
    QStringList get_open_file_names(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& filter) override;
    std::optional<QString> get_save_file_name(QWidget* parent, const QString& title, const QString& proposed,
                                              const QString& filter) override;
    int exec_dialog(QDialog& dialog) override;
    std::optional<int> get_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                                int current) override;
    /// Answers from `passwords`.
    std::optional<QString> get_password(QWidget* parent, const QString& title, const QString& label) override;
    /// Answers with the first name of the next entry of `open_files`.
    std::optional<QString> get_open_file_name(QWidget* parent, const QString& title, const QString& folder,
                                              const QString& filter) override;
    /// Drives the real chooser with the next of `search_dialogs`, else answers from `searched_items`.
    std::optional<QVariant> get_searched_item(QWidget* parent, const QString& title, const QString& label,
                                              const QString& placeholder, const ChoiceSearch& search) override;

    /// Calls of one kind, in order.
    std::vector<Call> calls_of(const QString& kind) const;

    std::vector<Call> calls;
    /// Answers of the next questions; when empty a question gets its default button.
    std::deque<QMessageBox::StandardButton> answers;
    /// Answers of the next text inputs; when empty the input counts as cancelled.
    std::deque<std::optional<QString>> texts;
    /// The initial text each text input was opened with.
    std::vector<QString> text_defaults;
    std::vector<QUrl> opened_urls;
    /// Answers of the next multi-line inputs; when empty the input counts as cancelled.
    std::deque<std::optional<QString>> multiline_texts;
    /// Answers of the next open-files dialogs; when empty the dialog counts as cancelled.
    std::deque<QStringList> open_files;
    /// Answers of the next save dialogs; when empty the dialog counts as cancelled.
    std::deque<std::optional<QString>> save_names;
    /// The name each save dialog proposed, in order.
    std::vector<QString> save_proposals;
    /// Handlers of the next own dialogs: each drives the shown dialog (fills fields, clicks its
    /// buttons) and returns the result the run ends with, usually dialog.result(). When empty a
    /// dialog counts as rejected.
    std::deque<std::function<int(QDialog&)>> dialogs;
    /// Answers of the next choices (the index chosen); when empty the choice counts as cancelled.
    std::deque<std::optional<int>> items;
    /// The entries each choice offered, in order.
    std::vector<QStringList> item_lists;
    /// Answers of the next password inputs; when empty the input counts as cancelled.
    std::deque<std::optional<QString>> passwords;
    /// The folder each single-file dialog opened in, in order.
    std::vector<QString> open_folders;
    /// The icon each question box was shown with, in order.
    std::vector<QMessageBox::Icon> question_icons;

    /// A scripted answer of a choice that typing narrows: the text typed, then an entry of those
    /// the search gave for it.
    struct SearchAnswer {
        QString typed;
        std::optional<int> row; ///< no value: the current entry, as Return chooses it
    };
    /// Answers of the next searched choices; when empty (or no value) the choice counts as
    /// cancelled, as it does when the row is no entry.
    std::deque<std::optional<SearchAnswer>> searched_items;
    /// What each scripted searched choice showed for the text of its answer (the empty text when
    /// cancelled), in order.
    std::vector<ChoiceEntries> searched_results;
    /// Handlers of the next searched choices that drive the real chooser, shown (type into it,
    /// press keys, click); the choice ends as the dialog does. Used before `searched_items`.
    std::deque<std::function<void(SearchChoiceDialog&)>> search_dialogs;
};

/// Runs `action` at the boundary of a slot, timer or event handler: any exception it throws is
/// shown in a critical box (title `title`, else the generic error title) instead of ending the
/// program. Returns false when it caught one.
bool guarded(QWidget* parent, const std::function<void()>& action, const QString& title = {});

} // namespace ui
