#pragma once
// One encoded message as every connection it goes to sends it, held once for all of them: its chunks in a
// block of exactly their size, and a count of the connections whose output still holds it. Each connection
// keeps only its place in its own queue (its frame serials, the message id, the CRCs follow from the order
// it sends in) and frames the chunks as it sends them.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/ByteBuffer.h"

class CSharedMessage {
  public:
    // The chunks as EncodeServerChunks leaves them ([u32 n][n bytes], ...), copied; held by nobody yet.
    static CSharedMessage* Make(const CByteBuffer& chunks);
    CSharedMessage(const CSharedMessage&) = delete;
    CSharedMessage& operator=(const CSharedMessage&) = delete;

    // One more connection holds it.
    void Ref() { ++m_refs; }
    // One connection fewer; the last one frees it (true then).
    bool Unref();
    bool Held() const { return m_refs > 0; }
    // Frees a message that nobody took.
    static void FreeUnheld(CSharedMessage* m);

    // The frames on the wire, for every connection the same size.
    size_t WireSize() const { return m_wire; }
    int Frames() const { return m_frames; }
    // What the server holds for it: its block.
    size_t Footprint() const { return sizeof(CSharedMessage) + m_size; }
    // Calls frame(fragment, last, chunk, n, wireOffset) for each frame from the one holding wire byte
    // `from`, until it returns false.
    template <typename F>
    void ForEachFrameFrom(size_t from, F frame) const {
        size_t wire = 0;
        uint32_t at = 0;
        for (int32_t fragment = 1; m_size - at > 4; ++fragment) {
            uint32_t n;
            std::memcpy(&n, Bytes() + at, 4);
            const size_t frameWire = kFrameOverhead + n;
            const bool last = m_size - at - 4 - n <= 4;
            if (wire + frameWire > from && !frame(fragment, last, Bytes() + at + 4, n, wire)) return;
            wire += frameWire;
            at += 4 + n;
        }
    }
    // A frame's bytes besides its chunk: length, header and the chunk's length word.
    static constexpr size_t kFrameOverhead = 60;

  private:
    explicit CSharedMessage(uint32_t size) : m_size(size) {}
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }

    uint32_t m_refs = 0;
    uint32_t m_size;
    int m_frames = 0;
    size_t m_wire = 0;
};
