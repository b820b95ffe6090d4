/*
 * Backs a gig's checklist tabs (tech rider or equipment) and its media tab. A ChecklistTab keeps
 * its entries as a JSON array in the items of the lowest-id Rider of its type for the gig. Every
 * change reads, changes and writes that array in one database session through _edit, then rebuild
 * redraws the rows from the stored state. MediaTab lists the gig's GigFile records and adds files
 * in two passes: first all copies into attachment_store's pending state, then record by record,
 * each followed by the file's final name. Both tabs do nothing until set_gig has given them a gig.
 */
#include "ui/gigs/gig_checklists.h"

#include "config.h"
#include "controllers/attachment_store.h"
#include "controllers/gig_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "platform/errors.h"
#include "platform/file_names.h"
#include "services/pdf_service.h"
#include "i18n.h"
#include "ui/prompter.h"
#include "ui/widgets/background_work.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/record_views.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

using i18n::_;
using models::GigFile;
using models::Rider;

namespace ui::gigs {
namespace {

// Compared by exact match; _store_copy lowercases file_type, so a stored "PNG" source is found as
// "png" here and gets a thumbnail.
const QStringList IMG_TYPES{QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpg"),
                            QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("webp")};

// Any other type, the empty one included, falls through to the paperclip.
QString file_icon(const QString& type)
{
    if (type == QLatin1String("pdf"))
        return QStringLiteral("📄");
    if (type == QLatin1String("doc") || type == QLatin1String("docx"))
        return QStringLiteral("📝");
    if (type == QLatin1String("mp3") || type == QLatin1String("wav"))
        return QStringLiteral("🎵");
    return QStringLiteral("📎");
}

/// The last extension of a name without its dot; a leading dot alone is none.
QString last_extension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz", ".bashrc" (dot at 0) and "notes" (no dot) give none, and "file."
    // gives an empty extension too.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Only the lowest-id rider of the type is read or edited; any further rider of that type for the
// same gig is ignored.
std::optional<Rider> first_rider(database::Session& s, qint64 gig_id, const QString& type)
{
    auto found = s.select<Rider>(QStringLiteral("WHERE gig_id = ? AND rider_type = ? ORDER BY id LIMIT 1"), {gig_id, type});
    if (found.empty())
        return std::nullopt;
    return found.front();
}

QJsonArray items_of(const Rider& rider)
{
    // Items that are absent or not an array read as an empty list, which a later _edit then
    // overwrites with the changed array.
    return rider.items && rider.items->isArray() ? rider.items->toArray() : QJsonArray();
}

/// Builds a tab's frame: the bar (bold title, stretch, buttons) and a scroll area of rows.
QVBoxLayout* build_tab(QWidget* tab, const QString& title, const std::vector<QPushButton*>& buttons)
{
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto* bar = new QHBoxLayout;
    auto* heading = new QLabel(title, tab);
    heading->setStyleSheet(QStringLiteral("font-weight:bold;"));
    bar->addWidget(heading);
    bar->addStretch();
    for (QPushButton* button : buttons) {
        button->setCursor(Qt::PointingHandCursor);
        bar->addWidget(button);
    }
    layout->addLayout(bar);
    // The scroll content holds the returned rows layout; callers use rows->parentWidget() as the
    // parent of each row they add.
    auto* scroll = new QScrollArea(tab);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    return rows;
}

QPushButton* remove_button(const QSize& size, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("✕"), parent);
    button->setObjectName(QStringLiteral("RowRemove"));
    button->setFixedSize(size);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton#RowRemove { border:none; background:transparent;"
                                         " font-size:10px; }"));
    return button;
}

/// A JSON string literal with every character outside printable ASCII as a \u escape.
QString json_ascii_string(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        default:
            if (u < 0x20 || u > 0x7e)
                out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

} // namespace

// No rider gives an empty list; an item that is not an object gives an entry with empty text,
// unchecked.
std::vector<ChecklistEntry> read_checklist(qint64 gig_id, const QString& rider_type)
{
    return database::db_session([&](database::Session& s) {
        std::vector<ChecklistEntry> out;
        if (const auto rider = first_rider(s, gig_id, rider_type))
            for (const QJsonValue& item : items_of(*rider)) {
                const QJsonObject o = item.toObject();
                out.push_back({o.value(QStringLiteral("text")).toString(), o.value(QStringLiteral("checked")).toBool()});
            }
        return out;
    });
}

// {"Kabel", "Stativ"} gives ["Kabel", "Stativ"]; an empty list gives "[]", which _load_template
// reads as no template.
QString equipment_template_json(const QStringList& entries)
{
    QStringList quoted;
    for (const QString& e : entries)
        quoted << json_ascii_string(e);
    return QStringLiteral("[") + quoted.join(QStringLiteral(", ")) + QStringLiteral("]");
}

QString gig_files_dir(qint64 gig_id)
{
    // The folder is <attachments>/gig_files/<gig id>, one per gig.
    return QDir(config::ATTACHMENTS_DIR()).filePath(QStringLiteral("gig_files/%1").arg(gig_id));
}

QString free_file_name(const QString& folder, const QString& source_name)
{
    const QDir dir(folder);
    const QString ext = last_extension(source_name);
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    // "song.mp3" splits into "song" and ".mp3"; "README" keeps its whole name as stem with no
    // suffix.
    const QString stem = ext.isEmpty() ? source_name : source_name.left(source_name.size() - suffix.size());
    // A name whose file went missing still belongs to its record: a new copy there would be
    // shown, and deleted, as that record's file. A name too long for its mark is shortened
    // before the mark and the extension.
    return database::db_session([&](database::Session& s) {
        QString name = platform::fitting_file_name(stem, suffix);
        // The first try is the plain name; each taken name moves to the next mark, so "song.mp3"
        // goes on to "song_1.mp3", "song_2.mp3" and so on.
        for (int n = 1; attachment_store::name_in_use(dir, name) ||
                        attachment_store::stored_record_uses(s, dir.absoluteFilePath(name));
             ++n)
            name = platform::fitting_file_name(stem, QStringLiteral("_%1%2").arg(n).arg(suffix));
        return name;
    });
}

QString rider_pdf_path(const QString& title, qint64 gig_id)
{
    return QDir(config::PDF_DIR())
        .filePath(record_file_name(QStringLiteral("TechRider"), title, gig_id, QStringLiteral(".pdf")));
}

// --- ChecklistTab ------------------------------------------------------------------------------

ChecklistTab::ChecklistTab(const QString& rider_type, QWidget* parent) : QWidget(parent), _rider_type(rider_type)
{
    // The rider type picks the second button's label, object name and action as well as the
    // heading.
    const bool tech = rider_type == QLatin1String("tech");
    _add = new QPushButton(QStringLiteral("＋ ") + _("gig_entry"), this);
    _add->setObjectName(QStringLiteral("ChecklistAdd"));
    _extra = new QPushButton(tech ? QStringLiteral("📄 PDF") : QStringLiteral("📋 ") + _("gig_load_template"), this);
    _extra->setObjectName(tech ? QStringLiteral("RiderPdf") : QStringLiteral("EquipmentTemplate"));
    _rows = build_tab(this, tech ? _("gig_tech_rider") : _("gig_equip_checklist"), {_add, _extra});
    // The add and template actions run through guarded; the PDF action calls guarded itself with
    // its own error text.
    connect(_add, &QPushButton::clicked, this, [this] { guarded(this, [this] { _add_entry(); }); });
    if (tech)
        connect(_extra, &QPushButton::clicked, this, [this] { _rider_pdf(); });
    else
        connect(_extra, &QPushButton::clicked, this, [this] { guarded(this, [this] { _load_template(); }); });
}

// Setting no gig clears the rows, and every action then returns early.
void ChecklistTab::set_gig(std::optional<qint64> gig_id)
{
    _gig_id = gig_id;
    rebuild();
}

void ChecklistTab::rebuild()
{
    // Rows are torn down and rebuilt from the database each time, so the view never keeps entries
    // of its own.
    clear_layout(_rows);
    const std::vector<ChecklistEntry> entries = _gig_id ? read_checklist(*_gig_id, _rider_type) : std::vector<ChecklistEntry>();
    for (int i = 0; i < int(entries.size()); ++i) {
        auto* row = new QWidget(_rows->parentWidget());
        row->setObjectName(QStringLiteral("ChecklistRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* box = new QCheckBox(escape_ampersands(entries[std::size_t(i)].text), row);
        box->setChecked(entries[std::size_t(i)].checked); // before the connection: building writes nothing
        layout->addWidget(box);
        layout->addStretch();
        QPushButton* remove = remove_button(QSize(22, 22), row);
        layout->addWidget(remove);
        // Each row captures its array index at build time; _set_checked and _remove check it
        // against the array as stored now.
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { guarded(this, [&] { _set_checked(i, on); }); });
        connect(remove, &QPushButton::clicked, this, [this, i] { guarded(this, [&] { _remove(i); }); });
        _rows->addWidget(row);
    }
    // The trailing stretch keeps the rows packed at the top of the scroll area.
    _rows->addStretch();
}

// change returns false to write nothing. When the gig has no rider yet, create decides whether one
// is inserted with the changed items; with create false, such an edit is dropped.
void ChecklistTab::_edit(const std::function<bool(QJsonArray&)>& change, bool create)
{
    if (!_gig_id)
        return;
    database::db_session([&](database::Session& s) {
        auto rider = first_rider(s, *_gig_id, _rider_type);
        QJsonArray items = rider ? items_of(*rider) : QJsonArray();
        if (!change(items))
            return;
        if (rider) {
            rider->items = QJsonValue(items);
            s.update(*rider);
        } else if (create) {
            Rider fresh;
            fresh.gig_id = *_gig_id;
            fresh.rider_type = _rider_type;
            fresh.items = QJsonValue(items);
            s.insert(fresh);
        }
    });
}

void ChecklistTab::_add_entry()
{
    if (!_gig_id)
        return;
    const QString title = _rider_type == QLatin1String("tech") ? _("gig_rider_entry_title") : _("gig_equip_entry_title");
    const auto text = prompter().get_text(this, title, _("gig_description"), QString());
    // Cancelling or entering only blanks adds nothing; the entry is stored trimmed and unchecked.
    if (!text || text->trimmed().isEmpty())
        return;
    _edit(
        [&](QJsonArray& items) {
            items.append(QJsonObject{{QStringLiteral("text"), text->trimmed()}, {QStringLiteral("checked"), false}});
            return true;
        },
        true);
    // Rebuilt so the new row appears with its own index.
    rebuild();
}

void ChecklistTab::_set_checked(int index, bool checked)
{
    _edit(
        [&](QJsonArray& items) {
            // An index past the stored array, e.g. after the rider changed since the rows were
            // built, writes nothing.
            if (index < 0 || index >= items.size())
                return false;
            QJsonObject o = items[index].toObject();
            o[QStringLiteral("checked")] = checked;
            items[index] = o;
            return true;
        },
        false);
}

void ChecklistTab::_remove(int index)
{
    _edit(
        [&](QJsonArray& items) {
            if (index < 0 || index >= items.size())
                return false;
            items.removeAt(index);
            return true;
        },
        false);
    // Rebuilt because removing entry 2 of 5 moves entries 3 and 4 down to indexes 2 and 3, and the
    // rows' captured indexes have to follow.
    rebuild();
}

void ChecklistTab::_load_template()
{
    if (!_gig_id)
        return;
    QStringList entries;
    // An unset setting reads as "[]"; text that is not valid JSON gives a null document whose
    // array() is empty, so both lead to the prompt below.
    const QJsonDocument doc = QJsonDocument::fromJson(settings_controller::get_setting(QStringLiteral("equipment_template"), QStringLiteral("[]")).toUtf8());
    // A template item may be a plain string or an object with a text field; anything else is
    // skipped.
    for (const QJsonValue& v : doc.array()) {
        if (v.isString())
            entries << v.toString();
        else if (v.isObject() && v.toObject().contains(QStringLiteral("text")))
            entries << v.toObject().value(QStringLiteral("text")).toString();
    }
    // With no template stored, the user types one entry per line; trimmed non-blank lines become
    // the template and are saved for later loads.
    if (entries.isEmpty()) {
        const auto answer = prompter().get_multiline_text(this, _("gig_equip_template_title"), _("gig_entries_per_line"),
                                                          _("gig_equip_template_default"));
        if (!answer)
            return;
        for (const QString& line : answer->split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                entries << trimmed;
        }
        // An answer of only blank lines saves "[]", and the edit below, with create true, still
        // inserts an empty rider on a gig that has none.
        settings_controller::set_setting(QStringLiteral("equipment_template"), equipment_template_json(entries));
    }
    _edit(
        [&](QJsonArray& items) {
            // Entries already on the list, compared by exact text, are not added again, so their
            // checked state stays.
            QStringList present;
            for (const QJsonValue& item : items)
                present << item.toObject().value(QStringLiteral("text")).toString();
            for (const QString& entry : entries)
                if (!present.contains(entry))
                    items.append(QJsonObject{{QStringLiteral("text"), entry}, {QStringLiteral("checked"), false}});
            return true;
        },
        true);
    rebuild();
}

void ChecklistTab::_rider_pdf()
{
    if (!_gig_id)
        return;
    guarded(
        this,
        [this] {
            // The gig is read afresh; if it is gone, nothing happens and no message is shown.
            const auto gig = gig_controller::get_gig(*_gig_id);
            if (!gig)
                return;
            const std::vector<ChecklistEntry> entries = read_checklist(gig->id, _rider_type);
            // An empty rider gives a notice instead of a PDF.
            if (entries.empty()) {
                prompter().information(this, _("gig_empty_rider_title"), _("gig_empty_rider_msg"));
                return;
            }
            // Entries go to the PDF service as maps with the keys text and checked.
            QVariantList items;
            for (const ChecklistEntry& e : entries)
                items.push_back(QVariantMap{{QStringLiteral("text"), e.text}, {QStringLiteral("checked"), e.checked}});
            const QString target = rider_pdf_path(gig->title, gig->id);
            // The PDF is made by pdf_service inside write_in_background for the target path, and
            // what that returns is passed to _open_file.
            _open_file(write_in_background(this, target,
                                           [&] { return pdf_service::generate_rider_pdf(*gig, items, target); }));
        },
        _("gig_pdf_error"));
}

// --- MediaTab ----------------------------------------------------------------------------------

MediaTab::MediaTab(QWidget* parent) : QWidget(parent)
{
    _add = new QPushButton(QStringLiteral("＋ ") + _("gig_add_file"), this);
    _add->setObjectName(QStringLiteral("MediaAdd"));
    _rows = build_tab(this, _("gig_media_docs"), {_add});
    // Errors of the add action are reported by guarded under the add-files title.
    connect(_add, &QPushButton::clicked, this, [this] { guarded(this, [this] { _add_files(); }, _("gig_add_files_title")); });
}

void MediaTab::set_gig(std::optional<qint64> gig_id)
{
    _gig_id = gig_id;
    rebuild();
}

void MediaTab::rebuild()
{
    clear_layout(_rows);
    std::vector<GigFile> files;
    if (_gig_id)
        files = database::db_session([&](database::Session& s) {
            return s.select<GigFile>(QStringLiteral("WHERE gig_id = ? ORDER BY id"), {*_gig_id});
        });
    QWidget* parent = _rows->parentWidget();
    for (const GigFile& file : files) {
        auto* row = new QFrame(parent);
        row->setObjectName(QStringLiteral("ListRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(8);
        const QString type = file.file_type.value_or(QString());
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("MediaIcon"));
        // An image file gets a 40x40 thumbnail scaled to fit with its aspect ratio kept; an
        // unreadable or missing file leaves the fixed-size label blank.
        if (IMG_TYPES.contains(type)) {
            icon->setFixedSize(40, 40);
            QImageReader reader(file.filepath);
            const QImage image = reader.read();
            if (!image.isNull())
                icon->setPixmap(QPixmap::fromImage(image.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        } else {
            icon->setText(file_icon(type));
            icon->setStyleSheet(QStringLiteral("font-size:20px;"));
        }
        layout->addWidget(icon);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        auto* name = new QLabel(file.filename, row);
        name->setObjectName(QStringLiteral("MediaName"));
        // Plain text, so a file name is shown as typed and never read as markup.
        name->setTextFormat(Qt::PlainText);
        column->addWidget(name);
        const qint64 size = file.size_bytes.value_or(0);
        if (size != 0) {
            // 1536 bytes is shown as 1.5 KB; an unknown or zero size shows no size line.
            auto* size_label = new QLabel(point_decimal(double(size) / 1024.0, 1) + QStringLiteral(" KB"), row);
            size_label->setObjectName(QStringLiteral("MediaSize"));
            size_label->setStyleSheet(QStringLiteral("color:#888; font-size:10px;"));
            column->addWidget(size_label);
        }
        layout->addLayout(column);
        layout->addStretch();
        auto* open = new QPushButton(_("common_open"), row);
        open->setObjectName(QStringLiteral("MediaOpen"));
        open->setFixedHeight(24);
        open->setCursor(Qt::PointingHandCursor);
        layout->addWidget(open);
        QPushButton* remove = remove_button(QSize(24, 24), row);
        layout->addWidget(remove);
        // The record is captured by value, so the button still works after files goes out of
        // scope.
        connect(open, &QPushButton::clicked, this, [this, file] { _open(file); });
        connect(remove, &QPushButton::clicked, this,
                [this, id = file.id, path = file.filepath] { guarded(this, [&] { _delete(id, path); }); });
        _rows->addWidget(row);
    }
    if (files.empty()) {
        auto* empty = new QLabel(_("gig_no_files"), parent);
        empty->setObjectName(QStringLiteral("MediaEmpty"));
        empty->setStyleSheet(QStringLiteral("color:#aaa; padding:8px;"));
        _rows->addWidget(empty);
    }
    _rows->addStretch();
}

void MediaTab::_add_files()
{
    if (!_gig_id)
        return;
    // Cancelling the dialog gives an empty list and changes nothing.
    const QStringList sources = prompter().get_open_file_names(this, _("gig_add_files_title"), QString(), _("gig_file_filter"));
    if (sources.isEmpty())
        return;
    const QString folder = gig_files_dir(*_gig_id);
    try {
        attachment_store::make_folder(folder);
    } catch (const platform::FileError&) {
        // A folder that cannot be made is reported with its path in the platform's own separators.
        throw std::runtime_error(_("gig_files_folder_failed", {{"path", QDir::toNativeSeparators(folder)}}).toStdString());
    }
    // Every copy of the batch is made, in the store's pending folder, before the first record:
    // when one copy fails, none of the batch is stored and the copies already made go again.
    // A copy made takes its name, so the next one of the batch never gets that name too.
    QStringList targets;
    try {
        for (const QString& source : sources) {
            // Two sources both named "a.pdf" end up as "a.pdf" and "a_1.pdf".
            const QString name = free_file_name(folder, QFileInfo(source).fileName());
            const QString target = QDir(folder).absoluteFilePath(name);
            // The copy keeps the source's modification time; like everything in the data
            // folder it is the user's alone.
            attachment_store::copy_pending(source, target);
            targets << target;
        }
    } catch (...) {
        // Only copies already made are in targets; the one whose copy threw is not.
        for (const QString& target : targets)
            attachment_store::discard_pending(target);
        // Rebuilt before rethrowing so the list matches the store even when the batch fails.
        rebuild();
        throw;
    }
    // Then file by file, its record and right after it its final name: a process ended at any
    // moment leaves each file stored whole or not at all (attachment_store).
    qsizetype next = 0;
    try {
        // sources and targets line up index for index, since targets got one entry per source in
        // the same order and the copy loop ran to its end.
        for (; next < targets.size(); ++next)
            _store_copy(sources[next], targets[next]);
    } catch (...) {
        // The files stored before stay, each with its record.
        for (qsizetype i = next; i < targets.size(); ++i)
            attachment_store::discard_pending(targets[i]);
        rebuild();
        throw;
    }
    rebuild();
}

void MediaTab::_store_copy(const QString& source, const QString& target)
{
    // The record takes the target's final path and name, but its size comes from the pending copy,
    // since the file has not yet been given its final name.
    const qint64 id = database::db_session([&](database::Session& s) {
        GigFile record;
        record.gig_id = *_gig_id;
        record.filename = QFileInfo(target).fileName();
        record.filepath = target;
        // The type is the source's last extension, lowercased, so "Photo.JPG" is stored as "jpg".
        record.file_type = last_extension(QFileInfo(source).fileName()).toLower();
        record.size_bytes = QFileInfo(attachment_store::pending_path(target)).size();
        s.insert(record);
        return record.id;
    });
    // The lambda handed to give_final_name deletes, in a session of its own, the record just
    // inserted.
    attachment_store::give_final_name(
        source, target, [id] { database::db_session([id](database::Session& s) { s.remove<GigFile>(id); }); });
}

void MediaTab::_open(const GigFile& file)
{
    // A record whose file is gone gives a warning with the path instead of an open attempt.
    if (!QFileInfo::exists(file.filepath)) {
        prompter().warning(this, _("gig_file_not_found_title"), _("gig_file_not_found_msg", {{"path", file.filepath}}));
        return;
    }
    guarded(this, [&] { _open_file(file.filepath); });
}

void MediaTab::_delete(qint64 file_id, const QString& path)
{
    // No is the default answer, and anything but Yes deletes nothing.
    if (prompter().question(this, _("gig_delete_file_title"), _("gig_delete_file_confirm"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The file stays while another record still points at it.
    const bool shared = database::db_session([&](database::Session& s) {
        // A record already gone is not removed again; whether another stored record still uses the
        // path is asked after the removal, in the same session.
        if (s.get<GigFile>(file_id))
            s.remove<GigFile>(file_id);
        return attachment_store::stored_record_uses(s, path, file_id);
    });
    // Only a copy inside the attachment store is ever deleted.
    const QString store = QDir::cleanPath(QDir(config::ATTACHMENTS_DIR()).absolutePath()) + QLatin1Char('/');
    if (!shared && QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(store))
        QFile::remove(path);
    // Rebuilt whether or not the file itself was deleted, since the record is gone either way.
    rebuild();
}

} // namespace ui::gigs
