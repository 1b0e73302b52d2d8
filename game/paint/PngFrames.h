#pragma once
// PNG frames (the waiting animation's) read through libpng, with bounds: a file
// over 16 MiB or an image over 4096 x 4096 pixels is refused. Any fault gives a
// null image and a log line.

#include <QImage>

#include <string>

// Format_ARGB32 (not premultiplied), or null.
QImage ReadPngFrame(const std::string& path);
