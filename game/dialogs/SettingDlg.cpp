/*
 * Runs a modal dialog over three public values that the caller sets beforehand. DoModal loads them
 * into the controls, and OnOK copies the two ticks back. The colour goes another way: the swatch
 * refers to m_bankerColor itself and a choice is written there at once, so the values count only
 * when DoModal returns ID_OK. The colour chooser and the answer hook are process-wide slots shared
 * by all instances.
 */
#include "game/dialogs/SettingDlg.h"

#include "framework/controls/SkinButton.h"
#include "game/dialogs/DialogFrame.h"
#include "platform/Painting.h"
#include "platform/SkinLibrary.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kWidth = 232;
constexpr int kHeight = 150;

// Red goes into the lowest byte, the reverse of Qt's own order, and alpha is dropped: red 128,
// green 64, blue 0 give 0x004080.
uint32_t ToColorRef(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

// The system's chooser, full view. Its custom colours are the process's own
// sixteen, kept from one opening to the next.
std::optional<uint32_t> SystemChooser(QWidget* owner, uint32_t start) {
    const QColor chosen = QColorDialog::getColor(ColorFromRef(start), owner, QString::fromUtf8("颜色"));
    // A cancelled chooser returns an invalid colour; it must not become 0, which is black.
    if (!chosen.isValid()) return std::nullopt;
    return ToColorRef(chosen);
}

// A static inside the function is constructed on first use, and the reference returned lets
// SetColorChooser assign to it.
CSettingDlg::ColorChooser& Chooser() {
    static CSettingDlg::ColorChooser chooser;
    return chooser;
}

CSettingDlg::AnswerHook& Hook() {
    static CSettingDlg::AnswerHook hook;
    return hook;
}

// The colour swatch: a rectangle filled with the colour, outlined; the skin
// leaves it alone.
class CColorSwatch : public QPushButton {
  public:
    // Holds the colour by reference, so a changed value needs just an update(). The variable must
    // outlive the swatch; a temporary would dangle.
    CColorSwatch(QWidget* parent, const uint32_t& color) : QPushButton(parent), m_color(color) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(0, 0, 0));
        p.setBrush(ColorFromRef(m_color));
        // A 1 px outline reaches one pixel past the rectangle's size, so without the -1 the right
        // and bottom edges would be cut off.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        // The button's own painting is replaced entirely, so the keyboard focus has to be drawn
        // here.
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect().adjusted(2, 2, -3, -3));
        }
    }

  private:
    const uint32_t& m_color;
};

} // namespace

// An empty function brings the system's chooser back, as OnBankerColor tests for it.
void CSettingDlg::SetColorChooser(ColorChooser chooser) {
    Chooser() = std::move(chooser);
}

void CSettingDlg::SetAnswerHook(AnswerHook hook) {
    Hook() = std::move(hook);
}

CSettingDlg::CSettingDlg(QWidget* parent) : CMsgWindow<QDialog>(parent) {
    SetDialogFrame(this);
    setWindowTitle(QString::fromUtf8("设置"));
    setFixedSize(kWidth, kHeight);
    m_silenceBox = new QCheckBox(QString::fromUtf8("打牌时保持安静"), this);
    m_silenceBox->setGeometry(24, 14, 190, 22);
    m_rejectBox = new QCheckBox(QString::fromUtf8("不接受看牌请求"), this);
    m_rejectBox->setGeometry(24, 42, 190, 22);
    auto* label = new QLabel(QString::fromUtf8("庄家标记"), this);
    label->setGeometry(24, 72, 70, 22);
    m_swatch = new CColorSwatch(this, m_bankerColor);
    m_swatch->setGeometry(100, 72, 60, 22);
    auto* ok = new CSkinButton(this);
    ok->setText(QString::fromUtf8("确定"));
    ok->setGeometry(30, 110, 76, 26);
    ok->setDefault(true);
    auto* cancel = new CSkinButton(this);
    cancel->setText(QString::fromUtf8("取消"));
    cancel->setGeometry(126, 110, 76, 26);
    for (CSkinButton* b : {ok, cancel})
        b->SetFlatLook(false, false);
    const std::pair<int, QWidget*> controls[] = {{ID_OK, ok},
                                                 {ID_CANCEL, cancel},
                                                 {ID_SILENCE, m_silenceBox},
                                                 {ID_COLOR, m_swatch},
                                                 {ID_REJECT, m_rejectBox}};
    for (const auto& [id, w] : controls)
        SetControl(id, w);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // Skips OnOK, so the ticks are not copied back.
    connect(cancel, &QPushButton::clicked, this, [this] { done(ID_CANCEL); });
    connect(m_swatch, &QPushButton::clicked, this, [this] { OnBankerColor(); });
    // The swatch paints itself.
    SkinSetWindowSkinning(m_swatch, 0);
}

int CSettingDlg::DoModal() {
    OnInitDialog();
    CenterOnOwner(this);
    // The zero timer fires only once exec() runs its event loop, when the dialog is open. The
    // lambda holds its own copy, so replacing the hook meanwhile does no harm.
    if (AnswerHook hook = Hook()) QTimer::singleShot(0, this, [this, hook] { hook(*this); });
    const int r = exec();
    // Any result but ID_OK counts as Cancel, including QDialog's own Rejected, which is 0.
    return r == ID_OK ? ID_OK : ID_CANCEL;
}

// Must run after the caller has set the values; code that shows the dialog without DoModal has to
// call it itself.
void CSettingDlg::OnInitDialog() {
    m_silenceBox->setChecked(m_silence);
    m_rejectBox->setChecked(m_rejectLookAsk);
    m_swatch->update();
}

void CSettingDlg::OnOK() {
    // Read before done(), which ends the exec() that DoModal waits in.
    m_silence = m_silenceBox->isChecked();
    m_rejectLookAsk = m_rejectBox->isChecked();
    done(ID_OK);
}

void CSettingDlg::OnBankerColor() {
    // Called through a copy, so the slot may be reassigned while the chooser is open.
    const ColorChooser chooser = Chooser() ? Chooser() : ColorChooser(SystemChooser);
    if (const std::optional<uint32_t> chosen = chooser(this, m_bankerColor)) {
        // Keeps the three colour bytes whatever a replaced chooser returns: 0xFF004080 becomes
        // 0x004080.
        m_bankerColor = *chosen & 0xFFFFFFu;
        m_swatch->update();
    }
}
