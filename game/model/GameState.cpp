#include "game/model/GameState.h"

#include "framework/GameApp.h"
#include "framework/GameTableView.h"
#include "game/model/CardSet.h"
#include "platform/Painting.h"
#include "rules/CardRule.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

// Text placed by its top-left corner, as the table's painting expects.
void TextAt(QPainter& dc, int x, int y, const QString& text) {
    dc.drawText(x, y + QFontMetrics(dc.font()).ascent(), text);
}

} // namespace

CGameState::CGameState() = default;
CGameState::~CGameState() = default;

int CGameState::BottomCountClamped() const {
    return std::clamp(m_info.bottomSize, 0, 10);
}

int CGameState::HandSizeClamped() const {
    return std::clamp(m_info.fullHandSize, 0, 48);
}

void CGameState::SetBottomCards(const int32_t* ids) {
    const int n = BottomCountClamped();
    for (int i = 0; i < n; ++i)
        m_info.bottom[i] = ids[i];
}

void CGameState::LoadStartInfo(const START_INFO& s) {
    GAME_TABLE_INFO& t = m_info;
    t.roundNumber = s.roundNumber;
    t.seriesEndLevel = s.seriesEndLevel;
    t.silverRate = s.silverRate;
    t.scoreBase = s.scoreBase;
    t.options = s.options;
    t.banker = s.banker;
    t.currentChair = s.currentChair;
    t.dealStartChair = s.dealStartChair;
    t.dealBanker = s.dealBanker;
    t.trumpSuit = s.trumpSuit;
    t.levelRank = s.levelRank;
    t.auctionWait = s.auctionWait;
    t.turnWait = s.turnWait;
    t.callWait = s.callWait;
    t.bottomWait = s.bottomWait;
    t.trustSwitch = s.trustSwitch;
    t.trickShowSecs = s.trickShowSecs;
    t.topBid = s.topBid;
    t.lowestBid = s.lowestBid;
    t.anyFlag4000 = s.anyFlag4000;
    memcpy(t.hand, s.hand, sizeof t.hand);
    t.fullHandSize = s.fullHandSize;
    t.bottomSize = s.bottomSize;
    memcpy(t.bottom, s.bottom, sizeof t.bottom);
    t.trumpCallCount = 0;
    t.winningBid = 0;
    m_timeouts = 0;
}

void CGameState::OnGameStart(const START_INFO& start) {
    LoadStartInfo(start);
    // A client that entered or resynchronised during the tricks still holds
    // the last round's phase bits; left in place, the next burying phase would
    // never be recognised. A new round is playing and bidding, as the server has it.
    m_info.status = (m_info.status & ~STATUS_PHASE_BITS) | STATUS_PLAYING | STATUS_BIDDING;
}

void CGameState::OnGameResult() {
    m_info.status &= ~(STATUS_PHASE_BITS | STATUS_BIDDING);
}

void CGameState::FixFlags() {
    if (m_info.levelRank == 0) m_info.levelRank = 1;
    if (IsBuryingPhase() && m_info.trumpCallCount == 0) m_info.trumpCallCount = 1;
    if (IsIdle() || IsBiddingPhase()) m_info.winningBid = 0;
}

int CGameState::GetTrumpCard() const {
    const int suit = m_info.trumpSuit == 4 ? 3 : m_info.trumpSuit;
    return GetCardId(suit, m_info.levelRank);
}

void CGameState::DrawStatus(QImage& dc) const {
    if (dc.isNull()) return;
    QPainter p(&dc);
    p.setFont(m_font);
    p.setPen(QColor(255, 255, 0));
    p.setBackgroundMode(Qt::TransparentMode);
    if (m_info.trumpCallCount > 0) {
        TextAt(p, 2, 6, QStringLiteral("主"));
        // The count and the card come from the server: only the pictures that
        // fit the box are drawn, and only for a real card.
        const int n = std::min(m_info.trumpCallCount, kMaxStatusPictures);
        const QImage* face = m_pictures ? m_pictures->FacePicture(m_info.trumpCallCard) : nullptr;
        const QImage* mask = m_pictures ? m_pictures->MaskPicture() : nullptr;
        if (face && mask) {
            p.end();
            for (int i = 0; i < n; ++i)
                DrawMaskedBitmap(dc, 22 + 14 * i, 2, 16, 30, *face, *mask, 0, 0);
            p.begin(&dc);
            p.setFont(m_font);
            p.setPen(QColor(255, 255, 0));
        }
    }
    if (m_info.winningBid > 0) {
        TextAt(p, 2, 58, QString::fromUtf8("叫:%1分").arg(m_info.winningBid));
        CGameApp* app = CGameApp::Get();
        const std::string name = app ? app->GetChairUserName(m_info.banker) : std::string();
        TextAt(p, 2, 32, QString::fromUtf8("庄:") + QString::fromStdString(name));
    }
}

void CGameState::RepaintStatus() const {
    CGameTableView* view = GetTableView();
    if (!view) return;
    const QRect rect = GetStatusRect();
    view->DrawNow(rect, [&](QImage& surface) {
        view->DrawBackground(surface, rect);
        DrawStatus(surface);
    });
}

void CGameState::CountTimeout() {
    CGameApp* app = CGameApp::Get();
    if ((app && app->IsLookOn()) || m_info.trustSwitch == 0) return;
    m_timeouts += 1;
    if (m_timeouts <= 2) return;
    ITableViewHooks* hooks = GetViewHooks();
    if (hooks && !hooks->IsTrustee()) {
        hooks->StopTrustee();
        hooks->StartTrustee();
    }
}
