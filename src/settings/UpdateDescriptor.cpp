/*
 * Reads the descriptor from the top and returns at the first rule it breaks. Build is set before
 * the file name is checked, so a newer build with a bad file name comes back Foreign but with
 * Build filled in.
 */
#include "settings/UpdateDescriptor.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxFileNameLength = 128;

bool IsDecimalInteger(const QString& text) {
    // A lone sign leaves no digits to check, so it is rejected rather than passed as empty.
    qsizetype start = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (start == text.size()) {
        return false;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsPlainUpdateFileName(const QString& name) {
    if (name.isEmpty() || name.size() > kMaxFileNameLength || name.startsWith(u'.')) {
        return false;
    }
    for (const QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

TUpdateDescriptor ReadUpdateDescriptor(const QStringList& lines, int ownBuild) {
    TUpdateDescriptor descriptor;
    if (lines.size() < 5 || lines.at(0) != u"Volnar Update"_s) {
        return descriptor;
    }
    const QString buildText = lines.at(1).trimmed();
    bool ok = false;
    const int build = buildText.toInt(&ok, 10);
    // Both checks must pass: toInt catches overflow, and IsDecimalInteger accepts only an optional
    // sign followed by ASCII digits.
    if (!ok || !IsDecimalInteger(buildText)) {
        return descriptor;
    }
    descriptor.Build = build;
    // An equal build counts as up to date. With ownBuild 91, a build of 91 gives UpToDate, while
    // 92 goes on to the file name check.
    if (build <= ownBuild) {
        descriptor.Kind = TUpdateDescriptor::TKind::UpToDate;
        return descriptor;
    }
    const QString fileName = lines.at(4).trimmed();
    if (!IsPlainUpdateFileName(fileName)) {
        return descriptor;
    }
    descriptor.Kind = TUpdateDescriptor::TKind::Newer;
    descriptor.Version = lines.at(2);
    descriptor.Signature = lines.at(3).trimmed();
    descriptor.FileName = fileName;
    return descriptor;
}
