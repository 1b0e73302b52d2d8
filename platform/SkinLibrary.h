#pragma once
// Our skin layer: the calls the program makes on its skin library. A skin is a
// folder with a skin.ini; the layer keeps the loaded one, hands out its bitmaps
// by name ([BitmapResource] name = file inside the folder), makes window
// regions from key colours and keeps the backgrounds windows hand it. A missing
// or broken skin never fails a caller: it just gives no bitmaps. UI thread only.

#include "platform/Message.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <cstdint>
#include <string>

class QWidget;

// Loads the skin of a skin.ini and makes it current; 1 when loaded, 0 when the
// file is missing or unreadable (the previous skin is then removed).
int SkinLoad(const std::string& iniPath, int flags);
// Removes the current skin and frees its bitmaps.
void SkinRemove();
// Switches the running program to another skin; the result of SkinLoad.
int SkinChange(const std::string& iniPath, int flags);
// The skin.ini of the current skin, empty when none.
std::string SkinCurrentPath();

// The main frame: the one window that gets the skin button. Clicking it sends
// WM_SKIN_MENU (0x724) to the frame with lParam pointing to four ints (the
// button's left, top, right, bottom; the fourth is where the menu opens).
void SkinInitFrame(HWND frame, int flags);
// What a click on the frame's skin button does; false without a frame.
bool SkinClickSkinButton(const QRect& button);
// The skin button itself, where a window manager's caption has no room for
// it: a small button at the top right corner of the frame's client area,
// kept there as the frame is resized. Clicking it is SkinClickSkinButton.
QWidget* SkinCreateFrameButton(QWidget* frame);

// A control that paints itself is left alone (on = 0) or skinned again.
void SkinSetWindowSkinning(QWidget* window, int on);
bool SkinIsWindowSkinned(const QWidget* window);
// Called just before a window is hidden.
void SkinHideWindow(QWidget* window);

// A bitmap of the current skin by name (names match without regard to ASCII
// case), owned by the layer and valid until the skin is removed or changed;
// null when the skin has no such bitmap or its file cannot be read.
const QImage* skinppGetBitmapRes(const std::string& name);
QSize skinppGetBitmapSize(const QImage* bitmap);
// The pixels of the bitmap that are not the key colour (0x00BBGGRR).
QRegion skinppCreateRgnFromFile(const QImage* bitmap, uint32_t keyColor);

// The picture a window paints into, kept as its background. Held by address,
// as a device context is: no copy of it is made (a copy would cost a compare
// and a whole-picture copy at the window's next paint), so the picture must
// live as long as the window does.
void skinppSetBackgroundDC(QWidget* window, const QImage& picture);
QImage SkinGetBackground(const QWidget* window);
// Whether the layer paints a dialog's background (flag 1) or the dialog does.
void skinppSetDialogEraseBkgnd(QWidget* window, int flag);
bool SkinGetDialogEraseBkgnd(const QWidget* window);

// Reads an image file with bounds: files over 16 MiB or images over 4096 x 4096
// pixels are refused (null image). PNG, BMP and ICO.
QImage SkinReadImage(const std::string& path);
