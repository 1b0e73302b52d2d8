/*
 * Turns the shell's visible state into lines of text, each led by a word for its kind, and can
 * press the buttons of message boxes. A timer drives both: each tick first builds and writes the
 * state, then looks at the boxes. A box is marked on one tick and answered on a later one.
 */
#include "tools/vusk-shell/ShellProbe.h"

#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GameConnection.h"
#include "framework/GameMsgBox.h"
#include "framework/GamePlayerView.h"
#include "framework/controls/ChatEdit.h"
#include "framework/controls/ReportList.h"
#include "tools/vusk-shell/ShellFrame.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

CShellProbe::CShellProbe(CShellFrame* frame) : m_frame(frame) {
    if (const char* p = getenv("VUSK_SHELL_STATE")) m_path = p;
    if (const char* a = getenv("VUSK_SHELL_ANSWER")) m_answer = atoi(a);
    // Without a path the timer never starts, so an answer set alone has no effect.
    if (m_path.empty()) return;
    // Runs in every loop the UI thread runs, the boxes' nested ones too.
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start(200);
}

std::string CShellProbe::State() const {
    std::string out;
    CGameApp* app = CGameApp::Get();
    out.append("entered ").append(m_frame->Entered() ? "1" : "0").append("\n");
    const bool connected = app && app->GetConnection() && app->GetConnection()->IsConnected();
    out.append("connected ").append(connected ? "1" : "0").append("\n");
    if (CGameChatView* chat = m_frame->GetChatPane()) {
        const QStringList lines = chat->Output()->toPlainText().split('\n');
        for (const QString& l : lines)
            if (!l.trimmed().isEmpty()) out.append("chat ").append(l.trimmed().toStdString()).append("\n");
    }
    if (CGamePlayerView* players = m_frame->GetPlayerPane()) {
        CReportList* list = players->List();
        for (int r = 0; list && r < list->GetItemCount(); ++r) {
            out += "player";
            for (int c = 0; c < list->GetColumnCount(); ++c) {
                // A space follows the leading word and bars part the columns, as in "player
                // a|b|c".
                out.push_back(c ? '|' : ' ');
                out.append(list->GetItemText(r, c));
            }
            out += "\n";
        }
    }
    if (app)
        for (std::string text : app->WaitTextsShown()) {
            // Line breaks become spaces so that one text stays one line of the file.
            for (char& ch : text)
                if (ch == '\r' || ch == '\n') ch = ' ';
            if (!text.empty()) out.append("wait ").append(text).append("\n");
        }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<CGameMsgBoxBase*>(w);
        if (!box || !box->isVisible()) continue;
        std::string text = box->Settings().text;
        for (char& ch : text)
            if (ch == '\r' || ch == '\n') ch = ' ';
        out.append("box ").append(text).append("\n");
    }
    return out;
}

void CShellProbe::Tick() {
    const std::string state = State();
    // The rename swaps in the finished file, so a reader never meets a half-written one.
    const std::string temp = m_path + ".part";
    if (FILE* f = fopen(temp.c_str(), "w")) {
        fwrite(state.data(), 1, state.size(), f);
        fclose(f);
        rename(temp.c_str(), m_path.c_str());
    }
    // Unset, or text that atoi reads as 0, leaves the boxes to someone else.
    if (m_answer != 1 && m_answer != 2) return;
    // Only boxes already written out are answered, so the driver sees each one.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<CGameMsgBoxBase*>(w);
        if (!box || !box->isVisible()) continue;
        // The mark sits on the box itself, so a new box starts unmarked and waits at least one
        // tick, about 200 ms, before its click.
        if (!box->property("vuskProbeSeen").toBool()) {
            box->setProperty("vuskProbeSeen", true);
            continue;
        }
        // A box whose button is absent or disabled is left alone and tried again on the next tick.
        if (QPushButton* b = box->Button(m_answer == 1 ? CGameMsgBoxBase::IDOK : CGameMsgBoxBase::IDCANCEL);
            b && b->isEnabled())
            b->click();
    }
}
