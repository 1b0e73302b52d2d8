#pragma once
// A static text that looks and feels like a link: link, visited and hover
// colours, an optional underline, a hand cursor, a tooltip and optionally a
// size fitted to its text. A click is reported to the dialog as the label's
// clicked notification; the label opens nothing itself. UI thread only.

#include "framework/GameHelpers.h"

#include <QCursor>
#include <QLabel>

#include <optional>
#include <string>

class CLinkLabel : public QLabel {
    Q_OBJECT
  public:
    static constexpr COLORREF kLinkColor = 0xEE0000;    // 0 0 238
    static constexpr COLORREF kVisitedColor = 0x8B1A55; // 85 26 139
    static constexpr COLORREF kSystemHighlight = 0xFFFFFFFF;

    explicit CLinkLabel(QWidget* parent = nullptr);

    // hover kSystemHighlight (-1) is the system's highlight colour.
    void SetLinkColors(COLORREF link, COLORREF visited, COLORREF hover);
    // nullopt: the cursor is not changed over the label.
    void SetHandCursor(std::optional<QCursor> cursor);
    // Prepares the control once its text, font, geometry and alignment are set
    // (the dialog calls it when it attaches the label).
    void PreSubclassWindow();
    void FitToText();
    void LoadHelpCursor();

    void SetTargetText(const std::string& text) { m_target = text; }
    const std::string& GetTargetText() const { return m_target; }
    void SetVisited(bool visited);
    void SetUnderline(bool underline) { m_underline = underline; }
    void SetFitToText(bool fit) { m_fitToText = fit; }

    bool IsHovering() const { return m_hovering; }
    // The colour the text is drawn in now.
    COLORREF TextColor() const;

  signals:
    void clicked();

  protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    void ApplyColors();

    COLORREF m_link = kLinkColor;
    COLORREF m_visited = kVisitedColor;
    COLORREF m_hover;
    bool m_hovering = false;
    bool m_visitedOn = false;
    bool m_underline = false;
    bool m_fitToText = false;
    std::string m_target;
    std::optional<QCursor> m_cursor;
};
