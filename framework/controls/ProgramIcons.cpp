/*
 * Keeps one map from id to picture, which loading fills on demand and registration overwrites,
 * even when the id was already loaded from disk.
 */
#include "framework/controls/ProgramIcons.h"

#include "platform/Paths.h"
#include "platform/SkinLibrary.h"

#include <map>
#include <string>

namespace {

std::map<int, QImage>& Icons() {
    static std::map<int, QImage> icons;
    return icons;
}

} // namespace

QImage LoadProgramIcon(int id) {
    auto it = Icons().find(id);
    if (it != Icons().end()) return it->second;
    QImage icon = SkinReadImage(GetProgramFolder() + "icons/" + std::to_string(id) + ".png");
    if (!icon.isNull()) icon = icon.convertToFormat(QImage::Format_ARGB32);
    Icons()[id] = icon; // a missing file is not looked for again
    return icon;
}

void RegisterProgramIcon(int id, const QImage& icon) {
    // A null picture is stored too; LoadProgramIcon then returns null without trying the disk.
    Icons()[id] = icon.isNull() ? icon : icon.convertToFormat(QImage::Format_ARGB32);
}

void ClearProgramIconsForTest() {
    Icons().clear();
}
