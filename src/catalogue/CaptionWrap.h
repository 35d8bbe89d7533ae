// The station list's captions under their pictures: broken into lines between words only.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Lays a caption out in at most maxLines lines of the given width, broken between words. The last
// line, and a line whose one word is wider than the width, ends the caption elided with "…".
QStringList WrapCaption(const QString& text, const QFont& font, int width, int maxLines);
