#include "platform/zip_archive.h"

#include "platform/errors.h"
#include "platform/owner_only.h"
#include "platform/save_file.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <stdexcept>

namespace platform {

namespace {

/// libzip's reason, with the named cause of the system error behind it where there is one.
SystemReason zip_reason(const zip_error_t* error)
{
    auto* mutable_error = const_cast<zip_error_t*>(error); // zip_error_strerror caches its text
    SystemReason reason = reason_from_text(QString::fromUtf8(zip_error_strerror(mutable_error)));
    if (reason.code == SystemReason::Code::Other && zip_error_system_type(error) == ZIP_ET_SYS)
        reason.code = reason_from_errno(zip_error_code_system(error)).code;
    return reason;
}

/// Whether libzip's `error` says that the archive's own bytes are wrong, rather than the disk
/// (a failed open, read or seek carries the system's error number) or the memory. An archive of
/// this program holds plain deflated entries on one disk: whatever else libzip meets in its
/// records (a checksum or compressed data that fail, records cut short or at odds with the
/// directory, an entry marked encrypted, a method or a split over disks no writer here uses, a
/// name it cannot find again) is a changed or missing byte.
bool damaged_archive(const zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_OK:
    case ZIP_ER_MEMORY:
    case ZIP_ER_INTERNAL:
        return false;
    default:
        return zip_error_system_type(error) != ZIP_ET_SYS;
    }
}

/// Reading the archive `path` failed with libzip's `error`.
[[noreturn]] void fail_reading(const QString& path, const QString& entry_name, const zip_error_t* error)
{
    if (damaged_archive(error))
        throw ZipRefused(
            ZipRefused::Reason::Damaged, entry_name,
            QStringLiteral("%1: %2").arg(path, QString::fromUtf8(zip_error_strerror(const_cast<zip_error_t*>(error)))));
    throw FileError(FileError::Kind::ReadArchive, QDir::toNativeSeparators(path), zip_reason(error));
}

bool begins_or_ends_as_archive(const QString& path);

[[noreturn]] void fail_reading_code(const QString& path, int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const SystemReason reason = zip_reason(&error);
    // The archive itself gone since it was checked is no damage.
    const bool damaged = code != ZIP_ER_NOENT && damaged_archive(&error);
    zip_error_fini(&error);
    if (code == ZIP_ER_NOZIP)
        throw ZipRefused(begins_or_ends_as_archive(path) ? ZipRefused::Reason::Damaged
                                                         : ZipRefused::Reason::NotAnArchive,
                         {}, QStringLiteral("%1: %2").arg(path, reason.text));
    if (damaged)
        throw ZipRefused(ZipRefused::Reason::Damaged, {}, QStringLiteral("%1: %2").arg(path, reason.text));
    throw FileError(FileError::Kind::ReadArchive, QDir::toNativeSeparators(path), reason);
}

[[noreturn]] void fail_writing(const QString& path, const zip_error_t* error)
{
    throw FileError(FileError::Kind::WriteArchive, QDir::toNativeSeparators(path), zip_reason(error));
}

/// Why `path` cannot be read as a file; none when it can. A pipe or a device is never opened:
/// opening a pipe waits for a writer.
std::optional<SystemReason> unreadable_reason(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return reason_from_errno(EISDIR);
    if (info.exists() && !info.isFile())
        return SystemReason{SystemReason::Code::NotAFile, QStringLiteral("not a regular file")};
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return reason_from_file_device(file, errno);
    return std::nullopt;
}

/// Throws FileError of `kind` when `path` is no regular file that can be opened for reading.
void check_readable_file(FileError::Kind kind, const QString& path)
{
    if (const std::optional<SystemReason> reason = unreadable_reason(path))
        throw FileError(kind, QDir::toNativeSeparators(path), *reason);
}

QByteArray native_path(const QString& path)
{
    return QFile::encodeName(path);
}

// --- Overlap check --------------------------------------------------------------------------
// libzip does not tell where an entry's bytes lie, and its consistency checks accept entries
// whose data contains the next entry's header (a ZIP bomb that needs no large file). The
// central directory is read here a second time to place every entry in the file.

constexpr quint32 EOCD_SIGNATURE = 0x06054b50;
constexpr quint32 ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr quint32 ZIP64_EOCD_SIGNATURE = 0x06064b50;
constexpr quint32 CENTRAL_SIGNATURE = 0x02014b50;
constexpr quint32 LOCAL_SIGNATURE = 0x04034b50;
constexpr int EOCD_BYTES = 22;
constexpr int CENTRAL_BYTES = 46;
constexpr int LOCAL_BYTES = 30;
constexpr quint32 ZIP64_MARK = 0xffffffff;

struct EntrySpan {
    QByteArray name; ///< as stored
    quint64 header_offset = 0;
    quint64 compressed_size = 0;
    quint64 data_end = 0; ///< just past the entry's compressed data
};

template <class T> T read_le(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || at + qsizetype(sizeof(T)) > bytes.size())
        throw std::out_of_range("truncated record");
    return qFromLittleEndian<T>(bytes.constData() + at);
}

QByteArray read_at(QFile& file, quint64 offset, qint64 length)
{
    if (offset > quint64(std::numeric_limits<qint64>::max()) || !file.seek(qint64(offset)))
        throw std::out_of_range("offset beyond the file");
    const QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        throw std::out_of_range("truncated record");
    return bytes;
}

struct CentralDirectory {
    quint64 offset = 0;
    quint64 size = 0;
    quint64 count = 0;
};

CentralDirectory locate_central_directory(QFile& file)
{
    const qint64 file_size = file.size();
    const qint64 tail_size = std::min<qint64>(file_size, EOCD_BYTES + 0xffff);
    const QByteArray tail = read_at(file, quint64(file_size - tail_size), tail_size);
    qsizetype at = tail.size() - EOCD_BYTES;
    while (at >= 0 && read_le<quint32>(tail, at) != EOCD_SIGNATURE)
        --at;
    if (at < 0)
        throw std::out_of_range("no end of central directory");
    CentralDirectory cd;
    cd.count = read_le<quint16>(tail, at + 10);
    cd.size = read_le<quint32>(tail, at + 12);
    cd.offset = read_le<quint32>(tail, at + 16);
    const bool zip64 = cd.count == 0xffff || cd.size == ZIP64_MARK || cd.offset == ZIP64_MARK;
    const qint64 eocd_offset = file_size - tail_size + at;
    if (zip64 && eocd_offset >= 20) {
        const QByteArray locator = read_at(file, quint64(eocd_offset - 20), 20);
        if (read_le<quint32>(locator, 0) == ZIP64_LOCATOR_SIGNATURE) {
            const QByteArray record = read_at(file, read_le<quint64>(locator, 8), 56);
            if (read_le<quint32>(record, 0) != ZIP64_EOCD_SIGNATURE)
                throw std::out_of_range("bad zip64 end record");
            cd.count = read_le<quint64>(record, 32);
            cd.size = read_le<quint64>(record, 40);
            cd.offset = read_le<quint64>(record, 48);
        }
    }
    if (cd.size > quint64(file_size) || cd.offset > quint64(file_size) - cd.size)
        throw std::out_of_range("central directory beyond the file");
    return cd;
}

/// Fills in the 64-bit values that a central record marks with 0xffffffff.
void apply_zip64_extra(const QByteArray& extra, bool size_marked, bool compressed_marked, bool offset_marked,
                       EntrySpan& span)
{
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint16 id = read_le<quint16>(extra, at);
        const quint16 length = read_le<quint16>(extra, at + 2);
        if (id == 0x0001) {
            qsizetype field = at + 4;
            const auto next = [&] {
                const quint64 value = read_le<quint64>(extra, field);
                field += 8;
                return value;
            };
            if (size_marked)
                next();
            if (compressed_marked)
                span.compressed_size = next();
            if (offset_marked)
                span.header_offset = next();
            return;
        }
        at += 4 + length;
    }
}

std::vector<EntrySpan> central_records(QFile& file, const CentralDirectory& cd)
{
    const QByteArray directory = read_at(file, cd.offset, qint64(cd.size));
    std::vector<EntrySpan> spans;
    for (qsizetype at = 0; at < directory.size();) {
        if (read_le<quint32>(directory, at) != CENTRAL_SIGNATURE)
            throw std::out_of_range("bad central record");
        EntrySpan span;
        span.compressed_size = read_le<quint32>(directory, at + 20);
        const quint32 size = read_le<quint32>(directory, at + 24);
        const quint16 name_length = read_le<quint16>(directory, at + 28);
        const quint16 extra_length = read_le<quint16>(directory, at + 30);
        const quint16 comment_length = read_le<quint16>(directory, at + 32);
        span.header_offset = read_le<quint32>(directory, at + 42);
        span.name = directory.mid(at + CENTRAL_BYTES, name_length);
        const QByteArray extra = directory.mid(at + CENTRAL_BYTES + name_length, extra_length);
        apply_zip64_extra(extra, size == ZIP64_MARK, span.compressed_size == ZIP64_MARK,
                          span.header_offset == ZIP64_MARK, span);
        spans.push_back(span);
        at += CENTRAL_BYTES + name_length + extra_length + comment_length;
    }
    return spans;
}

std::vector<EntrySpan> entry_spans(QFile& file, const CentralDirectory& cd)
{
    std::vector<EntrySpan> spans = central_records(file, cd);
    for (EntrySpan& span : spans) {
        const QByteArray local = read_at(file, span.header_offset, LOCAL_BYTES);
        if (read_le<quint32>(local, 0) != LOCAL_SIGNATURE)
            throw std::out_of_range("bad local header");
        const quint64 header_end =
            span.header_offset + LOCAL_BYTES + read_le<quint16>(local, 26) + read_le<quint16>(local, 28);
        if (span.compressed_size > quint64(file.size()))
            throw std::out_of_range("entry beyond the file");
        span.data_end = header_end + span.compressed_size;
    }
    return spans;
}

/// The first name that the central directory lists twice (libzip refuses such an archive
/// without saying which name); empty when none is found.
QString first_repeated_name(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        QSet<QByteArray> seen;
        for (const EntrySpan& span : central_records(file, locate_central_directory(file))) {
            if (seen.contains(span.name))
                return QString::fromUtf8(span.name);
            seen.insert(span.name);
        }
    } catch (const std::out_of_range&) {
    }
    return {};
}

/// Whether the file that libzip takes for no archive at all is one with changed or missing
/// bytes: cut short, it has lost its directory at the end but still begins as an archive; with
/// its first bytes changed, it still ends in an archive's end record.
bool begins_or_ends_as_archive(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.read(4) == QByteArray("PK\x03\x04", 4))
        return true;
    try {
        locate_central_directory(file);
        return true;
    } catch (const std::out_of_range&) {
        return false;
    }
}

/// Whether two records of the central directory name one local header: a directory built so,
/// which no damage gives by chance.
bool directory_names_an_entry_twice(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    try {
        QSet<quint64> headers;
        for (const EntrySpan& span : central_records(file, locate_central_directory(file))) {
            if (headers.contains(span.header_offset))
                return true;
            headers.insert(span.header_offset);
        }
    } catch (const std::out_of_range&) {
    }
    return false;
}

/// Throws ZipRefused when two entries share bytes, or an entry runs into the central directory.
void check_entries_do_not_overlap(const QString& path, quint64 expected_count)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int error = errno;
        throw FileError(FileError::Kind::ReadArchive, QDir::toNativeSeparators(path),
                        reason_from_file_device(file, error));
    }
    std::vector<EntrySpan> spans;
    CentralDirectory cd;
    try {
        cd = locate_central_directory(file);
        spans = entry_spans(file, cd);
    } catch (const std::out_of_range& e) {
        // Records that do not read as they claim: bytes changed or cut.
        throw ZipRefused(ZipRefused::Reason::Damaged, {},
                         QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    if (spans.size() != expected_count)
        throw ZipRefused(ZipRefused::Reason::Damaged, {},
                         QStringLiteral("%1: the central directory lists %2 entries, libzip %3")
                             .arg(path)
                             .arg(spans.size())
                             .arg(expected_count));
    std::sort(spans.begin(), spans.end(),
              [](const EntrySpan& a, const EntrySpan& b) { return a.header_offset < b.header_offset; });
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const quint64 limit = i + 1 < spans.size() ? spans[i + 1].header_offset : cd.offset;
        if (spans[i].data_end > limit)
            throw ZipRefused(ZipRefused::Reason::OverlappingEntries, {},
                             QStringLiteral("%1: entries overlap at offset %2").arg(path).arg(spans[i].header_offset));
    }
}

} // namespace

ZipRefused::ZipRefused(Reason reason, const QString& entry_name, const QString& detail)
    : std::runtime_error(detail.toStdString()), _reason(reason), _entry_name(entry_name)
{
}

// ---------------------------------------------------------------------------------------------

ZipWriter::ZipWriter(const QString& path) : _path(path)
{
    int code = 0;
    _archive = zip_open(native_path(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!_archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const SystemReason reason = zip_reason(&error);
        zip_error_fini(&error);
        throw FileError(FileError::Kind::WriteArchive, QDir::toNativeSeparators(path), reason);
    }
}

ZipWriter::~ZipWriter()
{
    if (_archive)
        zip_discard(_archive);
}

void ZipWriter::add_file(const QString& entry_name, const QString& source_path, int level)
{
    if (!_archive)
        throw std::logic_error("ZipWriter used after close");
    const QFileInfo info(source_path);
    check_readable_file(FileError::Kind::ReadFile, source_path);
    zip_source_t* source = zip_source_file(_archive, native_path(source_path).constData(), 0, -1);
    if (!source)
        throw FileError(FileError::Kind::ReadFile, QDir::toNativeSeparators(source_path),
                        zip_reason(zip_get_error(_archive)));
    const zip_int64_t index =
        zip_file_add(_archive, entry_name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        fail_writing(_path, zip_get_error(_archive));
    }
    if (zip_set_file_compression(_archive, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level)) != 0)
        fail_writing(_path, zip_get_error(_archive));
    if (zip_file_set_mtime(_archive, zip_uint64_t(index), time_t(info.lastModified().toSecsSinceEpoch()), 0) != 0)
        fail_writing(_path, zip_get_error(_archive));
}

void ZipWriter::close()
{
    if (!_archive)
        throw std::logic_error("ZipWriter closed twice");
    if (zip_get_num_entries(_archive, 0) == 0) {
        // libzip writes no file for an empty archive; an empty ZIP is its end record alone.
        zip_discard(_archive);
        _archive = nullptr;
        QByteArray end_record(22, '\0');
        end_record[0] = 'P';
        end_record[1] = 'K';
        end_record[2] = 5;
        end_record[3] = 6;
        try {
            save_file(_path, end_record, Access::OwnerOnly);
        } catch (const FileError& e) {
            throw FileError(FileError::Kind::WriteArchive, e.path(), e.system_reason());
        }
        return;
    }
    if (zip_close(_archive) != 0)
        fail_writing(_path, zip_get_error(_archive));
    _archive = nullptr;
    // libzip gives a new archive the default mode.
    QFile archive(_path);
    errno = 0;
    if (!archive.setPermissions(OWNER_ONLY_FILE)) {
        const int error = errno;
        throw FileError(FileError::Kind::WriteArchive, QDir::toNativeSeparators(_path),
                        reason_from_file_device(archive, error));
    }
}

// ---------------------------------------------------------------------------------------------

ZipReader::ZipReader(const QString& path) : _path(path)
{
    check_readable_file(FileError::Kind::ReadArchive, path);
    int code = 0;
    _archive = zip_open(native_path(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    // Changed bytes make the directory and the local headers disagree; so does a directory
    // built to name one entry twice, which is no damage.
    if (!_archive && code == ZIP_ER_INCONS)
        throw ZipRefused(directory_names_an_entry_twice(path) ? ZipRefused::Reason::Inconsistent
                                                              : ZipRefused::Reason::Damaged,
                         {}, QStringLiteral("%1: central directory and local headers disagree").arg(path));
    if (!_archive && code == ZIP_ER_EXISTS) {
        const QString name = first_repeated_name(path);
        throw ZipRefused(ZipRefused::Reason::RepeatedName, name,
                         QStringLiteral("%1: the name %2 is used twice").arg(path, name));
    }
    if (!_archive)
        fail_reading_code(path, code);
    try {
        check_entries_do_not_overlap(path, quint64(std::max<zip_int64_t>(0, zip_get_num_entries(_archive, 0))));
    } catch (...) {
        zip_discard(_archive);
        _archive = nullptr;
        throw;
    }
}

ZipReader::~ZipReader()
{
    if (_archive)
        zip_discard(_archive);
}

std::vector<ZipEntry> ZipReader::entries() const
{
    std::vector<ZipEntry> result;
    const zip_int64_t count = zip_get_num_entries(_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(_archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &stat) != 0)
            fail_reading(_path, {}, zip_get_error(_archive));
        ZipEntry entry;
        entry.index = i;
        entry.name = QString::fromUtf8((stat.valid & ZIP_STAT_NAME) && stat.name ? stat.name : "");
        entry.is_directory = entry.name.endsWith(QLatin1Char('/'));
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        result.push_back(std::move(entry));
    }
    return result;
}

void ZipReader::extract_to(qint64 index, const QString& target_path) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(_archive, zip_uint64_t(index), ZIP_FL_ENC_GUESS, &stat) != 0)
        fail_reading(_path, {}, zip_get_error(_archive));
    const QString name = QString::fromUtf8((stat.valid & ZIP_STAT_NAME) && stat.name ? stat.name : "");
    const quint64 declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;

    zip_file_t* entry = zip_fopen_index(_archive, zip_uint64_t(index), 0);
    if (!entry)
        fail_reading(_path, name, zip_get_error(_archive));
    struct Closer {
        zip_file_t* file;
        ~Closer() { zip_fclose(file); }
    } closer{entry};

    QSaveFile target(target_path);
    open_for_writing(target, Access::OwnerOnly);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    quint64 written = 0;
    for (;;) {
        // One byte more than declared is enough to know that the entry lies about its size.
        const quint64 room = declared - written;
        const quint64 wanted = room >= quint64(buffer.size()) ? quint64(buffer.size()) : room + 1;
        const zip_int64_t got = zip_fread(entry, buffer.data(), wanted);
        if (got < 0) {
            target.cancelWriting();
            fail_reading(_path, name, zip_file_get_error(entry));
        }
        if (got == 0)
            break;
        written += quint64(got);
        if (written > declared) {
            target.cancelWriting();
            throw ZipRefused(
                ZipRefused::Reason::EntryLargerThanDeclared, name,
                QStringLiteral("%1: entry %2 holds more than its declared %3 bytes").arg(_path, name).arg(declared));
        }
        write_all(target, buffer.constData(), got);
    }
    commit_checked(target);
}

} // namespace platform
