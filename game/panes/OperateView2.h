#pragma once
// The button bar at the top of the main window's right column: the skin's
// bar picture tiled (the table's colour without one) and four skinned buttons
// spread evenly across it. "规则", "设置" and "退出" hand their command ids
// (1001, 1002, 1004) to the frame that holds the bar, which opens the rules,
// the settings or closes; 1003 has no use and stays hidden. The skin gives
// the picture and the button size (LoadSkin). UI thread only.

#include "framework/GameFormView.h"

#include <array>
#include <functional>

class CSkinButton;

class COperateView2 : public CGameFormView {
    Q_OBJECT
  public:
    static constexpr int IDC_RULES = 1001;
    static constexpr int IDC_SETTINGS = 1002;
    static constexpr int IDC_UNUSED = 1003;
    static constexpr int IDC_CLOSE = 1004;

    // tableColor: the table view's background colour, the fill without a bar picture.
    explicit COperateView2(std::function<COLORREF()> tableColor = {}, QWidget* parent = nullptr);
    ~COperateView2() override;

    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
    // The skin's bar picture "Operate2BK" and its [DLGBAR] BTNWidth and BTNHeight.
    void LoadSkin();
    // Button 1001..1004: the frame gets the command (1003 goes nowhere).
    void OnCommand(int id);
    // Where the commands go; the frame holding the bar unless set.
    void SetCommandTarget(HWND target) { m_target = target; }

    CSkinButton* Button(int id) const;
    void SetButtonSize(int width, int height);
    int ButtonWidth() const { return m_buttonWidth; }
    int ButtonHeight() const { return m_buttonHeight; }
    // The buttons placed for a client of cx x cy: evenly spaced, centred in height.
    void Layout(int cx, int cy);

  protected:
    bool OnSize(int cx, int cy) override;
    void OnPaint(QImage& surface, const QRect& area) override;

  private:
    HWND CommandTarget();

    const QImage* m_background = nullptr; // the skin's, not owned
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    std::array<CSkinButton*, 4> m_buttons{};
    std::function<COLORREF()> m_tableColor;
    HWND m_target = 0;
};
