#pragma once
// The HTTP transport of the room's notice, built as a module of its own
// (libvusk_notice.so, beside the program) so that Qt's network access and what
// it brings (TLS, Kerberos, proxy lookup) is loaded when a notice is first
// fetched, not at every start. A plain C table: the shell loads the module
// with dlopen and finds the table by name. Everything runs on the UI thread,
// through Qt's event loop; no call into the sink comes after abortAll or close.

#include <cstdint>

extern "C" {

struct VuskNoticeSink {
    void* context;
    // A piece of the body of download id. Returns 0 to refuse the rest: the
    // download is then aborted, and finished comes at once, from inside this
    // call.
    int (*piece)(void* context, int id, const char* data, int64_t size);
    // Download id has ended. failed: 0 when the transfer went well, else
    // errorText (UTF-8) says why. status: the HTTP status, 0 without one.
    // rest: what piece has not been given yet (nothing when it failed).
    void (*finished)(void* context, int id, int failed, const char* errorText, int status, const char* rest,
                     int64_t restSize);
};

struct VuskNoticeApi {
    int version; // kVuskNoticeApiVersion
    // A transport reporting to sink (copied); nullptr when none could be made.
    void* (*open)(const VuskNoticeSink* sink);
    // Starts fetching url (http or https) afresh, past any cache; a transfer
    // that stalls longer than timeoutMs fails.
    void (*get)(void* transport, int id, const char* url, int timeoutMs);
    // Stops every running download without reporting it.
    void (*abortAll)(void* transport);
    // abortAll, then frees the transport.
    void (*close)(void* transport);
};

// The module's one exported symbol.
const VuskNoticeApi* vusk_notice_api(void);

} // extern "C"

constexpr int kVuskNoticeApiVersion = 1;
constexpr const char kVuskNoticeModuleName[] = "libvusk_notice.so";
constexpr const char kVuskNoticeApiSymbol[] = "vusk_notice_api";
