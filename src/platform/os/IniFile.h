// An INI file with the semantics of the Windows private-profile functions.
//
// Reading: section and key names compare case-insensitively; the first matching section and key
// win; whitespace around names and values is trimmed. Integers parse as decimal, or hexadecimal
// after "0x"/"0X"; anything else gives the caller's default. Booleans are integers, non-zero = on.
// Writing updates a key in place, appends a missing key at the end of its section and a missing
// section at the end of the file; every other line (comments, unknown keys and sections) is kept.
// The file is read once at construction and written by UpdateFile() (atomic, UTF-8, CR LF).
//
// The finer points, chosen to match how the program's settings were always read:
// - Only the first section of a name counts, for reading and writing alike: a key that appears
//   only in a later duplicate section is not seen, and writing never touches that section.
// - A line is a key when it has an "="; the key is the text before the first "=", the value
//   everything after it (so a value may contain "="). A value enclosed in a pair of matching
//   single or double quotes is read without them, as the Windows function does.
// - Lines before the first section, lines starting with ";" or "#", and lines that are neither a
//   section header nor a key belong to no key; they are kept as they are.
// - An integer is the whole trimmed value: an optional sign and decimal digits that fit in int,
//   or "0x" and at most eight hexadecimal digits taken as a 32-bit pattern ("0xFFFFFFFF" is -1).
//   Trailing text ("12abc"), an empty value, a decimal overflow or a sign before "0x" give the
//   default: a damaged value falls back to the default rather than to a part of itself.
// - Values written never span lines: a line break in a value is written as a space.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class TIniFile {
public:
    explicit TIniFile(QString path);

    const QString& FileName() const { return path_; }
    // False when the file exists but could not be read (see ReadTextLines): it then reads as
    // empty, and UpdateFile would replace what it holds.
    bool Read() const { return read_; }
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    // Writes the file if anything was written since it was read. False when the write failed.
    bool UpdateFile();

    // The integer reading rule above; std::nullopt when text is not such an integer.
    static std::optional<int> ParseInteger(const QString& text);

private:
    struct Section {
        qsizetype header;  // index of the "[name]" line
        qsizetype end;     // index of the next section's header, or the line count
    };
    std::optional<Section> FindSection(const QString& section) const;
    qsizetype FindKey(const Section& range, const QString& key) const;  // -1 when absent

    QString path_;
    QStringList lines_;
    bool dirty_ = false;
    bool read_ = true;
};
