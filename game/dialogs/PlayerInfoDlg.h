#pragma once
// The player-details window ("详细信息"): one player's face, name, nick name,
// wealth title, silver, level, points, experience, disconnect rate, network
// speed, wins, losses, draws, win rate, the friend and unwelcome marks and
// the player he watches, all read-only, with the links "刷新" (asks the lobby
// for the record again) and "关闭". Modeless, a window of the main frame,
// made on first use and kept; hidden, never closed, by its links and Escape.
// The record is the lobby's: its texts are read within their fields. UI
// thread only.

#include "framework/GameRecords.h"
#include "framework/TableRoster.h"
#include "platform/MsgWindow.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>
#include <string>

// What the window asks of the program: a portrait's 32 x 32 face (null when
// the program has none; the program's face stands in), the lobby asked for a
// user's record again, and the full name of the player in a chair. Any may be
// empty: no face, no asking, no name.
struct PlayerInfoActions {
    std::function<const QImage*(int portraitId)> face;
    std::function<void(int userId)> refresh;
    std::function<std::string(int chair)> chairFullName;
};

class CPlayerInfoDlg : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr int ID_CLOSE = 1034;
    static constexpr int ID_REFRESH = 1035;
    static constexpr int ID_NAME = 1040;
    static constexpr int ID_NICK = 1042;
    static constexpr int ID_WEALTH = 1043;
    static constexpr int ID_SILVER = 1044;
    static constexpr int ID_EXPERIENCE = 1045;
    static constexpr int ID_NET_SPEED = 1046;
    static constexpr int ID_LEVEL = 1047;
    static constexpr int ID_DISCONNECTS = 1048;
    static constexpr int ID_POINTS = 1049;
    static constexpr int ID_WINS = 1050;
    static constexpr int ID_LOSSES = 1051;
    static constexpr int ID_DRAWS = 1052;
    static constexpr int ID_WIN_RATE = 1053;
    static constexpr int ID_FRIEND = 1054;
    static constexpr int ID_UNWELCOME = 1055;
    static constexpr int ID_WATCHING = 1056;
    static constexpr int kClickSound = 29010;
    static constexpr int kWidth = 276;
    static constexpr int kHeight = 262;

    explicit CPlayerInfoDlg(QWidget* owner, PlayerInfoActions actions = {});

    // Copies the record, sets the face and fills the fields.
    void ShowPlayer(const USER_INFO& record);
    // The same from the player as read (watchedName: as it is to be shown).
    void ShowPlayer(const TablePlayer& player);
    const TablePlayer& Player() const { return m_player; }
    // A field's text as shown (UTF-8).
    std::string FieldText(int id) const;
    // The face as drawn at (10, 4), 32 x 32.
    const QImage& Face() const { return m_face; }

    void OnRefresh(); // 1035
    void OnClose();   // 1034

    // "%.2f%%" of 100 x wins / (wins + losses + draws), "100%" without games;
    // the sum in 64 bits.
    static std::string WinRate(int32_t wins, int32_t losses, int32_t draws);
    // "%.2f%%" of 100 x disconnects / (wins + losses + draws), "0.00%" without games.
    static std::string DisconnectRate(int32_t disconnects, int32_t wins, int32_t losses, int32_t draws);

  protected:
    void OnPaint(QImage& surface, const QRect& area) override;
    void reject() override; // Escape hides

  private:
    void SetFace(int portraitId);
    void SetField(int id, const std::string& text);

    PlayerInfoActions m_actions;
    TablePlayer m_player;
    QImage m_face;
};

// What the main frame does with a player's record (WM_SHOW_PLAYER_INFO): a
// looker-on's watched player named after his chair, the window made on first
// use into kept (a window of frame), placed with its right edge 5 px left of
// playerList's left and its top level with tableView's top, filled, shown.
// The window made takes actions. Returns the window.
CPlayerInfoDlg* ShowPlayerInfo(QPointer<CPlayerInfoDlg>& kept, QWidget* frame, const USER_INFO& record,
                               const QWidget* playerList, const QWidget* tableView,
                               const PlayerInfoActions& actions);
