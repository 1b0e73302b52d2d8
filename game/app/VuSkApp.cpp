#include "game/app/VuSkApp.h"

#include "framework/GameHelpers.h"
#include "game/app/MainFrame.h"
#include "game/model/CardSet.h"
#include "game/table/TableView.h"
#include "platform/IniFile.h"
#include "platform/SkinLibrary.h"
#include "support/Fmt.h"
#include "support/QelLog.h"

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <mutex>

CVuSkApp::CVuSkApp() : CGameApp("vusk", 21277, 4, 2) {}

CVuSkApp::~CVuSkApp() {
    m_driver.reset();
    // The frame's panes reach the application while they go.
    m_mainFrame.reset();
}

CVuSkApp* CVuSkApp::GetVuSk() {
    return dynamic_cast<CVuSkApp*>(CGameApp::Get());
}

bool CVuSkApp::InitInstance(const std::vector<std::string>& args) {
    ReadSettings();
    if (!CGameApp::InitInstance(args)) return false;
    return CreateMainWindow();
}

int CVuSkApp::ExitInstance() {
    WriteSettings();
    return CGameApp::ExitInstance();
}

void CVuSkApp::PlaySound(int id, uint32_t flags) {
    if (m_silence) return;
    PlaySoundResEx(id, flags);
}

CMainFrame* CVuSkApp::Frame() const {
    return dynamic_cast<CMainFrame*>(GetMainFrame());
}

CTableView* CVuSkApp::TableView() const {
    CMainFrame* f = Frame();
    return f ? f->GetGameTableView() : nullptr;
}

bool CVuSkApp::CreateMainWindow() {
    m_mainFrame = std::make_unique<CMainFrame>();
    // Socket messages reach the frame from now on, and the lobby learns it.
    ShowMainFrame(m_mainFrame.get());
    StartDriverFromEnvironment();
    return true;
}

int CVuSkApp::ShowMessageBox(const std::string& text, int countdown, int style) {
    return CGameApp::ShowMessageBox(text, "确定", "取消", countdown, style);
}

void CVuSkApp::ShowControl(QWidget* window, bool show) {
    if (!window) return;
    if (IsLookOn()) show = false;
    if (!show) SkinHideWindow(window);
    window->setVisible(show);
    window->setEnabled(show);
}

void CVuSkApp::ReadSettings() {
    const std::string ini = GetGameIniPath();
    m_bankerColor = static_cast<uint32_t>(GetPrivateProfileInt("GAMESET", "BankerColor", 16512, ini));
    m_silence = GetPrivateProfileInt("GAMESET", "Silence", 0, ini);
    m_rejectLookAsk = GetPrivateProfileInt("GAMESET", "RejectKanPaiAsk", 0, ini);
}

void CVuSkApp::WriteSettings() {
    const std::string ini = GetGameIniPath();
    WritePrivateProfileString("GAMESET", "BankerColor", Fmt("%d", static_cast<int>(m_bankerColor)).c_str(),
                              ini);
    WritePrivateProfileString("GAMESET", "Silence", Fmt("%d", m_silence).c_str(), ini);
    WritePrivateProfileString("GAMESET", "RejectKanPaiAsk", Fmt("%d", m_rejectLookAsk).c_str(), ini);
}

void CVuSkApp::StateLine(const std::string& line) {
    static std::mutex lock;
    const char* path = std::getenv("VUSK_STATE_FILE");
    LogPrintf("state: %s", line.c_str());
    if (!path || !*path) return;
    std::lock_guard<std::mutex> g(lock);
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// ---------------------------------------------------------------- end-to-end driver

namespace {

// Plays the user's chair for end-to-end runs (VUSK_DRIVE): it answers the
// boxes, presses start, and on each of the user's turns does what a click
// would: the bid or the pass in the bidding dialog, a suit in the trump
// dialog, the cards raised one by one and the bury or play button. With
// VUSK_DRIVE=timeout it only presses start and leaves every turn to the
// client's own time-outs and trusteeship. It runs in every loop the UI thread
// runs, the dialogs' nested ones too.
class CDriver : public QObject {
  public:
    explicit CDriver(CVuSkApp& app, const std::string& mode) : m_app(app), m_mode(mode) {
        CGameApp::SetMessageBoxHook([](const MsgBoxRequest& r) {
            std::string first = r.text.substr(0, r.text.find('\r'));
            CVuSkApp::StateLine("box " + first);
            return 1;
        });
        CPlainTrumpDialog::SetAnswerHook([this](CPlainTrumpDialog& dlg) {
            if (m_mode == "timeout") return;
            dlg.ChooseSuit(3);
            dlg.OnOK();
        });
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(50);
    }
    ~CDriver() override {
        CGameApp::SetMessageBoxHook(nullptr);
        CPlainTrumpDialog::SetAnswerHook(nullptr);
    }

  private:
    void Tick() {
        CTableView* view = m_app.TableView();
        if (!view || m_busy) return;
        m_busy = true;
        Step(*view);
        m_busy = false;
    }
    void Step(CTableView& view) {
        if (view.IsControlShown(ID_START)) {
            view.OnCommand(ID_START);
            return;
        }
        if (m_mode == "timeout") return;
        if (CPlainBidDialog* bid = view.BidDialog(); bid && bid->IsMyTurn()) {
            // Bids the least it may while that stays within 40 of the lowest bid.
            if (m_mode == "bid" && bid->CurrentMinimum() <= bid->lowestBid + 40) {
                bid->SetBidText(std::to_string(bid->CurrentMinimum()));
                bid->OnOK();
            } else {
                bid->OnPass();
            }
            return;
        }
        CCardSet& cards = view.Cards();
        CGameState& s = m_app.State();
        if (view.IsControlShown(ID_BURY) && s.IsBuryingPhase() && s.GetBankerChair() == m_app.GetChairNO() &&
            cards.CountHand(3) == s.GetHandSize()) {
            view.ClearSelection();
            int left = s.GetBottomCount();
            for (int slot = 47; slot >= 0 && left > 0; --slot)
                if (cards.HandSlot(3, slot).present) {
                    view.ToggleCard(slot);
                    --left;
                }
            view.OnCommand(ID_BURY);
            return;
        }
        if (view.IsControlShown(ID_PLAY) && view.Clock().seat == 3) {
            int want[48];
            CTableObject::ClearCards(want);
            if (view.Clock().newTrick) {
                const int last = cards.LastCardSlot(3);
                if (last >= 0) want[0] = cards.HandSlot(3, last).card;
            } else {
                cards.ChooseFollowCards(want);
            }
            view.ClearSelection();
            cards.SetAllUp(3, 0);
            for (int slot = 0; slot < 48; ++slot) {
                const CardSlot& c = cards.HandSlot(3, slot);
                if (c.present && CardListHas(want, c.card) && !cards.IsRaised(3, slot)) view.ToggleCard(slot);
            }
            view.OnCommand(ID_PLAY);
        }
    }

    CVuSkApp& m_app;
    std::string m_mode;
    QTimer m_timer;
    bool m_busy = false;
};

} // namespace

void CVuSkApp::StartDriverFromEnvironment() {
    const char* mode = std::getenv("VUSK_DRIVE");
    if (!mode || !*mode || m_driver) return;
    m_driver = std::make_unique<CDriver>(*this, mode);
}
