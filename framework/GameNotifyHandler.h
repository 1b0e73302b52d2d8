#pragma once
// Receiver of every pushed server event. The dispatcher of the framework's own
// events derives from this; the game's handler derives from that in turn.

#include <cstdint>

class CGameNotifyHandler {
  public:
    virtual ~CGameNotifyHandler() = default;
    // data holds length bytes (the record's whole body); check it against the
    // minimum size of the event before reading.
    virtual void OnServerEvent(int32_t code, const uint8_t* data, int32_t length) {
        (void)code;
        (void)data;
        (void)length;
    }
};
