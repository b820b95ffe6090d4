#include "platform/zip_archive.h"

#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace platform {

namespace {

[[noreturn]] void fail(const QString& what, zip_error_t* error)
{
    const QString detail = QString::fromUtf8(zip_error_strerror(error));
    throw std::runtime_error((what + QStringLiteral(": ") + detail).toStdString());
}

[[noreturn]] void fail_code(const QString& what, int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString detail = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    throw std::runtime_error((what + QStringLiteral(": ") + detail).toStdString());
}

QByteArray native_path(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

// ---------------------------------------------------------------------------------------------

ZipWriter::ZipWriter(const QString& path) : _path(path)
{
    int code = 0;
    _archive = zip_open(native_path(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!_archive)
        fail_code(QStringLiteral("cannot create archive %1").arg(path), code);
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
    if (!info.isFile())
        throw std::runtime_error(QStringLiteral("not a readable file: %1").arg(source_path).toStdString());
    zip_source_t* source = zip_source_file(_archive, native_path(source_path).constData(), 0, -1);
    if (!source)
        fail(QStringLiteral("cannot read %1").arg(source_path), zip_get_error(_archive));
    const zip_int64_t index =
        zip_file_add(_archive, entry_name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        fail(QStringLiteral("cannot add %1").arg(entry_name), zip_get_error(_archive));
    }
    if (zip_set_file_compression(_archive, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level)) != 0)
        fail(QStringLiteral("cannot compress %1").arg(entry_name), zip_get_error(_archive));
    if (zip_file_set_mtime(_archive, zip_uint64_t(index), time_t(info.lastModified().toSecsSinceEpoch()), 0) != 0)
        fail(QStringLiteral("cannot date %1").arg(entry_name), zip_get_error(_archive));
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
        QSaveFile file(_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(end_record) != end_record.size() || !file.commit())
            throw std::runtime_error(
                QStringLiteral("cannot write archive %1: %2").arg(_path, file.errorString()).toStdString());
        return;
    }
    if (zip_close(_archive) != 0)
        fail(QStringLiteral("cannot write archive %1").arg(_path), zip_get_error(_archive));
    _archive = nullptr;
}

// ---------------------------------------------------------------------------------------------

ZipReader::ZipReader(const QString& path) : _path(path)
{
    int code = 0;
    _archive = zip_open(native_path(path).constData(), ZIP_RDONLY, &code);
    if (!_archive)
        fail_code(QStringLiteral("cannot open archive %1").arg(path), code);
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
            fail(QStringLiteral("cannot read entry %1 of %2").arg(i).arg(_path), zip_get_error(_archive));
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
    zip_file_t* entry = zip_fopen_index(_archive, zip_uint64_t(index), 0);
    if (!entry)
        fail(QStringLiteral("cannot read entry %1 of %2").arg(index).arg(_path), zip_get_error(_archive));
    struct Closer {
        zip_file_t* file;
        ~Closer() { zip_fclose(file); }
    } closer{entry};

    QSaveFile target(target_path);
    if (!target.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(target_path, target.errorString()).toStdString());
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t got = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
        if (got < 0)
            fail(QStringLiteral("cannot read entry %1 of %2").arg(index).arg(_path), zip_file_get_error(entry));
        if (got == 0)
            break;
        if (target.write(buffer.constData(), got) != got)
            throw std::runtime_error(
                QStringLiteral("cannot write %1: %2").arg(target_path, target.errorString()).toStdString());
    }
    if (!target.commit())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(target_path, target.errorString()).toStdString());
}

} // namespace platform
