#include "game/panes/OperateView2.h"

COperateView2::COperateView2(QWidget* parent) : CGameFormView(parent) {}

COperateView2::~COperateView2() = default;
