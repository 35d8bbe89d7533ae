/*
 * Reads the file once into lines_ and answers every lookup by scanning those lines anew:
 * FindSection gives the first matching header and the index of the next header, and FindKey
 * searches only between them. Writes edit lines_ in place, or insert or append lines, and set
 * dirty_. UpdateFile hands the whole list to WriteTextLines and clears dirty_ only on success.
 * Nothing is parsed into a map, so comments, order and unknown lines survive.
 */
#include "platform/os/IniFile.h"

#include <QFileInfo>

#include <limits>
#include <utility>

#include "platform/os/TextFile.h"

namespace {

// The name inside "[...]", or nothing when the line is not a section header.
std::optional<QString> SectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'[')) {
        return std::nullopt;
    }
    // The last ']' closes the name, so "[Main] x" gives "Main" and the text after it is dropped; a
    // line without ']' is no header, and "[]" is a header with an empty name.
    const qsizetype close = trimmed.lastIndexOf(u']');
    if (close < 0) {
        return std::nullopt;
    }
    return trimmed.mid(1, close - 1).trimmed();
}

bool IsComment(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// Splits "key=value"; false when the line holds no key.
bool SplitKeyLine(const QString& line, QString* key, QString* value) {
    const qsizetype eq = line.indexOf(u'=');
    // The comment test comes second, so that a line like "; a=b" is not taken for a key.
    if (eq < 0 || IsComment(line)) {
        return false;
    }
    *key = line.left(eq).trimmed();
    if (value != nullptr) {
        *value = line.mid(eq + 1).trimmed();
    }
    return true;
}

QString Unquoted(const QString& value) {
    // Both ends must be the same quote, so "abc' and a lone " are returned as written.
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\'')) {
        return value.mid(1, value.size() - 2);
    }
    return value;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

QString OneLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

}  // namespace

TIniFile::TIniFile(QString path) : path_(std::move(path)) {
    std::optional<QStringList> lines = ReadTextLines(path_);
    // A file that does not exist counts as read: it is simply empty, and the first UpdateFile
    // creates it.
    read_ = lines.has_value() || !QFileInfo::exists(path_);
    lines_ = std::move(lines).value_or(QStringList());
}

std::optional<int> TIniFile::ParseInteger(const QString& text) {
    const QString t = text.trimmed();
    // At least one character must follow "0x": "0x" alone falls to the decimal branch, where the
    // 'x' makes it fail.
    if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
        quint64 bits = 0;
        for (qsizetype i = 2; i < t.size(); ++i) {
            const int digit = HexDigit(t[i].unicode());
            if (digit < 0) {
                return std::nullopt;
            }
            bits = bits * 16 + static_cast<quint64>(digit);
            // Checked after each digit, so bits never passes 32 bits: "0x100000000" fails on its
            // ninth digit, while leading zeros do not count against the limit.
            if (bits > 0xFFFFFFFFu) {
                return std::nullopt;
            }
        }
        // The 32-bit pattern is reinterpreted as signed, so 0x80000000 gives INT_MIN.
        return static_cast<int>(static_cast<quint32>(bits));
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    // A bare sign such as "-", and an empty string, end here as no number.
    if (i == t.size()) {
        return std::nullopt;
    }
    // Accumulate as a negative number so that INT_MIN fits.
    constexpr int kMin = std::numeric_limits<int>::min();
    int value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Overflow test before the step: with value -214748364, digit 8 gives bound (INT_MIN+8)/10
        // = -214748364 and passes on to INT_MIN, while digit 9 gives -214748363 (division
        // truncates toward zero) and fails.
        if (value < (kMin + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // "2147483648" reaches INT_MIN here but has no positive counterpart, so it fails.
        if (value == kMin) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

std::optional<TIniFile::Section> TIniFile::FindSection(const QString& section) const {
    // Both names are trimmed before the case-insensitive compare; only the first matching header
    // is used, and end stops at the next header of any name.
    const QString wanted = section.trimmed();
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const std::optional<QString> name = SectionName(lines_[i]);
        if (!name || name->compare(wanted, Qt::CaseInsensitive) != 0) {
            continue;
        }
        qsizetype end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end])) {
            ++end;
        }
        return Section{i, end};
    }
    return std::nullopt;
}

qsizetype TIniFile::FindKey(const Section& range, const QString& key) const {
    const QString wanted = key.trimmed();
    QString name;
    // Starts after the header; lines before the first section are never reached by any lookup.
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (SplitKeyLine(lines_[i], &name, nullptr) &&
            name.compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(section).has_value();
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    const std::optional<Section> range = FindSection(section);
    return range && FindKey(*range, key) >= 0;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const std::optional<Section> range = FindSection(section);
    const qsizetype line = range ? FindKey(*range, key) : -1;
    if (line < 0) {
        return def;
    }
    QString name;
    QString value;
    SplitKeyLine(lines_[line], &name, &value);
    return Unquoted(value);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    // A missing key gives an empty string, which ParseInteger rejects, so both absence and a
    // damaged value yield def.
    return ParseInteger(ReadString(section, key, QString())).value_or(def);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    // def travels as 1 or 0, so it comes back unchanged when no integer is found; any non-zero
    // value such as "-1" reads as true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString cleanKey = OneLine(key).trimmed();
    const QString cleanValue = OneLine(value);
    const std::optional<Section> range = FindSection(section);
    if (!range) {
        // A missing section goes to the end of the file together with its first key, with no blank
        // line before it.
        lines_.append(u'[' + OneLine(section).trimmed() + u']');
        lines_.append(cleanKey + u'=' + cleanValue);
        dirty_ = true;
        return;
    }
    const qsizetype line = FindKey(*range, key);
    // FindKey trims key itself, so a key passed with surrounding spaces still finds its line.
    if (line >= 0) {
        // The key keeps the spelling it has in the file.
        QString name;
        SplitKeyLine(lines_[line], &name, nullptr);
        const QString updated = name + u'=' + cleanValue;
        // dirty_ is set only on a real change, so writing the same value leaves UpdateFile nothing
        // to do; a line spaced as "Key = 5" differs from "Key=5" and is rewritten.
        if (lines_[line] != updated) {
            lines_[line] = updated;
            dirty_ = true;
        }
        return;
    }
    // After the section's last non-blank line, so that a blank line separating it from the next
    // section stays where it is.
    qsizetype insertAt = range->end;
    // Example: header at 3, "a=1" at 4, a blank line at 5 and end 6: insertAt steps back to 5,
    // placing the key after "a=1" and before the blank.
    while (insertAt > range->header + 1 && lines_[insertAt - 1].trimmed().isEmpty()) {
        --insertAt;
    }
    lines_.insert(insertAt, cleanKey + u'=' + cleanValue);
    dirty_ = true;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::UpdateFile() {
    if (!dirty_) {
        return true;
    }
    // On failure dirty_ stays set, so a later call tries again.
    if (!WriteTextLines(path_, lines_)) {
        return false;
    }
    dirty_ = false;
    return true;
}
