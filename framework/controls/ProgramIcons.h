#pragma once
// The program's icon resources by id: an image registered by the program (or a
// test) first, else "icons/<id>.png" in the program folder (made by
// res/make_icons.py). Null when there is neither. UI thread only.

#include <QImage>

constexpr int kDefaultFaceIcon = 151; // the face shown for a missing portrait

QImage LoadProgramIcon(int id);
void RegisterProgramIcon(int id, const QImage& icon);
void ClearProgramIconsForTest();
