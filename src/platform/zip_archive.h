#pragma once

// A thin layer over libzip: writing an archive of files with deflate, and reading its entries
// into files that the caller names. It never creates links and never applies the permissions
// stored in an archive; everything it writes is owner-only (0600). The reader refuses archives
// built to exhaust the disk: entries that overlap, or that unpack to more than they declare.

#include <QString>

#include <stdexcept>
#include <vector>

struct zip; // libzip's archive handle

namespace platform {

/// Writes a ZIP archive. Files are read when close() runs (libzip reads its sources then), so
/// every added file must stay in place until close() has returned.
class ZipWriter {
  public:
    /// Prepares `path`; an existing file there is replaced only when close() succeeds.
    /// Throws std::runtime_error when the archive cannot be started.
    explicit ZipWriter(const QString& path);
    /// Discards the unfinished archive when close() was not reached.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// Adds the file at `source_path` as `entry_name` (UTF-8, "/" separators), deflated at
    /// `level`, carrying the file's modification time. Throws FileError (ReadFile for the
    /// source, WriteArchive for the archive).
    void add_file(const QString& entry_name, const QString& source_path, int level = 6);

    /// Writes the archive (owner-only) and moves it into place. Throws FileError (WriteArchive).
    void close();

  private:
    QString _path;
    ::zip* _archive = nullptr;
};

struct ZipEntry {
    qint64 index = 0;
    QString name;              ///< as stored, decoded to text ("/" separators)
    bool is_directory = false; ///< the name ends in "/"
    quint64 size = 0;          ///< uncompressed size
};

/// An archive whose structure is refused: it is readable, but not what an honest writer makes.
class ZipRefused : public std::runtime_error {
  public:
    enum class Reason {
        Inconsistent,            ///< the central directory names one local header twice
        RepeatedName,            ///< two entries of one name
        OverlappingEntries,      ///< two entries share bytes of the file (a classic ZIP bomb)
        EntryLargerThanDeclared, ///< an entry unpacks to more than its declared size
        NotAnArchive,            ///< the file is no ZIP archive at all
        Damaged,                 ///< bytes changed or cut: data, headers, directory or end record
    };
    ZipRefused(Reason reason, const QString& entry_name, const QString& detail);
    Reason reason() const { return _reason; }
    /// The entry concerned; empty when the archive as a whole is refused.
    const QString& entry_name() const { return _entry_name; }

  private:
    Reason _reason;
    QString _entry_name;
};

/// Reads a ZIP archive.
class ZipReader {
  public:
    /// Opens with libzip's consistency checks and checks that no two entries overlap.
    /// Throws ZipRefused for a file that is no ZIP archive, a damaged, inconsistent or
    /// overlapping archive or a repeated name, FileError (ReadArchive) when the file cannot be
    /// read.
    explicit ZipReader(const QString& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::vector<ZipEntry> entries() const;

    /// Writes the content of entry `index` to a new owner-only regular file at `target_path`
    /// (its folder must exist; an existing file is replaced). The checksum is verified, and
    /// reading stops with ZipRefused as soon as the entry yields more than its declared size;
    /// the target then does not appear. Throws ZipRefused (Damaged) for broken data, FileError
    /// for a failure of the disk.
    void extract_to(qint64 index, const QString& target_path) const;

  private:
    QString _path;
    ::zip* _archive = nullptr;
};

} // namespace platform
