/*
 * Builds the GUI font and lowers text by its ascent, because Qt places text by the baseline.
 */
#include "game/paint/TextDrawing.h"

#include <QFontMetrics>

QFont GuiFont(int pixels, int weight) {
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

void TextAt(QPainter& p, int x, int y, const QString& text) {
    p.drawText(x, y + QFontMetrics(p.font()).ascent(), text);
}
