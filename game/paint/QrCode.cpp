#include "game/paint/QrCode.h"
std::string QrTextFromRecord(const uint8_t*, int32_t) { return {}; }
QImage MakeQrImage(const std::string&) { return {}; }
