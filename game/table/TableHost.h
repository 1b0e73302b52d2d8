#pragma once
// What the table asks of the window and the program around it: the owner of
// its dialogs, its message boxes, its sounds, the chat pane's lines, the player list's parts of a round (a look-at-cards
// ask, the round's scores), and the main window raised, closed, or closed for
// the program to start again. The application answers; without a host the
// table does none of these. UI thread only.

#include <cstdint>
#include <string>

class QWidget;

class ITableHost {
  public:
    virtual ~ITableHost() = default;
    // The main window, null while there is none.
    virtual QWidget* DialogOwner() const = 0;
    // The application's message box (its caption the main window's title); returns the button pressed.
    virtual int ShowMessageBox(const std::string& text, const std::string& caption1, const std::string& caption2,
                               int& countdown, int style, bool singleButton = false) = 0;
    virtual void PlaySound(int id, uint32_t flags) = 0;
    // A line of chat markup to the chat pane.
    virtual void AppendChat(const std::string& line) = 0;
    // The player list shows a look-at-cards ask from this user.
    virtual void ShowLookRequest(int askerUserId) = 0;
    // The player list takes the round's scores; false when there is no list,
    // else rows is what it shows.
    virtual bool RefreshPlayerScores(const uint8_t* body, int32_t length, std::string& rows) = 0;
    virtual void RaiseMainWindow() = 0;
    // WM_CLOSE posted to the main frame.
    virtual void CloseMainWindow() = 0;
    // The program starts again once it exits: the connection closed, the main window asked to close.
    virtual void RelaunchProgram() = 0;
};
