#pragma once
#include <QImage>
#include <string>
QImage ReadPngFrame(const std::string& path);
