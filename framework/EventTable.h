#pragma once
// The one place pushed server events are checked and routed: each code names
// the smallest body its handler may read and the handler. An unknown code or a
// body shorter than its minimum is logged and dropped here, so a handler reads
// its fixed fields without checking the length again; ranges of chairs, seats
// and counts inside the body are the handler's to check.

#include <cstdint>
#include <functional>
#include <unordered_map>

class CEventTable {
  public:
    // body is never null (an empty body points at a zero byte) and holds
    // length >= the entry's minimum bytes.
    using Handler = std::function<void(const uint8_t* body, int32_t length)>;
    enum class Result { Handled, Unknown, Short };

    // Registers code; registering it again replaces the entry, so a derived
    // handler takes over a code by adding it after its base did.
    void Add(int32_t code, int32_t minLength, Handler handler);
    void Remove(int32_t code);
    bool Has(int32_t code) const;
    int32_t MinLength(int32_t code) const; // -1 for an unknown code

    // A null body counts as empty; a negative length as short.
    Result Dispatch(int32_t code, const uint8_t* body, int32_t length) const;

  private:
    struct Entry {
        int32_t minLength;
        Handler handler;
    };
    std::unordered_map<int32_t, Entry> m_entries;
};
