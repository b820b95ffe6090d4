#pragma once

// The tech-rider and equipment checklists and the media files of a gig, three tabs of the gig
// detail panel. They read and write the Rider and GigFile records themselves, each action in a
// unit of work of its own, and copy files into the attachment store.

#include "database/models.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace ui::gigs {

/// One entry of a checklist.
struct ChecklistEntry {
    QString text;
    bool checked = false;
};

/// The entries of the gig's first checklist of `rider_type` ("tech" or "equipment"); empty
/// when there is none.
std::vector<ChecklistEntry> read_checklist(qint64 gig_id, const QString& rider_type);

/// The stored form of the equipment template: a JSON array of strings, non-ASCII as \u
/// escapes, ", " between the entries.
QString equipment_template_json(const QStringList& entries);

/// The folder of a gig's copied files: ATTACHMENTS_DIR/gig_files/<gig id>.
QString gig_files_dir(qint64 gig_id);

/// The name a copy of `source_name` gets in `folder`: the name itself, else stem_1.suffix,
/// stem_2.suffix … (the suffix is the last extension; a leading dot alone is none); never a
/// name whose file exists, whose copy is still in flight (an earlier one of the same batch
/// too), or that a stored record's path uses, however that path is spelt.
QString free_file_name(const QString& folder, const QString& source_name);

/// The file of a gig's tech-rider PDF in the pdfs folder: "TechRider_" + the title + ".pdf",
/// the name made safe by safe_file_name() (path separators, control characters such as a line
/// break, and the other characters a system refuses become "-"); a title of dots and blanks
/// alone gives "TechRider-<gig id>.pdf", which no typed title gives (record_file_name()).
QString rider_pdf_path(const QString& title, qint64 gig_id);

/// A checklist tab (tech rider or equipment).
class ChecklistTab : public QWidget {
    Q_OBJECT
public:
    ChecklistTab(const QString& rider_type, QWidget* parent = nullptr);

    /// Shows the checklist of the gig (none: empty) and rebuilds the rows.
    void set_gig(std::optional<qint64> gig_id);
    void rebuild();

    const QString& rider_type() const { return _rider_type; }
    QPushButton* add_button() const { return _add; }
    /// "📄 PDF" of the tech rider, "📋 Vorlage laden" of the equipment list.
    QPushButton* extra_button() const { return _extra; }

private:
    void _add_entry();
    void _set_checked(int index, bool checked);
    void _remove(int index);
    void _load_template();
    void _rider_pdf();
    /// Reads the list, lets `change` edit it and stores it (creating the record when missing
    /// and `create` is set), in one unit of work. `change` returns false to store nothing.
    void _edit(const std::function<bool(QJsonArray&)>& change, bool create);

    QString _rider_type;
    std::optional<qint64> _gig_id;
    QPushButton* _add;
    QPushButton* _extra;
    QVBoxLayout* _rows;
};

/// The media tab: files copied into the gig's folder, opened with the desktop's program.
class MediaTab : public QWidget {
    Q_OBJECT
public:
    explicit MediaTab(QWidget* parent = nullptr);

    void set_gig(std::optional<qint64> gig_id);
    void rebuild();

    QPushButton* add_button() const { return _add; }

private:
    void _add_files();
    /// Stores the record of the copy in flight at `target`, then gives the copy its name.
    void _store_copy(const QString& source, const QString& target);
    void _open(const models::GigFile& file);
    void _delete(qint64 file_id, const QString& path);

    std::optional<qint64> _gig_id;
    QPushButton* _add;
    QVBoxLayout* _rows;
};

} // namespace ui::gigs
