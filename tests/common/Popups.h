#pragma once
// The tests' way to be done with a sliding popup without waiting out its
// timers: its stay ends (a popup already sinking just goes on sinking), it
// slides down step by step until it has destroyed itself, and its deferred
// delete runs.

#include "framework/controls/PopupWnd.h"

#include <QCoreApplication>
#include <QPointer>

// True when the popup has gone (deleted), false when it is still there.
inline bool RunPopupToItsEnd(CPopupWnd* popup) {
    QPointer<CPopupWnd> p = popup;
    if (p) p->OnTimer(CPopupWnd::TIMER_STAY);
    for (int i = 0; i < 1000 && p && !p->IsDestroyed(); ++i)
        p->OnTimer(CPopupWnd::TIMER_SLIDE);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return p.isNull();
}
