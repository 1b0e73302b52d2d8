#pragma once
// The emoticon picker: a popup grid of face buttons, 10 to a row, 24 pixels a
// cell, made from the numbered bitmaps ("<id>.bmp", white transparent) of a
// face folder, with tooltips from the folder's face.ini ([Remark] <id>=text).
// A chosen face hides the picker and is sent to the notify window as
// WM_CHAT_FACE (wParam = the face id). UI thread only.

#include "platform/MsgWindow.h"

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

class CSkinButton;

class CFaceWnd : public CMsgWindow<QWidget> {
    Q_OBJECT
  public:
    static constexpr int kMaxFaces = 256;
    static constexpr int kCell = 24;
    static constexpr int kColumns = 10;
    static constexpr int kFaceSize = 20;

    explicit CFaceWnd(QWidget* parent = nullptr);
    ~CFaceWnd() override;

    void SetNotifyWnd(HWND window) { m_notify = window; }
    HWND GetNotifyWnd() const { return m_notify; }
    // Ends in '/' (added when missing).
    void SetFaceFolder(const std::string& path);
    const std::string& GetFaceFolder() const { return m_folder; }

    // Drops the faces there are and loads the folder's: files "<n>.bmp" with n
    // a positive decimal number, in the order of their numbers; read-only and
    // unreadable files are passed over; at most 256. Returns the count.
    int LoadFaces();
    void AddFace(int index, int id, const QImage& bitmap);
    // Width 240, height 24 per started row of 10 (0 without faces).
    void GetGridSize(int& width, int& height) const;
    int GetFaceCount() const { return static_cast<int>(m_buttons.size()); }
    // The face ids in grid order, their pictures (white made transparent) and buttons.
    int GetFaceId(int index) const;
    const QImage& GetFaceImage(int index) const;
    CSkinButton* GetFaceButton(int index) const;

    // Opens the picker with its bottom right corner at anchor (screen), so it
    // sits just above a button whose top right corner anchor is.
    void ShowAbove(const QPoint& anchor);
    void OnFaceClicked(int id);

  protected:
    void OnPaint(QImage& surface, const QRect& area) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void Clear();

    HWND m_notify = 0;
    std::string m_folder;
    std::vector<int> m_ids;
    std::vector<QImage> m_images;
    std::vector<CSkinButton*> m_buttons;
};
