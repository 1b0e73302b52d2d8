#pragma once
// Free helpers of the client shell: text trimming and splitting, the machine
// id, the platform's program path, sounds, wealth titles, "r g b" colours,
// text measuring, DPI scaling and web addresses. The blits live in the
// platform's painting. UI thread only.

#include "platform/Painting.h" // COLORREF and the blits, which the shell's callers use

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <string>

// Removes blanks (0x20 only) at both ends in place and returns the text.
char* TrimSpaces(char* text);
std::string& TrimSpaces(std::string& text);

// Cuts text in place at '|' into at most maxParts parts (below 1 counts as 1).
// rest gets the text behind the last cut when parts ran out, else null. A null
// text returns 0 and leaves rest alone.
int SplitBar(char* text, char** parts, int maxParts, char** rest);

// The machine id (at most 31 lower-case hex digits), computed once per process:
// the Ethernet addresses, else [SYSTEM] UniqueID of the platform ini, else a new
// random id that is stored there. buffer holds 32 bytes.
void GetMachineId(char* buffer);
std::string GetMachineId();
// Tests only: forget the id of this process.
void ResetMachineIdForTest();

// The platform ini (rwbn.ini in the platform folder).
std::string GetPlatformIniPath();
// [SYSTEM] ExePath of the platform ini (at most 259 characters), and its folder
// ending in '/'; empty when missing.
std::string GetPlatformExePath();
std::string GetPlatformFolder();

void DrawHLine(QPainter& dc, COLORREF color, int x1, int x2, int y);

// Sound resources, played by the platform's sound player. Every play of the
// program comes through here, and none while the application is silent
// (CGameApp::IsSilent). PlaySoundRes: asynchronous, and never cutting a sound
// that still plays; PlaySoundResEx: the caller's flags (Snd::...).
void PlaySoundRes(int resourceId);
bool PlaySoundResEx(int resourceId, uint32_t flags); // false when nothing plays

// The wealth title for an amount of silver (UTF-8).
std::string GetWealthTitle(int32_t silver);

// "r g b" to a COLORREF (one number fills all three, two repeat the second;
// each channel its low 8 bits); def for an empty text.
COLORREF ParseColor(const std::string& text, COLORREF def);

QSize GetTextSize(const QFont& font, const std::string& text);
std::string IntToString(int value);

// value × the screen's DPI / 96, truncated toward zero.
int ScaleX(int value);
int ScaleY(int value);
void SetScaleForTest(double x, double y);

// Prepends "http://" unless the text begins with it (any case).
void MakeHttpUrl(std::string& url);
// url, then '&' (url holds '?') or '?', then query; url alone for an empty query.
std::string AppendUrlQuery(const std::string& url, const std::string& query);

// A GBK text in a pushed body as UTF-8: from offset up to its NUL, the body's end or maxBytes, whichever comes
// first, never cutting a character in two. Empty when offset lies outside the body.
std::string BodyText(const uint8_t* body, int32_t length, int32_t offset, size_t maxBytes = SIZE_MAX);
