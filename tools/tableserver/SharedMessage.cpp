#include "tools/tableserver/SharedMessage.h"

#include <cstring>
#include <new>

#include "support/FrameReceiver.h"

static_assert(CSharedMessage::kFrameOverhead == FrameSize(0));
static_assert(sizeof(CSharedMessage) % alignof(uint32_t) == 0);

CSharedMessage* CSharedMessage::Make(const CByteBuffer& chunks) {
    const uint32_t size = chunks.GetSize();
    // One block of exactly the message's size: a push to many looker-ons is held once, so its size is what
    // they hold.
    void* block = ::operator new(sizeof(CSharedMessage) + size);
    auto* m = new (block) CSharedMessage(size);
    if (size) std::memcpy(m->Bytes(), chunks.GetAt(0), size);
    m->ForEachFrameFrom(0, [m](int32_t, bool, const uint8_t*, uint32_t n, size_t) {
        ++m->m_frames;
        m->m_wire += kFrameOverhead + n;
        return true;
    });
    return m;
}

bool CSharedMessage::Unref() {
    if (--m_refs > 0) return false;
    FreeUnheld(this);
    return true;
}

void CSharedMessage::FreeUnheld(CSharedMessage* m) {
    m->~CSharedMessage();
    ::operator delete(m);
}
