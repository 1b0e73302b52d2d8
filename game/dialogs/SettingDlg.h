#pragma once
// The settings dialog: keep quiet while playing, refuse look-at-cards
// requests without asking, and the banker mark's colour (a swatch that opens
// the colour chooser). The caller sets the three values, runs it and reads
// them back after OK; the dialog itself stores nothing. UI thread only.

#include "platform/MsgWindow.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;

class CSettingDlg : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr int ID_OK = 1;
    static constexpr int ID_CANCEL = 2;
    static constexpr int ID_SILENCE = 1032;
    static constexpr int ID_COLOR = 1046;
    static constexpr int ID_REJECT = 1067;

    explicit CSettingDlg(QWidget* parent);

    // The values shown, and after OK the values chosen.
    bool m_silence = false;
    uint32_t m_bankerColor = 0x004080; // 0x00BBGGRR
    bool m_rejectLookAsk = false;

    // Modal; 1 for OK, 2 for Cancel or the close box.
    int DoModal();

    // The colour chooser: the start colour in, the chosen one out, nothing
    // when cancelled. The system's chooser unless a test sets another.
    using ColorChooser = std::function<std::optional<uint32_t>(QWidget* owner, uint32_t start)>;
    static void SetColorChooser(ColorChooser chooser);
    // Runs while the dialog is open (tests answer it).
    using AnswerHook = std::function<void(CSettingDlg&)>;
    static void SetAnswerHook(AnswerHook hook);

    void OnInitDialog();
    void OnOK();
    void OnBankerColor();

  private:
    QCheckBox* m_silenceBox = nullptr;
    QCheckBox* m_rejectBox = nullptr;
    QPushButton* m_swatch = nullptr;
};
