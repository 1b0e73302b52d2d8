#pragma once
// A plain stand-in for the banker's modal trump dialog: four suit buttons
// that preview a suit on the table, OK, and a count-down that calls diamonds
// when it runs out.

#include "platform/MsgWindow.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;

class CPlainTrumpDialog : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_CALL_TRUMP = 10;
    // Called once inside the dialog's own loop, just after it opened (tests
    // and the end-to-end driver answer it there).
    using AnswerHook = std::function<void(CPlainTrumpDialog&)>;
    static void SetAnswerHook(AnswerHook hook);

    // preview: shows a suit on the table and gives the trumps it makes;
    // playSound: the click of OK.
    CPlainTrumpDialog(QWidget* parent, int countdown, std::function<int(int suit)> preview,
                      std::function<void(int id, uint32_t flags)> playSound);
    ~CPlainTrumpDialog() override;

    int Run(); // the nested loop; 1 when confirmed
    void ChooseSuit(int suit);
    void OnOK();
    int ChosenSuit() const { return m_suit; }
    int Countdown() const { return m_countdown; }

  protected:
    void OnTimer(uint32_t id) override;
    void reject() override {}

  private:
    std::function<int(int)> m_preview;
    std::function<void(int, uint32_t)> m_playSound;
    int m_suit = 3;
    int m_countdown = 30;
    QLabel* m_label = nullptr;
};
