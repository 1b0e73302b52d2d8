/*
 * Caps Qt's global thread pool at one thread for all its users.
 */
#include "game/paint/PaintThreads.h"

#include <QThreadPool>

void KeepPaintThreadsFew() {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
