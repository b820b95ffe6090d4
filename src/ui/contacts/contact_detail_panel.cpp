/*
 * ContactDetailPanel shows one contact's details: a stacked layout switches between an empty hint
 * and a content page that the constructor builds once. load_contact reads the contact, then _show
 * fills the header, contact tiles, tag chips, notes, next-action bar and history, and rebuilds the
 * communication, document and gig tabs from fresh controller queries. _contact_id chooses the
 * record every action works on. _notes_owner records separately whose notes the box holds, so a
 * save on focus loss writes to the contact the text was typed for. CommLogDialog collects one new
 * communication entry. Changes to the contact itself emit contact_updated, and a click on a gig
 * row emits gig_open_requested.
 */
#include "ui/contacts/contact_detail_panel.h"

#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "platform/sql_value.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/prompter.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/next_action_history.h"
#include "ui/widgets/next_action_bar.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

using i18n::_;

namespace ui::contacts {
namespace {

// The style sheet's selector names the button's object name, so its colours apply to this button
// and not to other buttons in the header.
QPushButton* header_button(const QString& text, const QString& name, const QString& colors, QWidget* parent)
{
    auto* button = new QPushButton(escape_ampersands(text), parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { %2 border:none; border-radius:4px; padding:4px 10px; }")
                              .arg(name, colors));
    return button;
}

/// The flat red "×" that removes a row's record at once.
QPushButton* remove_button(QWidget* parent)
{
    // Used by the communication and document rows; a click removes the entry without asking.
    auto* remove = new QPushButton(QStringLiteral("×"), parent);
    remove->setObjectName(QStringLiteral("RowRemove"));
    remove->setFlat(true);
    remove->setFixedSize(22, 22);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QPushButton#RowRemove { font-size:14px; border:none;"
                                         " background:transparent; padding:0; }"));
    return remove;
}

// Callers get the row's layout back through row->layout() and static_cast it to QHBoxLayout, which
// holds only because this function installs one.
QFrame* list_row(QWidget* parent, int vertical_margin)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("ListRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, vertical_margin, 10, vertical_margin);
    return row;
}

// Maps an absent value to an empty string, so absent and empty fields pass the same isEmpty()
// tests.
QString non_empty(const std::optional<QString>& value) { return value ? *value : QString(); }

} // namespace

// Any type other than call, email or message, including "note", gets the memo icon.
QString COMM_ICON(const QString& comm_type)
{
    if (comm_type == QLatin1String("call"))
        return QStringLiteral("📞");
    if (comm_type == QLatin1String("email"))
        return QStringLiteral("✉");
    if (comm_type == QLatin1String("message"))
        return QStringLiteral("💬");
    return QStringLiteral("📝");
}

// An unknown direction gives an empty label, so the communication row then shows only " · " and
// the time.
QString DIRECTION_LABEL(const QString& direction)
{
    if (direction == QLatin1String("in"))
        return _("con_dir_in");
    if (direction == QLatin1String("out"))
        return _("con_dir_out");
    return {};
}

// Ratings outside 1–5, including the 0 used for a missing rating, show a dash. For example, 3
// gives three U+2605 stars.
QString STARS(int rating)
{
    if (rating <= 0 || rating > 5)
        return QStringLiteral("–");
    return QString(rating, QChar(0x2605));
}

// --- CommLogDialog -----------------------------------------------------------------------------

CommLogDialog::CommLogDialog(QWidget* parent) : QDialog(parent)
{
    keep_on_screen(this);
    setWindowTitle(_("con_comm_add_title"));
    setMinimumWidth(400);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Each item's data is the stored code ("out", "call" and so on); the first item added is the
    // default choice.
    _direction = new ChoiceBox(this);
    _direction->addItem(_("con_dir_out"), QStringLiteral("out"));
    _direction->addItem(_("con_dir_in"), QStringLiteral("in"));
    form->addRow(_("con_field_direction"), _direction);
    _type = new ChoiceBox(this);
    _type->addItem(_("con_comm_call"), QStringLiteral("call"));
    _type->addItem(_("con_comm_email"), QStringLiteral("email"));
    _type->addItem(_("con_comm_note"), QStringLiteral("note"));
    _type->addItem(_("con_comm_message"), QStringLiteral("message"));
    form->addRow(_("con_field_type"), _type);
    _subject = new QLineEdit(this);
    _subject->setPlaceholderText(_("con_subject_ph"));
    form->addRow(_("con_field_subject"), _subject);
    // With Tab moving the focus, the notes box never takes a tab character, and Tab reaches the
    // buttons.
    _notes = new PlainTextField(this);
    _notes->setFixedHeight(80);
    _notes->setPlaceholderText(_("con_notes_ph"));
    _notes->setTabChangesFocus(true);
    form->addRow(_("con_field_notes"), _notes);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    _save = buttons->button(QDialogButtonBox::Save);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Direction and kind start on the usual choice; the subject is what is typed first.
    _subject->setFocus(Qt::OtherFocusReason);
}

// Subject and notes are trimmed, so text of only spaces comes back empty; direction and type are
// the selected items' codes.
QVariantMap CommLogDialog::get_data() const
{
    return {{QStringLiteral("direction"), _direction->currentData()},
            {QStringLiteral("comm_type"), _type->currentData()},
            {QStringLiteral("subject"), _subject->text().trimmed()},
            {QStringLiteral("notes"), _notes->toPlainText().trimmed()}};
}

// --- ContactDetailPanel ------------------------------------------------------------------------

ContactDetailPanel::ContactDetailPanel(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    // The content page is built once here and reused for every contact; the empty hint stays
    // current until load_contact finds a contact.
    _pages = new QStackedLayout(this);
    auto* empty = new QLabel(_("con_empty_detail"), this);
    empty->setObjectName(QStringLiteral("EmptyHint"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color:#aaa; font-size:14px;"));
    _empty = empty;
    _content = _build_content();
    _pages->addWidget(_empty);
    _pages->addWidget(_content);
    _pages->setCurrentWidget(_empty);
}

bool ContactDetailPanel::showing_content() const { return _pages->currentWidget() == _content; }

QWidget* ContactDetailPanel::_build_header(QWidget* parent)
{
    auto* header = new QFrame(parent);
    header->setObjectName(QStringLiteral("DetailHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#DetailHeader { background:#1a237e; border:none; border-radius:0; }"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    _avatar = new AvatarWidget(QString(), 52, header);
    row->addWidget(_avatar);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    _name = new QLabel(header);
    _name->setObjectName(QStringLiteral("ContactTitle"));
    // Plain text keeps a contact name containing markup from being read as HTML.
    _name->setTextFormat(Qt::PlainText);
    _name->setStyleSheet(QStringLiteral("font-size:14pt; font-weight:bold; color:white; background:transparent;"));
    _company = new QLabel(header);
    _company->setTextFormat(Qt::PlainText);
    _company->setStyleSheet(QStringLiteral("color:#c5cae9; font-size:12px; background:transparent;"));
    _stars = new QLabel(header);
    _stars->setTextFormat(Qt::PlainText);
    _stars->setStyleSheet(QStringLiteral("color:#ffd54f; font-size:12px; background:transparent;"));
    column->addWidget(_name);
    column->addWidget(_company);
    column->addWidget(_stars);
    row->addLayout(column);
    row->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    _edit_btn = header_button(QStringLiteral("✏ ") + _("common_edit"), QStringLiteral("ContactEdit"),
                              QStringLiteral("background:white; color:#1a237e;"), header);
    _delete_btn = header_button(QStringLiteral("🗑 ") + _("common_delete"), QStringLiteral("ContactDelete"),
                                QStringLiteral("background:#c62828; color:white;"), header);
    buttons->addWidget(_edit_btn);
    buttons->addWidget(_delete_btn);
    row->addLayout(buttons);
    connect(_edit_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_edit(); }); });
    connect(_delete_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_delete(); }); });
    return header;
}

// host and rows are filled in for the caller's member pointers. The button, created without a
// parent, is moved into the tab, and a null button gives a tab with a list only, as for the gigs.
QWidget* ContactDetailPanel::_list_tab(QPushButton* button, QWidget*& host, QVBoxLayout*& rows)
{
    auto* tab = new QWidget(_tabs);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);
    if (button) {
        button->setParent(tab);
        button->setMaximumWidth(200);
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
    auto* scroll = new QScrollArea(tab);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("ContactTabList"));
    auto* host_layout = new QVBoxLayout(host);
    host_layout->setContentsMargins(0, 0, 0, 0);
    host_layout->setSpacing(4);
    rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    host_layout->addLayout(rows);
    // The stretch below the rows layout keeps the rows packed at the top of the scroll area.
    host_layout->addStretch();
    scroll->setWidget(host);
    layout->addWidget(scroll, 1);
    return tab;
}

QWidget* ContactDetailPanel::_build_content()
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_build_header(content));

    _next_action = new NextActionBar(
        {_("con_next_action"), _("con_next_action_ph"), _("con_due_on"), _("common_save"), _("con_na_done")}, content);
    layout->addWidget(_next_action);
    // The history widget is bound to the "contact" kind here; _show gives it the contact id.
    _history = new InlineNextActionHistory(QStringLiteral("contact"), content);
    auto* history_wrap = new QHBoxLayout;
    history_wrap->setContentsMargins(14, 0, 14, 0);
    history_wrap->addWidget(_history);
    layout->addLayout(history_wrap);

    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(16, 12, 16, 0);
    body_layout->setSpacing(4);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(16);
    _tile_phone = new InfoTile(QStringLiteral("📞"), QString(), body);
    _tile_email = new InfoTile(QStringLiteral("✉"), QString(), body);
    _tile_address = new InfoTile(QStringLiteral("📍"), QString(), body);
    _tile_website = new InfoTile(QStringLiteral("🌐"), QString(), body);
    // The four tiles share the row's width equally, and their values wrap instead of widening the
    // panel.
    for (InfoTile* tile : {_tile_phone, _tile_email, _tile_address, _tile_website}) {
        tile->value_label()->setWordWrap(true);
        tiles->addWidget(tile, 1);
    }
    body_layout->addLayout(tiles);

    auto* tag_row = new QHBoxLayout;
    tag_row->setContentsMargins(0, 8, 0, 0);
    tag_row->setSpacing(6);
    auto* tag_label = new QLabel(_("con_tags"), body);
    set_themed_sheet(tag_label, QStringLiteral("color:%1; font-size:11px;"), {QStringLiteral("#666")});
    tag_row->addWidget(tag_label);
    tag_row->setAlignment(tag_label, Qt::AlignTop);
    // Many tags flow onto further rows instead of cutting every chip's text.
    auto* chips = new QWidget(body);
    chips->setObjectName(QStringLiteral("TagChips"));
    _chip_row = new FlowLayout(chips, 4);
    tag_row->addWidget(chips, 1);
    body_layout->addLayout(tag_row);

    auto* line = divider_line(QStringLiteral("DetailDivider"), Qt::Horizontal, body);
    body_layout->addSpacing(4);
    body_layout->addWidget(line);

    _tabs = new QTabWidget(body);
    _tabs->setObjectName(QStringLiteral("ContactDetailTabs"));
    _tabs->setStyleSheet(QStringLiteral("QTabWidget#ContactDetailTabs::pane { border:none; }"));
    // NotesEdit's focusLost signal is the only trigger of _save_notes besides load_contact.
    _notes = new NotesEdit(_tabs);
    _notes->setObjectName(QStringLiteral("ContactNotes"));
    _notes->setPlaceholderText(_("con_internal_notes_ph"));
    _tabs->addTab(_notes, _("con_tab_notes"));
    // Created without a parent; _list_tab puts the button into its tab.
    _add_comm = new QPushButton(_("con_add_comm"));
    _add_comm->setObjectName(QStringLiteral("CommAdd"));
    _tabs->addTab(_list_tab(_add_comm, _comm_host, _comm_rows), _("con_tab_comm"));
    _add_file = new QPushButton(_("con_add_file"));
    _add_file->setObjectName(QStringLiteral("FileAdd"));
    _tabs->addTab(_list_tab(_add_file, _docs_host, _docs_rows), _("con_tab_docs"));
    _tabs->addTab(_list_tab(nullptr, _gigs_host, _gigs_rows), _("con_tab_gigs"));
    body_layout->addWidget(_tabs, 1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    connect(_next_action, &NextActionBar::save_requested, this,
            [this](const QString& text, std::optional<QDate> date) { guarded(this, [&] { _on_save_action(text, date); }); });
    connect(_next_action, &NextActionBar::done_requested, this, [this] { guarded(this, [this] { _on_done(); }); });
    connect(_notes, &NotesEdit::focusLost, this, [this] { guarded(this, [this] { _save_notes(); }); });
    connect(_add_comm, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_add_comm(); }); });
    // The attach handler gets a title for guarded in addition to the widget, unlike the other
    // handlers.
    connect(_add_file, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_attach(); }, _("con_attach_file")); });
    return content;
}

void ContactDetailPanel::_show_empty()
{
    // Clearing the owner means a later focus loss on the hidden notes box writes nothing.
    _notes_owner.reset();
    _pages->setCurrentWidget(_empty);
}

void ContactDetailPanel::load_contact(qint64 contact_id)
{
    // Notes typed into the box belong to the contact they were typed for, even when another
    // contact is loaded while the box still has the focus.
    if (_notes->hasFocus())
        _save_notes();
    // Read first: a read that fails leaves the panel showing, and acting on, the contact it
    // showed before.
    const auto contact = contact_controller::get_contact(contact_id);
    // The owner is cleared while the new contact is set up; _show sets it again only after the box
    // holds that contact's text.
    _contact_id = contact_id;
    _notes_owner.reset();
    // A contact that is not found shows the empty hint and skips every rebuild.
    if (!contact) {
        _show_empty();
        return;
    }
    _pages->setCurrentWidget(_content);
    _show(*contact);
}

void ContactDetailPanel::_show(const models::Contact& c)
{
    const QString dash = _("common_dash");
    _avatar->set_name(c.name);
    _name->setText(c.name);
    _company->setText(non_empty(c.company));
    _company->setVisible(!non_empty(c.company).isEmpty());
    _stars->setText(STARS(int(c.rating.value_or(0))));

    // The tile shows the first phone number, or the second when the first is empty, or a dash when
    // both are empty.
    const QString phone = !non_empty(c.phone).isEmpty() ? *c.phone : non_empty(c.phone2);
    _tile_phone->set_value(phone.isEmpty() ? dash : phone);
    _tile_email->set_value(non_empty(c.email).isEmpty() ? dash : *c.email);
    QStringList address;
    // Joins the non-empty parts in order with ", ". For example, no street, postal code "10115"
    // and city "Berlin" give "10115, Berlin".
    for (const auto& part : {c.address, c.postal_code, c.city})
        if (!non_empty(part).isEmpty())
            address << *part;
    _tile_address->set_value(address.isEmpty() ? dash : address.join(QStringLiteral(", ")));
    _tile_website->set_value(non_empty(c.website).isEmpty() ? dash : *c.website);

    // Old chips are removed before the new contact's tags are added, so chips never pile up across
    // loads.
    clear_layout(_chip_row);
    for (const models::Tag& tag : c.tags.get()) {
        // The two-space padding on each side is trimmed again by tag_chip_texts.
        auto* chip = new QLabel(QStringLiteral("  ") + tag.name + QStringLiteral("  "), _content);
        chip->setObjectName(QStringLiteral("TagChipLabel"));
        chip->setTextFormat(Qt::PlainText);
        chip->setStyleSheet(QStringLiteral("QLabel#TagChipLabel { background:%1; color:white; border-radius:8px;"
                                           " padding:2px 6px; font-size:10px; }")
                                .arg(tag.color.value_or(QStringLiteral("#5c6bc0"))));
        _chip_row->addWidget(chip);
    }

    {
        // Signals from the notes box are blocked while its text is set from code, and the blocker
        // ends before the owner is set.
        const QSignalBlocker block(_notes);
        _notes->setPlainText(non_empty(c.notes));
    }
    _notes_owner = c.id;
    _next_action->set_action(non_empty(c.next_action), c.next_action_date);
    _history->set_entity(c.id);
    // Each tab queries the controller again for this contact instead of using data held in the
    // panel.
    _rebuild_comm();
    _rebuild_docs();
    _rebuild_gigs();
}

// Reads the chip labels back without their padding; layout items that are not labels are skipped.
QStringList ContactDetailPanel::tag_chip_texts() const
{
    QStringList texts;
    for (int i = 0; i < _chip_row->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(_chip_row->itemAt(i)->widget()))
            texts << label->text().trimmed();
    return texts;
}

void ContactDetailPanel::_rebuild_comm()
{
    // Old rows are cleared even without a contact, so nothing of a previous contact stays visible.
    clear_layout(_comm_rows);
    if (!_contact_id)
        return;
    for (const models::CommunicationLog& entry : contact_controller::get_comm_log(*_contact_id)) {
        QFrame* row = list_row(_comm_host, 8);
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        const QString subject = non_empty(entry.subject);
        // Shown in local time; an entry without a date shows an empty time after the direction.
        const QString when = entry.date ? entry.date->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
        auto* text = new QLabel(row);
        text->setObjectName(QStringLiteral("CommText"));
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        // The label is rich text, so the subject and direction are HTML-escaped; an empty subject
        // shows the no-subject text.
        text->setText(QStringLiteral("%1 <b>%2</b><br><span style=\"color:#888; font-size:small;\">%3 · %4</span>")
                          .arg(COMM_ICON(orm::enum_value(entry.comm_type)),
                               (subject.isEmpty() ? _("con_no_subject") : subject).toHtmlEscaped(),
                               DIRECTION_LABEL(orm::enum_value(entry.direction)).toHtmlEscaped(), when));
        layout->addWidget(text, 1);
        const QString notes = non_empty(entry.notes);
        if (!notes.isEmpty()) {
            // Cuts by code points, so a character made of two UTF-16 units is not split. The
            // ellipsis is added only when the cut is shorter: a 150-code-point note shows its
            // first 120 plus "…".
            const QString cut = cut_code_points(notes, 120);
            auto* note = new QLabel(cut.size() < notes.size() ? cut + QStringLiteral("…") : cut, row);
            note->setObjectName(QStringLiteral("CommNotes"));
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            set_themed_sheet(note, QStringLiteral("color:%1; font-size:11px;"), {QStringLiteral("#555")});
            layout->addWidget(note, 1);
        }
        layout->addStretch();
        QPushButton* remove = remove_button(row);
        layout->addWidget(remove);
        // The entry id is captured by value, and after the delete the whole list is rebuilt from
        // the database.
        connect(remove, &QPushButton::clicked, this, [this, id = entry.id] {
            guarded(this, [&] {
                contact_controller::delete_comm_entry(id);
                _rebuild_comm();
            });
        });
        _comm_rows->addWidget(row);
    }
}

void ContactDetailPanel::_rebuild_docs()
{
    clear_layout(_docs_rows);
    if (!_contact_id)
        return;
    for (const models::ContactFile& file : contact_controller::get_contact_files(*_contact_id)) {
        QFrame* row = list_row(_docs_host, 6);
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        // The extension as the name shows it; a name that only starts with a dot has none.
        const QString base = QFileInfo(file.filename).fileName();
        // The last dot wins: "report.final.pdf" gives "PDF", while ".env" has its dot at index 0
        // and gets no type.
        const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
        const QString type = dot > 0 ? base.mid(dot + 1).toUpper() : QString();
        const qint64 size = file.size_bytes.value_or(0);
        // Whole kilobytes by integer division: 1500 bytes gives "1 KB" and 500 bytes "0 KB"; a
        // missing or zero size shows nothing.
        const QString size_text = size > 0 ? QString::number(size / 1024) + QStringLiteral(" KB") : QString();
        auto* text = new QLabel(row);
        text->setObjectName(QStringLiteral("DocText"));
        text->setTextFormat(Qt::RichText);
        text->setText(QStringLiteral("📎 <b>%1</b>  <span style=\"color:#888; font-size:small;\">%2 %3</span>")
                          .arg(file.filename.toHtmlEscaped(), type.toHtmlEscaped(), size_text));
        layout->addWidget(text);
        layout->addStretch();
        auto* open = new QPushButton(_("common_open"), row);
        open->setObjectName(QStringLiteral("DocOpen"));
        open->setFlat(true);
        open->setCursor(Qt::PointingHandCursor);
        layout->addWidget(open);
        QPushButton* remove = remove_button(row);
        layout->addWidget(remove);
        // The path is captured by value, so the button opens the file recorded when the row was
        // built.
        connect(open, &QPushButton::clicked, this,
                [this, path = file.filepath] { guarded(this, [&] { _open_file(path); }); });
        connect(remove, &QPushButton::clicked, this, [this, id = file.id] {
            guarded(this, [&] {
                contact_controller::delete_contact_file(id);
                _rebuild_docs();
            });
        });
        _docs_rows->addWidget(row);
    }
}

void ContactDetailPanel::_rebuild_gigs()
{
    clear_layout(_gigs_rows);
    if (!_contact_id)
        return;
    const auto gigs = gig_controller::get_gigs_for_contact(*_contact_id);
    // A contact without gigs gets a single hint line instead of rows.
    if (gigs.empty()) {
        auto* none = new QLabel(_("con_no_gigs"), _gigs_host);
        none->setStyleSheet(QStringLiteral("color:#aaa; padding:8px;"));
        _gigs_rows->addWidget(none);
        return;
    }
    const auto& meta = gig_controller::STATUS_META();
    for (const models::Gig& gig : gigs) {
        auto* row = new ClickableFrame(_gigs_host, ClickableFrame::Trigger::Release);
        row->setObjectName(QStringLiteral("ListRow"));
        row->setCursor(Qt::PointingHandCursor);
        row->setToolTip(_("con_goto_gig"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->setSpacing(8);
        const auto it = meta.find(gig.status);
        // A status missing from the status metadata shows grey with a dash as its label.
        const QString color = it == meta.end() ? QStringLiteral("#9e9e9e") : it->second.color;
        const QString label = it == meta.end() ? QStringLiteral("–") : it->second.label;
        layout->addWidget(status_color_bar(color, 4, row));
        // An invalid date shows a dash, and a non-empty city is appended after " · ".
        QString when = gig.date.isValid() ? gig.date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("–");
        if (!non_empty(gig.location_city).isEmpty())
            when += QStringLiteral(" · ") + *gig.location_city;
        auto* text = new QLabel(row);
        text->setObjectName(QStringLiteral("GigText"));
        text->setTextFormat(Qt::RichText);
        text->setText(QStringLiteral("<b>%1</b><br><span style=\"color:#888; font-size:small;\">%2</span>")
                          .arg((gig.title.isEmpty() ? _("con_gig_fallback") : gig.title).toHtmlEscaped(),
                               when.toHtmlEscaped()));
        // Clicks on the label reach the row.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(text);
        layout->addStretch();
        // A missing or zero fee shows no fee label.
        if (const double fee = gig.fee_gross.value_or(0.0); fee != 0.0) {
            auto* fee_label = new QLabel(formatting::fmt_money(fee, 0), row);
            fee_label->setObjectName(QStringLiteral("GigFee"));
            set_themed_sheet(fee_label, QStringLiteral("color:%1; font-weight:bold; font-size:11px;"),
                             {QStringLiteral("#2e7d32")});
            fee_label->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(fee_label);
        }
        QLabel* badge = status_badge(label, color, row);
        // Like the text and fee labels, the badge lets clicks through to the row, so the whole row
        // opens the gig.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(badge);
        // The panel only reports the gig id; opening the gig is left to whoever receives the
        // signal.
        connect(row, &ClickableFrame::clicked, this, [this, id = gig.id] { Q_EMIT gig_open_requested(id); });
        _gigs_rows->addWidget(row);
    }
}

void ContactDetailPanel::_on_save_action(const QString& text, std::optional<QDate> date)
{
    if (!_contact_id)
        return;
    // An empty text clears the action and its date together; a date with no text is dropped.
    contact_controller::set_next_action(*_contact_id, text.isEmpty() ? std::nullopt : std::optional<QString>(text),
                                        text.isEmpty() ? std::nullopt : date);
    Q_EMIT contact_updated();
}

void ContactDetailPanel::_on_done()
{
    if (!_contact_id)
        return;
    _next_action->clear_action();
    contact_controller::complete_next_action(*_contact_id);
    Q_EMIT contact_updated();
}

void ContactDetailPanel::_on_edit()
{
    if (!_contact_id)
        return;
    // The contact is read again so the dialog edits the stored values, not the panel's copy; a
    // contact that no longer exists makes this a no-op.
    const auto contact = contact_controller::get_contact(*_contact_id);
    if (!contact)
        return;
    ContactDialog dialog(contact, this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    contact_controller::update_contact(contact->id, dialog.get_data());
    // Reloads the panel from the database so it shows what was saved, then notifies listeners.
    load_contact(contact->id);
    Q_EMIT contact_updated();
}

void ContactDetailPanel::_on_delete()
{
    if (!_contact_id)
        return;
    // No is the default button; anything but Yes keeps the contact.
    if (prompter().question(this, _("con_delete_title"), _("con_delete_confirm"), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return;
    // The id is cleared after the soft delete, so every later action of the panel returns early
    // until another contact is loaded.
    contact_controller::soft_delete_contact(*_contact_id);
    _contact_id.reset();
    _show_empty();
    Q_EMIT contact_updated();
}

void ContactDetailPanel::_on_add_comm()
{
    if (!_contact_id)
        return;
    CommLogDialog dialog(this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    const QVariantMap d = dialog.get_data();
    // Empty subject and notes are passed on as empty strings.
    contact_controller::add_comm_entry(*_contact_id, d.value(QStringLiteral("direction")).toString(),
                                       d.value(QStringLiteral("comm_type")).toString(),
                                       d.value(QStringLiteral("subject")).toString(),
                                       d.value(QStringLiteral("notes")).toString());
    _rebuild_comm();
}

void ContactDetailPanel::_on_attach()
{
    if (!_contact_id)
        return;
    // Several files can be chosen at once; an empty list means the dialog was cancelled.
    const QStringList paths = prompter().get_open_file_names(this, _("con_attach_file"), QString(), QString());
    if (paths.isEmpty())
        return;
    // Each file is its own unit of work: the list shows what was stored, also when a later
    // copy fails and the failure is reported at the slot.
    try {
        for (const QString& path : paths)
            contact_controller::attach_file(*_contact_id, path);
    } catch (...) {
        _rebuild_docs();
        throw;
    }
    _rebuild_docs();
}

void ContactDetailPanel::_open_file(const QString& path)
{
    // A file missing from disk gets a warning instead of being handed to the system opener; the
    // message keys are the gig view's.
    if (!QFileInfo::exists(path)) {
        prompter().warning(this, _("gig_file_not_found_title"), _("gig_file_not_found_msg", {{"path", path}}));
        return;
    }
    ui::_open_file(path);
}

void ContactDetailPanel::_save_notes()
{
    // Without an owner, for example on the empty page or while a contact is being loaded, nothing
    // is written.
    if (!_notes_owner)
        return;
    // Trimmed text that ends up empty is sent as a null value instead of an empty string.
    const QString text = _notes->toPlainText().trimmed();
    // Only the notes: without tag_names the contact keeps its tags.
    contact_controller::update_contact(*_notes_owner,
                                       {{QStringLiteral("notes"), text.isEmpty() ? QVariant() : QVariant(text)}});
}

} // namespace ui::contacts
