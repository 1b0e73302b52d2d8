#pragma once
// The game's own chat lines about leaving a round, written the same way
// wherever they are made: by the asker's dialog, on another player's request
// and on an answer. Names go in as text (ChatSafeName), never as markup.

#include <string>

// The colour of the game's request and answer lines (0x2C5858).
constexpr int kGameChatColor = 2906200;

// " <name>请求退出": a player asks to leave.
std::string ExitRequestChatLine(const std::string& name);
// " <answerer>答应/拒绝<asker>的退出请求".
std::string ExitAnswerChatLine(const std::string& answerer, int agree, const std::string& asker);
