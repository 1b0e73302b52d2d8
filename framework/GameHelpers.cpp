/*
 * Gives the client shell small helpers for text, settings, sound, drawing and scaling, most of
 * them free of state. Two results are cached for the whole process: the machine id, computed under
 * a lock on first use, and the screen scale, loaded when first needed. The platform ini's path
 * feeds both the machine id and the lookup of the platform's program folder.
 */
#include "framework/GameHelpers.h"

#include "framework/GameApp.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SoundPlayer.h"
#include "support/QelLog.h"
#include "support/QelUtil.h"
#include "support/TextCodec.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

std::mutex g_idLock;
std::string g_machineId;
// 0 marks a scale that is not loaded yet, so setting an axis to 0 makes its next use read the
// screen again.
double g_scaleX = 0, g_scaleY = 0;

// Fills only an axis that is still 0, leaving one set by SetScaleForTest alone. Without a running
// application or a screen the DPI stays 96, which gives a scale of 1.
void LoadScale() {
    double dx = 96, dy = 96;
    if (QGuiApplication::instance()) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            dx = s->logicalDotsPerInchX();
            dy = s->logicalDotsPerInchY();
        }
    }
    if (g_scaleX == 0) g_scaleX = dx / 96.0;
    if (g_scaleY == 0) g_scaleY = dy / 96.0;
}

} // namespace

// Finds both ends first, then moves the text with memmove, as the ranges may overlap. "  ab " has
// length 5: b becomes 2, len 4, and two characters move to the front. A text of blanks ends up
// empty, and null comes back as null.
char* TrimSpaces(char* text) {
    if (!text) return text;
    size_t len = strlen(text);
    size_t b = 0;
    while (b < len && text[b] == ' ')
        ++b;
    while (len > b && text[len - 1] == ' ')
        --len;
    memmove(text, text + b, len - b);
    text[len - b] = 0;
    return text;
}

std::string& TrimSpaces(std::string& text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) {
        text.clear();
        return text;
    }
    // The tail goes first, so that b still points at the first character to keep.
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, b);
    return text;
}

// The parts point into text, which must outlive them, and empty parts are kept. "a|b|c" with
// maxParts 2 gives "a" and "b", and rest points at "c".
int SplitBar(char* text, char** parts, int maxParts, char** rest) {
    if (!text) return 0;
    if (maxParts < 1) maxParts = 1;
    int count = 0;
    char* p = text;
    for (;;) {
        parts[count++] = p;
        while (*p && *p != '|')
            ++p;
        if (!*p) {
            if (rest) *rest = nullptr;
            return count;
        }
        *p++ = 0;
        if (count >= maxParts) {
            if (rest) *rest = p;
            return count;
        }
    }
}

std::string GetPlatformIniPath() {
    // A refused platform folder is empty: then there is no platform ini, never a bare name.
    const std::string folder = GetPlatformSystemFolder();
    return folder.empty() ? std::string() : folder + "rwbn.ini";
}

// The lock is held throughout, so two callers cannot each make a random id. The address buffer
// starts zeroed and is turned to hex whole, which makes the unused tail the same on each run; 31
// digits cover its first 15 and a half bytes.
std::string GetMachineId() {
    std::lock_guard<std::mutex> guard(g_idLock);
    if (!g_machineId.empty()) return g_machineId;
    unsigned char macs[128] = {};
    const int count = GetMacAddresses(macs, sizeof macs);
    std::string id;
    if (count > 0) {
        BytesToHex(macs, sizeof macs, id);
        id.resize(31);
    } else {
        id = GetPrivateProfileString("SYSTEM", "UniqueID", "", GetPlatformIniPath(), 31);
        TrimSpaces(id);
        if (id.empty()) {
            MakeRandomId(id);
            if (!WritePrivateProfileString("SYSTEM", "UniqueID", id.c_str(), GetPlatformIniPath()))
                LogPrintf("machine id: the platform ini cannot be written; the id holds for this run only");
        }
    }
    if (id.size() > 31) id.resize(31);
    g_machineId = id;
    return id;
}

void GetMachineId(char* buffer) {
    const std::string id = GetMachineId();
    // Zeroing all 32 bytes ends the text, since at most 31 are copied.
    memset(buffer, 0, 32);
    memcpy(buffer, id.data(), std::min<size_t>(id.size(), 31));
}

void ResetMachineIdForTest() {
    std::lock_guard<std::mutex> guard(g_idLock);
    g_machineId.clear();
}

std::string GetPlatformExePath() {
    return GetPrivateProfileString("SYSTEM", "ExePath", "", GetPlatformIniPath(), 259);
}

std::string GetPlatformFolder() {
    const std::string exe = GetPlatformExePath();
    if (exe.empty()) return {};
    std::string folder;
    SplitPathParts(exe, QEL_PATH_DRIVE | QEL_PATH_FOLDER, folder);
    return folder;
}

void DrawHLine(QPainter& dc, COLORREF color, int x1, int x2, int y) {
    if (x1 == x2) return;
    dc.save();
    dc.setPen(ColorFromRef(color));
    const int last = x2 > x1 ? x2 - 1 : x2 + 1; // the end point is left out
    dc.drawLine(x1, y, last, y);
    dc.restore();
}

void PlaySoundRes(int resourceId) {
    PlaySoundResEx(resourceId, Snd::kAsync | Snd::kNoStop);
}
bool PlaySoundResEx(int resourceId, uint32_t flags) {
    // The one Silence check: the shell's own plays (boxes, popups, buttons) as well as the game's.
    if (CGameApp* app = CGameApp::Get(); app && app->IsSilent()) return false;
    return PlaySoundId(resourceId, flags | Snd::kNoDefault | Snd::kMemory);
}

// Title k starts at 100 * 2^k, and the search runs from the highest down. 250 reaches 200 but not
// 400, so it gets kTitles[1]; 0 to 99 gets the last return, and a debt has its own title.
std::string GetWealthTitle(int32_t silver) {
    static const char* const kTitles[19] = {"临时工", "合同工",   "正式工",     "副主管",  "主管",
                                            "副经理", "经理",     "副总经理",   "总经理",  "副总裁",
                                            "总裁",   "董事",     "副董事长",   "董事长",  "富豪",
                                            "大富豪", "超级富豪", "超级大富豪", "世界首富"};
    if (silver < 0) return "负债";
    for (int k = 18; k >= 0; --k)
        if (silver >= (int64_t{100} << k)) return kTitles[k];
    return "待业";
}

// When no blank is left, cut() keeps the text, so the last number is read again: "10 20" gives red
// 10, green 20 and blue 20.
COLORREF ParseColor(const std::string& text, COLORREF def) {
    if (text.empty()) return def;
    std::string t = text;
    auto cut = [&t] {
        const size_t sp = t.find(' ');
        if (sp != std::string::npos) {
            t = t.substr(sp + 1);
            TrimSpaces(t);
        }
    };
    const int r = atoi(t.c_str());
    cut();
    const int g = atoi(t.c_str());
    cut();
    const int b = atoi(t.c_str());
    return static_cast<COLORREF>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

QSize GetTextSize(const QFont& font, const std::string& text) {
    const QFontMetrics fm(font);
    return QSize(fm.horizontalAdvance(QString::fromStdString(text)), fm.height());
}

std::string IntToString(int value) {
    return std::to_string(value);
}

// At 120 DPI the scale is 1.25, and 10 becomes 12.
int ScaleX(int value) {
    if (g_scaleX == 0) LoadScale();
    return static_cast<int>(value * g_scaleX);
}

int ScaleY(int value) {
    if (g_scaleY == 0) LoadScale();
    return static_cast<int>(value * g_scaleY);
}

void SetScaleForTest(double x, double y) {
    g_scaleX = x;
    g_scaleY = y;
}

void MakeHttpUrl(std::string& url) {
    if (url.size() >= 7 && strncasecmp(url.c_str(), "http://", 7) == 0) return;
    url.insert(0, "http://");
}

std::string AppendUrlQuery(const std::string& url, const std::string& query) {
    if (query.empty()) return url;
    return url + (url.find('?') != std::string::npos ? "&" : "?") + query;
}

// The search for the NUL stays inside room, the smaller of the bytes left and maxBytes: length 10
// and offset 4 leave 6, even if maxBytes is 20. The cut is made on the GBK bytes, before the
// conversion, because maxBytes counts those.
std::string BodyText(const uint8_t* body, int32_t length, int32_t offset, size_t maxBytes) {
    if (!body || offset < 0 || offset >= length) return {};
    const char* p = reinterpret_cast<const char*>(body + offset);
    const size_t room = std::min(static_cast<size_t>(length - offset), maxBytes);
    return GbkToUtf8(GbkCut(std::string_view(p, strnlen(p, room)), room));
}
