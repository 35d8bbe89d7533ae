/*
 * Breaks a caption into at most maxLines lines with QTextLayout word wrapping, cutting the caption
 * short with a trailing ellipsis at the last allowed line or at a line whose text is wider than
 * the width.
 */
#include "catalogue/CaptionWrap.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

QStringList WrapCaption(const QString& text, const QFont& font, int width, int maxLines) {
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // With maxLines of 0 or less the loop never runs and the list is empty.
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const bool last = lines.size() == maxLines - 1;
        // A word wider than the line would be cut at the edge: the caption ends there instead.
        const bool overflows = line.naturalTextWidth() > width;
        if (last || overflows) {
            // Everything from this line's start is elided, so dropped words show as "…" instead of
            // vanishing.
            lines << metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight,
                                        width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}
