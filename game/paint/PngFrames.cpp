#include "game/paint/PngFrames.h"
QImage ReadPngFrame(const std::string& path) { return QImage(QString::fromStdString(path)); }
