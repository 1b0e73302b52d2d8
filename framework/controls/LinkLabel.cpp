/*
 * Draws a label in link colours and turns a left click into a signal. The setters and the mouse
 * handlers change the state, and ApplyColors puts the resulting colour into the widget's palette.
 * PreSubclassWindow applies underline, size, cursor and tooltip once, so the text, target and
 * switches it reads must be set before it.
 */
#include "framework/controls/LinkLabel.h"

#include "framework/controls/SysColors.h"

#include <QFontMetrics>
#include <QMouseEvent>

CLinkLabel::CLinkLabel(QWidget* parent) : QLabel(parent), m_hover(GetSysColors().highlight) {
    setAutoFillBackground(false); // the parent's background shows through
    // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
    setMouseTracking(true);
    ApplyColors();
}

void CLinkLabel::SetLinkColors(COLORREF link, COLORREF visited, COLORREF hover) {
    m_link = link;
    m_visited = visited;
    // The marker is resolved here, so m_hover holds a real colour from now on.
    m_hover = hover == kSystemHighlight ? GetSysColors().highlight : hover;
    ApplyColors();
}

void CLinkLabel::SetVisited(bool visited) {
    m_visitedOn = visited;
    ApplyColors();
}

void CLinkLabel::SetHandCursor(std::optional<QCursor> cursor) {
    m_cursor = std::move(cursor);
    if (m_cursor)
        setCursor(*m_cursor);
    else
        unsetCursor();
}

COLORREF CLinkLabel::TextColor() const {
    // Hovering wins over visited.
    if (m_hovering) return m_hover;
    return m_visitedOn ? m_visited : m_link;
}

void CLinkLabel::ApplyColors() {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ColorFromRef(TextColor()));
    setPalette(pal);
    update();
}

void CLinkLabel::PreSubclassWindow() {
    if (m_target.empty()) m_target = text().toStdString();
    QFont f = font();
    // The underlined font is set before FitToText, which measures the text with the label's
    // current font.
    f.setUnderline(m_underline);
    setFont(f);
    FitToText();
    LoadHelpCursor();
    setToolTip(QString::fromStdString(m_target));
}

void CLinkLabel::FitToText() {
    if (!m_fitToText) return;
    QRect r = geometry();
    const QSize ts = GetTextSize(font(), text().toStdString());
    const Qt::Alignment a = alignment();
    if (a & Qt::AlignVCenter) {
        const int d = r.height() - ts.height();
        // Moving the top keeps the bottom, so the height must be set afterwards. A label 30 high
        // with text 20 high moves its top down by 5 and gets the height 20; text larger than the
        // label grows it on both sides.
        r.setTop(r.top() + d / 2);
        r.setHeight(ts.height());
    } else {
        r.setHeight(ts.height());
    }
    if (a & Qt::AlignHCenter) {
        const int d = r.width() - ts.width();
        r.setLeft(r.left() + d / 2);
        r.setWidth(ts.width());
    } else if (a & Qt::AlignRight) {
        // Only the left edge moves, so the right edge stays where the text is aligned.
        r.setLeft(r.left() + r.width() - ts.width());
    } else {
        r.setWidth(ts.width());
    }
    setGeometry(r);
}

void CLinkLabel::LoadHelpCursor() {
    if (!m_cursor) SetHandCursor(QCursor(Qt::PointingHandCursor));
}

void CLinkLabel::mouseMoveEvent(QMouseEvent* e) {
    QLabel::mouseMoveEvent(e);
    if (!m_hovering) {
        m_hovering = true;
        ApplyColors();
        repaint();
        // The grab keeps moves coming after the cursor has left the label, which is how the branch
        // below learns that hovering is over.
        if (isVisible()) grabMouse();
    } else if (!rect().contains(e->position().toPoint())) {
        m_hovering = false;
        if (QWidget::mouseGrabber() == this) releaseMouse();
        ApplyColors();
        repaint();
    }
}

void CLinkLabel::mousePressEvent(QMouseEvent* e) {
    // Taken, so that the release comes back to the label.
    e->accept();
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    // A press that is dragged off the label before the release does not count as a click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}
