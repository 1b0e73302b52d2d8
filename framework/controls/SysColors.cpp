#include "framework/controls/SysColors.h"

SysColors& GetSysColors() {
    static SysColors colors;
    return colors;
}
