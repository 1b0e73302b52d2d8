#pragma once
// The empty pane that stands in the chat pane's place when there is none:
// white, nothing else. UI thread only.

#include "framework/GameFormView.h"

class CChatView2 : public CGameFormView {
    Q_OBJECT
  public:
    static constexpr COLORREF kBackColor = 0xFFFFFF;

    explicit CChatView2(QWidget* parent = nullptr);
    ~CChatView2() override;

  protected:
    void OnPaint(QImage& surface, const QRect& area) override;
};
