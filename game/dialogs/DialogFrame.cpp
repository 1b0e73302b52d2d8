/*
 * Gives a dialog a caption with a close box as its only button, and works out its opening position
 * from its present size.
 */
#include "game/dialogs/DialogFrame.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

void SetDialogFrame(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
}

void CenterOnOwner(QWidget* dialog) {
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QRect area;
    if (owner) {
        area = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty()) return;
    const QSize size = dialog->size();
    // An owner at (100, 100) sized 800 x 600 puts a 330 x 152 dialog at (335, 324).
    dialog->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}
