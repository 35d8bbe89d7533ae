// GoogleTest printers for Qt value types, so that a failed comparison shows readable text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toUtf8().toStdString() << '"';
}

// Printable ASCII other than backslash and quote is written as is; any other byte as \x and two
// hex digits, so a quote prints as \x22 and byte 0xC3 as \xC3.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"';
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            *os << ch;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            *os << "\\x" << hex[c >> 4] << hex[c & 15];
        }
    }
    *os << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) {
            *os << ", ";
        }
        // Shows at most 20 items: a list of 25 prints its first 20, then "... 25 lines".
        if (i == 20) {
            *os << "... " << list.size() << " lines";
            break;
        }
        PrintTo(list[i], os);
    }
    *os << '}';
}
