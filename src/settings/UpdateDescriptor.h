// The update descriptor the update server offers: what it announces, and the rules that make a
// descriptor foreign (not ours, or not safe to act on).
#pragma once

#include <QString>
#include <QStringList>

struct TUpdateDescriptor {
    enum class TKind {
        Foreign,   // not an update descriptor, or one that cannot be acted on
        UpToDate,  // announces this build or an older one
        Newer,     // announces a newer build: the fields below are filled
    };
    TKind Kind = TKind::Foreign;
    int Build = 0;
    QString Version;    // line 3, shown in the offer
    QString Signature;  // line 4: base64 Ed25519 signature of the update file
    QString FileName;   // line 5: a plain file name on the server
};

// Reads the descriptor's lines (line 1 first). Foreign: a first line other than exactly
// "Volnar Update", fewer than five lines, a build that is not a decimal integer, or, for a newer
// build, a file name that is not plain.
TUpdateDescriptor ReadUpdateDescriptor(const QStringList& lines, int ownBuild);

// A plain file name: 1..128 characters from letters, digits, '.', '-' and '_' (ASCII), not
// starting with '.'. No path, query, fragment or escape can hide in it.
bool IsPlainUpdateFileName(const QString& name);
