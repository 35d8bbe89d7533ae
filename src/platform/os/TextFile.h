// Reading and writing the program's text files.
//
// Reading detects a byte-order mark (UTF-16 LE/BE, UTF-8); without one the bytes are taken as
// UTF-8 when they are valid UTF-8, otherwise as Windows-1251 (byte 0xA6 is U+00A6 "¦").
// Lines end at CR, LF or CR LF. Writing is UTF-8 without a mark, every line ending in CR LF,
// through a temporary file renamed over the old one, so a crash never leaves half a file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Decodes a whole file's bytes as described above. A UTF-16 text with an odd number of bytes
// ends in U+FFFD for its incomplete last unit; malformed sequences after a UTF-8 mark become
// U+FFFD too.
QString DecodeText(const QByteArray& bytes);

// True when bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool IsValidUtf8(const QByteArray& bytes);

// Windows-1251 to Unicode. The one unassigned byte, 0x98, becomes U+0098 as on Windows.
QString DecodeWindows1251(const QByteArray& bytes);

// Splits text into lines at CR, LF or CR LF. A final line terminator does not add an empty line.
QStringList SplitLines(const QString& text);

// The largest file ReadTextLines reads: far above any file of the program (a station list of
// 100,000 lines is about 10 MiB), far below what would exhaust memory once decoded.
inline constexpr qint64 MaxTextFileSize = qint64{64} << 20;

// Reads a file into lines; std::nullopt when it does not exist, cannot be read, or is larger
// than MaxTextFileSize.
std::optional<QStringList> ReadTextLines(const QString& path);

// Writes bytes to path atomically (temporary file in the same folder, then rename). False on
// failure.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes);

// Writes lines as UTF-8, each followed by CR LF, atomically. False on failure.
bool WriteTextLines(const QString& path, const QStringList& lines);
