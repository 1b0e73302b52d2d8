#pragma once
// The QR code of the server's promotion text: the symbol in 8 x 8 pixel
// modules, black on white, no quiet zone. UI thread only.

#include <QImage>

#include <cstdint>
#include <string>

// The text of a QR record: the bytes from offset 32 up to the first NUL or the
// record's end, as they stand (the symbol encodes the server's bytes); empty
// for a record of 32 bytes or fewer.
std::string QrTextFromRecord(const uint8_t* record, int32_t length);
// The symbol of text (automatic version, level L, 8-bit mode, case-sensitive)
// as an (8 w) x (8 w) RGB32 picture; null when it cannot be encoded.
QImage MakeQrImage(const std::string& text);
