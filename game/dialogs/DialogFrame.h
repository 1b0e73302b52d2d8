#pragma once
// The frame the game's own dialogs share: a window of its owner (the main
// window) with a caption and a close box, no minimise or maximise, opened
// centred on its owner.

class QDialog;
class QWidget;

// The dialog's window flags; call before it is first shown.
void SetDialogFrame(QDialog* dialog);
// Centres the dialog on its owner's window (on the screen without one).
void CenterOnOwner(QWidget* dialog);
