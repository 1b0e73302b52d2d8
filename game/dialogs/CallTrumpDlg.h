#pragma once
// The banker's modal trump dialog: four suit buttons, each previewing its
// suit as trump on the table, the chosen suit's mark, the number of trumps
// the previewed suit gives, a confirm button and a count-down that calls
// diamonds when it runs out. Lives for one run of its own loop. UI thread only.

#include "platform/MsgWindow.h"

#include <QDialog>
#include <QFont>

#include <cstdint>
#include <functional>

class CSkinButton;
class QLabel;

class CCallTrumpDlg : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_CALL_TRUMP = 10;
    static constexpr int ID_COUNTDOWN = 1043;
    static constexpr int ID_DIAMONDS = 1051;
    static constexpr int ID_CLUBS = 1052;
    static constexpr int ID_HEARTS = 1053;
    static constexpr int ID_SPADES = 1054;
    static constexpr int ID_MARK = 1055;
    static constexpr int ID_CONFIRM = 1069;
    static constexpr int ID_TRUMP_COUNT = 1070;
    static constexpr int kSuitIcon = 276; // + suit: 276 diamonds .. 279 spades

    // Called once inside the dialog's own loop, just after it opened (tests,
    // the gallery and the end-to-end driver answer it there).
    using AnswerHook = std::function<void(CCallTrumpDlg&)>;
    static void SetAnswerHook(AnswerHook hook);

    struct Actions {
        // Shows a suit as trump on the table.
        std::function<void(int suit)> preview;
        // The trumps my hand holds as the table stands.
        std::function<int()> countTrumps;
        std::function<void(int id, uint32_t flags)> playSound;
    };

    // countdown: the seconds the banker has.
    CCallTrumpDlg(QWidget* owner, int countdown, Actions actions);
    ~CCallTrumpDlg() override;

    // The nested loop; 1 when confirmed.
    int Run();
    void OnSuit0();
    void OnSuit1();
    void OnSuit2();
    void OnSuit3();
    void OnOK();
    int ChosenSuit() const { return m_suit; }
    int Countdown() const { return m_countdown; }
    // The icon the chosen-suit mark shows.
    int MarkIcon() const { return m_markIcon; }
    void OnTimer(uint32_t id) override;

  protected:
    void reject() override {} // Escape and the close box do nothing

  private:
    void OnInitDialog();
    void OnSuit(int suit);
    void ShowTrumpCount();

    Actions m_actions;
    int m_suit = 3;
    int m_countdown = 30;
    int m_markIcon = 0;
    QFont m_font;
    CSkinButton* m_mark = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_trumps = nullptr;
};
