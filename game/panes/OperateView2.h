#pragma once
// The button bar's pane at the top of the main window's right column. Empty
// for now: it paints its background and nothing else. UI thread only.

#include "framework/GameFormView.h"

class COperateView2 : public CGameFormView {
    Q_OBJECT
  public:
    explicit COperateView2(QWidget* parent = nullptr);
    ~COperateView2() override;
};
