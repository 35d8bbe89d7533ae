// The damaged forms an input file or a downloaded reply takes (a disk, an editor, another
// program or a hostile server leaves them), for the bad-input tables: each form is made from the
// sound content of the input under test.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// An input in its sound form, and readable lines whose values no writer produces.
struct TInputSample {
    QString good;  // CR LF lines
    QByteArray outOfRange;
};

struct TDamage {
    const char* name;
    // The damaged bytes; null for the huge form.
    std::function<QByteArray(const TInputSample&)> bytes;
    // For the huge form: its size, to be made as a sparse file or a stream of zero bytes.
    qint64 huge = 0;
};

constexpr qint64 kHugeInputBytes = qint64{200} << 20;

// empty, binary, 200 MB, one 10 MB line, invalid UTF-8, UTF-16 without a mark, NUL bytes,
// CR only, fields out of range.
const std::vector<TDamage>& InputDamages();
