/*
 * Each code maps to one minimum length and one handler; Dispatch looks up the code, checks the
 * length, then calls the handler, and a refusal leaves the table untouched.
 */
#include "framework/EventTable.h"

#include "support/QelLog.h"

#include <utility>

void CEventTable::Add(int32_t code, int32_t minLength, Handler handler) {
    // A negative minimum is stored as 0; a stored -5 would let a body of length -1 through
    // Dispatch's comparison.
    m_entries[code] = Entry{minLength < 0 ? 0 : minLength, std::move(handler)};
}

void CEventTable::Remove(int32_t code) {
    m_entries.erase(code);
}

bool CEventTable::Has(int32_t code) const {
    return m_entries.count(code) != 0;
}

int32_t CEventTable::MinLength(int32_t code) const {
    auto it = m_entries.find(code);
    return it == m_entries.end() ? -1 : it->second.minLength;
}

CEventTable::Result CEventTable::Dispatch(int32_t code, const uint8_t* body, int32_t length) const {
    static const uint8_t kEmpty = 0;
    auto it = m_entries.find(code);
    // An entry added with an empty handler counts as unknown here, because calling an empty
    // std::function throws.
    if (it == m_entries.end() || !it->second.handler) {
        LogPrintf("server event %d of %d bytes: unknown, dropped", code, length);
        return Result::Unknown;
    }
    if (!body && length > 0) length = 0; // nothing to read, whatever the length says
    if (length < it->second.minLength) {
        LogPrintf("server event %d of %d bytes: shorter than its %d, dropped", code, length,
                  it->second.minLength);
        return Result::Short;
    }
    // A copy: the handler may replace or remove its own entry.
    const Handler handler = it->second.handler;
    handler(body ? body : &kEmpty, length);
    return Result::Handled;
}
