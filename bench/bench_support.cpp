// The support library's hot paths, each beside its yardstick measured in the same run:
// our AES-ECB against OpenSSL's EVP aes-128-ecb, our CRC-32 against libdeflate's (and
// zlib's), the encode and decode of a message against the two AES passes alone over the
// same bytes, and a compressed message against zlib's deflate on a kept stream. Prints
// each figure, its yardstick and the ratio at the end.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "support/Aes.h"
#include "support/Crc32.h"
#include "support/PacketCodec.h"

namespace {

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

std::vector<uint8_t> Data(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 131 + (i >> 7));
    return v;
}

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Page faults per iteration of the timed loop, as a counter beside the time.
class FaultCounter {
  public:
    explicit FaultCounter(benchmark::State& state) : state_(state), start_(MinorFaults()) {}
    ~FaultCounter() {
        state_.counters["faults/msg"] =
            benchmark::Counter(double(MinorFaults() - start_), benchmark::Counter::kAvgIterations);
    }

  private:
    benchmark::State& state_;
    long start_;
};

void AesOursEncrypt(benchmark::State& state) {
    auto in = Data(size_t(state.range(0)));
    std::vector<uint8_t> out(in.size() + 16);
    CAes aes;
    aes.SetKey(kKey, 128);
    uint32_t n;
    for (auto _ : state) {
        aes.EncryptEcb(in.data(), uint32_t(in.size()), out.data(), &n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void AesOursDecrypt(benchmark::State& state) {
    auto in = Data(size_t(state.range(0)));
    std::vector<uint8_t> out(in.size() + 16);
    CAes aes;
    aes.SetKey(kKey, 128);
    uint32_t n;
    for (auto _ : state) {
        aes.DecryptEcb(in.data(), uint32_t(in.size()), out.data(), &n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void AesOpenSsl(benchmark::State& state, bool encrypt) {
    auto in = Data(size_t(state.range(0)));
    std::vector<uint8_t> out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n;
    for (auto _ : state) {
        EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
void AesOpenSslEncrypt(benchmark::State& state) {
    AesOpenSsl(state, true);
}
void AesOpenSslDecrypt(benchmark::State& state) {
    AesOpenSsl(state, false);
}

void CrcOurs(benchmark::State& state) {
    auto in = Data(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeCrc(in.data(), in.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void CrcLibdeflate(benchmark::State& state) {
    auto in = Data(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(libdeflate_crc32(0, in.data(), in.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void CrcZlib(benchmark::State& state) {
    auto in = Data(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, in.data(), uInt(in.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// A message of this many data bytes, encoded as the client sends it (stored, AES-128)
// and decoded as the socket receives it (the delivery head, then the chunks), with one
// codec kept per connection and the buffers a connection keeps.
void EncodeDecode(benchmark::State& state) {
    auto data = Data(size_t(state.range(0)));
    MSG_RECORD rec{};
    rec.code = 221080;
    SetMessageData(&rec, data.data(), int32_t(data.size()));
    CPacketCodec codec(kKey, 128, QEL_TRANSFORM_AES, 0);
    CByteBuffer chunks;
    std::vector<uint8_t> wire;
    FaultCounter faults(state);
    for (auto _ : state) {
        EncodeMessage(rec, codec, chunks, kMaxFragment);
        wire.resize(kMsgHeadSize + chunks.GetSize());
        std::memcpy(wire.data() + kMsgHeadSize, chunks.GetAt(0), chunks.GetSize());
        MSG_HEAD head;
        MSG_RECORD back;
        if (!DecodeMessage(wire.data(), uint32_t(wire.size()), head, back, codec, kMaxFragment))
            state.SkipWithError("decode failed");
        FreeMessageData(&back);
    }
    FreeMessageData(&rec);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The yardstick of EncodeDecode: enciphering the message's stage bytes (48 + data,
// whole blocks) and deciphering them again, nothing else.
void AesPasses(benchmark::State& state) {
    const uint32_t n = CAes::EcbOutputLength(uint32_t(48 + state.range(0)));
    auto in = Data(n);
    std::vector<uint8_t> mid(n), out(n);
    CAes aes;
    aes.SetKey(kKey, 128);
    uint32_t len;
    FaultCounter faults(state);
    for (auto _ : state) {
        aes.EncryptEcb(in.data(), n, mid.data(), &len);
        aes.DecryptEcb(mid.data(), n, out.data(), &len);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// A compressed message as the client sends it (zlib stage, stored cipher stage).
void ZlibMessage(benchmark::State& state) {
    auto data = Data(size_t(state.range(0)));
    MSG_RECORD rec{};
    rec.code = 221080;
    SetMessageData(&rec, data.data(), int32_t(data.size()));
    CPacketCodec codec(kKey, 128, 0, QEL_TRANSFORM_ZLIB);
    CByteBuffer chunks;
    FaultCounter faults(state);
    for (auto _ : state) {
        if (EncodeMessage(rec, codec, chunks, kMaxFragment) <= 0) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(chunks.GetAt(0));
    }
    FreeMessageData(&rec);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Its yardstick: zlib's deflate of the same body bytes on a stream kept between
// messages (reset, not re-initialised), sync-flushed into an output of deflateBound.
void ZlibKept(benchmark::State& state) {
    auto data = Data(size_t(state.range(0)));
    MSG_RECORD rec{};
    rec.code = 221080;
    SetMessageData(&rec, data.data(), int32_t(data.size()));
    CByteBuffer wireBody;
    WriteMessageBody(rec, wireBody);
    FreeMessageData(&rec);
    std::vector<uint8_t> body(wireBody.GetAt(0), wireBody.GetAt(0) + wireBody.GetSize());
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> out(deflateBound(&zs, uLong(body.size())) + 16);
    for (auto _ : state) {
        deflateReset(&zs);
        zs.next_in = body.data();
        zs.avail_in = uInt(body.size());
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_SYNC_FLUSH);
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&zs);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(AesOursEncrypt)->Arg(4096)->Arg(65536);
BENCHMARK(AesOpenSslEncrypt)->Arg(4096)->Arg(65536);
BENCHMARK(AesOursDecrypt)->Arg(4096)->Arg(65536);
BENCHMARK(AesOpenSslDecrypt)->Arg(4096)->Arg(65536);
BENCHMARK(CrcOurs)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(CrcLibdeflate)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(CrcZlib)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(EncodeDecode)->Arg(0)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Arg(4 << 20); // 0: the 28-byte body
BENCHMARK(AesPasses)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Arg(4 << 20);
BENCHMARK(ZlibMessage)->Arg(4096);
BENCHMARK(ZlibKept)->Arg(4096);

// Ours against the anchor in time per iteration of the same work, with the
// page faults per message where the run counts them.
void Ratio(const CBenchSummary& s, const std::string& what, const std::string& ours, const std::string& anchor,
           double goal) {
    PrintRatio(what.c_str(), s.Ns(ours), s.Ns(anchor), "ns", Better::Lower, goal);
    const double faults = s.Counter(ours, "faults/msg");
    if (faults >= 0) std::printf("%-46s %11.1f faults/msg\n", "", faults);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CBenchSummary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAES instructions in use: %s\n", CAes::HardwareAvailable() ? "yes" : "no");
    std::printf("ours against the anchor, ratio = the anchor's time / ours\n");
    for (const char* n : {"4096", "65536"}) {
        Ratio(reporter, std::string("AES-128-ECB encrypt ") + n, std::string("AesOursEncrypt/") + n,
              std::string("AesOpenSslEncrypt/") + n, 0.8);
        Ratio(reporter, std::string("AES-128-ECB decrypt ") + n, std::string("AesOursDecrypt/") + n,
              std::string("AesOpenSslDecrypt/") + n, 0.8);
    }
    for (const char* n : {"64", "4096", "1048576"}) {
        Ratio(reporter, std::string("CRC-32 ") + n + " vs libdeflate", std::string("CrcOurs/") + n,
              std::string("CrcLibdeflate/") + n, 1.0);
        Ratio(reporter, std::string("CRC-32 ") + n + " vs zlib", std::string("CrcOurs/") + n,
              std::string("CrcZlib/") + n, 0);
    }
    for (const char* n : {"4096", "65536", "1048576", "4194304"})
        Ratio(reporter, std::string("encode+decode ") + n + " vs AES", std::string("EncodeDecode/") + n,
              std::string("AesPasses/") + n, std::string(n) == "4096" ? 0.8 : 0.7);
    Ratio(reporter, "zlib message 4096 vs deflate", "ZlibMessage/4096", "ZlibKept/4096", 1.0);
    const double empty = reporter.Ns("EncodeDecode/0");
    if (empty >= 0) std::printf("encode+decode of the 28-byte body: %.0f ns\n", empty);
    benchmark::Shutdown();
    return 0;
}
