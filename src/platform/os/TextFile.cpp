#include "platform/os/TextFile.h"

#include "platform/os/AtomicFile.h"

#include <QFile>
#include <algorithm>
#include <array>

namespace {

// Upper half of Windows-1251; the lower half is ASCII.
constexpr std::array<char16_t, 128> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

QString DecodeUtf16(const unsigned char* data, qsizetype size, bool bigEndian) {
    QString text(size / 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i + 1 < size; i += 2) {
        const unsigned hi = bigEndian ? data[i] : data[i + 1];
        const unsigned lo = bigEndian ? data[i + 1] : data[i];
        *out++ = static_cast<char16_t>((hi << 8) | lo);
    }
    if (size % 2 != 0) {
        text += QChar(QChar::ReplacementCharacter);
    }
    return text;
}

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

}  // namespace

bool IsValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int trailing = 0;
        // The second byte's range is what rules out overlong forms, surrogates and code points
        // above U+10FFFF.
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (InRange(c, 0xC2, 0xDF)) {
            trailing = 1;
        } else if (c == 0xE0) {
            trailing = 2;
            secondLow = 0xA0;
        } else if (c == 0xED) {
            trailing = 2;
            secondHigh = 0x9F;
        } else if (InRange(c, 0xE1, 0xEF)) {
            trailing = 2;
        } else if (c == 0xF0) {
            trailing = 3;
            secondLow = 0x90;
        } else if (InRange(c, 0xF1, 0xF3)) {
            trailing = 3;
        } else if (c == 0xF4) {
            trailing = 3;
            secondHigh = 0x8F;
        } else {
            return false;
        }
        if (end - p <= trailing || !InRange(p[1], secondLow, secondHigh)) {
            return false;
        }
        for (int i = 2; i <= trailing; ++i) {
            if (!InRange(p[i], 0x80, 0xBF)) {
                return false;
            }
        }
        p += trailing + 1;
    }
    return true;
}

QString DecodeWindows1251(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        *out++ = c < 0x80 ? char16_t{c} : kWindows1251High[c - 0x80];
    }
    return text;
}

namespace {

QString DecodeAfterMark(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        return QString::fromUtf8(bytes.constData() + 3, size - 3);
    }
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        return DecodeUtf16(data + 2, size - 2, false);
    }
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        return DecodeUtf16(data + 2, size - 2, true);
    }
    if (IsValidUtf8(bytes)) {
        return QString::fromUtf8(bytes);
    }
    return DecodeWindows1251(bytes);
}

}  // namespace

QString DecodeText(const QByteArray& bytes) {
    QString text = DecodeAfterMark(bytes);
    // A byte-order mark written twice (or one in another encoding's bytes) reads as U+FEFF at the
    // start; left there it would hide the first line's meaning ("[Main]") until a save writes the
    // text out again in UTF-8 with its own mark, and the next read saw a different file.
    qsizetype marks = 0;
    while (marks < text.size() && text[marks] == QChar(0xFEFF)) {
        ++marks;
    }
    text.remove(0, marks);
    return text;
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            continue;
        }
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < size) {
        lines.append(text.mid(start));
    }
    return lines;
}

std::optional<QStringList> ReadTextLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxTextFileSize) {
        return std::nullopt;
    }
    // In pieces, up to one byte past the limit: QIODevice::read(n) sets aside n bytes before it
    // reads, which for the limit itself would be 64 MiB for every small file.
    constexpr qint64 Piece = 64 * 1024;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::min(file.size(), MaxTextFileSize) + 1));
    while (bytes.size() <= MaxTextFileSize) {
        const QByteArray piece = file.read(std::min(Piece, MaxTextFileSize + 1 - bytes.size()));
        if (piece.isEmpty()) {
            break;
        }
        bytes += piece;
    }
    if (bytes.size() > MaxTextFileSize) {
        return std::nullopt;  // grew while read, or a file of no announced size
    }
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return SplitLines(DecodeText(bytes));
}

bool WriteFileAtomic(const QString& path, const QByteArray& bytes) {
    AtomicFile file(path);
    return file.Write(bytes.constData(), bytes.size()) && file.Commit();
}

bool WriteTextLines(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return WriteFileAtomic(path, bytes);
}
