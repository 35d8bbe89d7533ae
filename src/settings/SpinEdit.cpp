#include "settings/SpinEdit.h"

#include <algorithm>

TsSpinEdit::TsSpinEdit(QWidget* parent, int minimum, int maximum, int value) : QSpinBox(parent) {
    setRange(minimum, maximum);
    setValue(value);
    // Any text may be typed; what it stands for is decided by ValueOfText.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int TsSpinEdit::ValueOfText(const QString& text, int minimum, int maximum) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::clamp(0, minimum, maximum);
    }
    bool ok = false;
    const qlonglong typed = trimmed.toLongLong(&ok, 10);
    if (!ok) {
        // Digits too many for any integer still name a number beyond the range's end.
        const bool allDigits = std::all_of(trimmed.begin() + (trimmed.startsWith(u'-') ? 1 : 0),
                                           trimmed.end(), [](QChar c) { return c.isDigit(); }) &&
                               trimmed != u"-";
        if (!allDigits) {
            return minimum;
        }
        return trimmed.startsWith(u'-') ? minimum : maximum;
    }
    return static_cast<int>(std::clamp<qlonglong>(typed, minimum, maximum));
}

QValidator::State TsSpinEdit::validate(QString& /*input*/, int& /*pos*/) const {
    return QValidator::Acceptable;
}

int TsSpinEdit::valueFromText(const QString& text) const {
    return ValueOfText(text, minimum(), maximum());
}
