#pragma once

// The length of file names: what one name may hold, and cutting a text to it without breaking a
// character apart.

#include <QString>

namespace platform {

/// The bytes a file system allows for one name (ext4, APFS; NTFS counts 255 UTF-16 units, which
/// 255 bytes of UTF-8 never exceed).
inline constexpr qsizetype MAX_FILE_NAME_BYTES = 255;

/// The longest start of `text` that takes at most `bytes` bytes in UTF-8 and ends between two
/// characters as a reader sees them (never inside a letter with its accents or inside an emoji).
/// A first such character that alone is longer (a letter under hundreds of accents) is cut
/// between its code points, so that the text keeps a start.
QString utf8_start(const QString& text, qsizetype bytes);

/// `stem` followed by `suffix` (an extension with its dot, or a mark such as "_1.wav"), made to
/// fit one name: when the whole is longer than MAX_FILE_NAME_BYTES, `stem` is shortened at its
/// end, so the suffix stays whole. A suffix that leaves no room for a stem is cut itself.
QString fitting_file_name(const QString& stem, const QString& suffix);

} // namespace platform
