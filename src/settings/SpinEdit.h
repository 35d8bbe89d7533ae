// A number field with arrows whose typed text is read leniently: the whole number typed, an empty
// field as 0, any other text as the minimum, the result always within the field's range. When the
// field loses the focus it shows the value it stands for.
#pragma once

#include <QSpinBox>

class TsSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    TsSpinEdit(QWidget* parent, int minimum, int maximum, int value);

    // The value the typed text stands for, within the range.
    static int ValueOfText(const QString& text, int minimum, int maximum);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
};
