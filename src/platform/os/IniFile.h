// An INI file with the semantics of the Windows private-profile functions.
//
// Reading: section and key names compare case-insensitively; the first matching section and key
// win; whitespace around names and values is trimmed. Integers parse as decimal, or hexadecimal
// after "0x"/"0X"; anything else gives the caller's default. Booleans are integers, non-zero = on.
// Writing updates a key in place, appends a missing key at the end of its section and a missing
// section at the end of the file; every other line (comments, unknown keys and sections) is kept.
// The file is read once at construction and written by UpdateFile() (atomic, UTF-8, CR LF).
#pragma once

#include <QString>
#include <QStringList>

class TIniFile {
public:
    explicit TIniFile(QString path);

    const QString& FileName() const { return path_; }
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

private:
    QString path_;
    QStringList lines_;
    bool dirty_ = false;
};
