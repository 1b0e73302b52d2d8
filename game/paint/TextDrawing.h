#pragma once
// Text as the table's panes draw it: the GUI font at a pixel height, and text
// placed by its top-left corner (where a device context puts it), not its
// baseline. UI thread only.

#include <QFont>
#include <QPainter>
#include <QString>

QFont GuiFont(int pixels, int weight);
void TextAt(QPainter& p, int x, int y, const QString& text);
