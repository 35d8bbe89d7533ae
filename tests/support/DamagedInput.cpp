/*
 * Builds the bad-input table once and hands out the same vector on every call; each entry turns
 * the sample's sound text into one damaged form, except the 200 MB entry, which holds only its
 * size and no generator.
 */
#include "support/DamagedInput.h"

#include <QStringEncoder>
#include <random>

namespace {

QByteArray Binary() {
    // A fixed seed gives the same 8192 bytes on every run, so a failing case repeats.
    std::mt19937 random(12345);
    QByteArray bytes(8192, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

QByteArray Utf16WithoutMark(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);  // no mark unless asked for
    return encoder.encode(text);
}

}  // namespace

const std::vector<TDamage>& InputDamages() {
    static const std::vector<TDamage> damages = {
        {"empty", [](const TInputSample&) { return QByteArray(); }},
        {"binary", [](const TInputSample&) { return Binary(); }},
        {"200 MB", nullptr, kHugeInputBytes},
        {"one 10 MB line", [](const TInputSample&) { return QByteArray(10 << 20, 'x'); }},
        {"invalid UTF-8",
         [](const TInputSample& input) {
             return input.good.toUtf8() + "\xC3\x28\xE2\x82\xFF\xFE\xF0\x9F\x98\r\n";
         }},
        {"UTF-16 without a mark",
         [](const TInputSample& input) { return Utf16WithoutMark(input.good); }},
        {"NUL bytes",
         [](const TInputSample& input) {
             QByteArray bytes = input.good.toUtf8();
             bytes.insert(3, QByteArray(5, '\0'));
             // The length is given because the literal begins with a NUL; without it the appended
             // array would be empty.
             return bytes + QByteArray("\0\r\n\0", 4);
         }},
        {"CR only",
         [](const TInputSample& input) { return input.good.toUtf8().replace("\r\n", "\r"); }},
        {"fields out of range", [](const TInputSample& input) { return input.outOfRange; }},
    };
    return damages;
}
