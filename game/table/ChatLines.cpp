/*
 * Formats a colour tag, names and fixed wording into single chat strings ending in a line break.
 */
#include "game/table/ChatLines.h"

#include "framework/controls/ChatMarkup.h"
#include "support/Fmt.h"

std::string ExitRequestChatLine(const std::string& name) {
    // The ChatSafeName temporary outlives the Fmt call, so its c_str() pointer stays valid.
    return Fmt(" <c=%d>%s请求退出 \r\n", kGameChatColor, ChatSafeName(name).c_str());
}

std::string ExitAnswerChatLine(const std::string& answerer, int agree, const std::string& asker) {
    // Any nonzero agree, even -1, gives 答应.
    return Fmt(" <c=%d>%s%s%s的退出请求 \r\n", kGameChatColor, ChatSafeName(answerer).c_str(),
               agree ? "答应" : "拒绝", ChatSafeName(asker).c_str());
}
