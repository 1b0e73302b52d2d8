// The support library's hot paths beside their usual yardsticks: our AES-ECB
// against OpenSSL's EVP aes-128-ecb, our CRC-32 against zlib's crc32, and the
// whole encode and decode of a message. Prints the ratios at the end.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

void CrcZlib(benchmark::State& state) {
    auto in = Data(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, in.data(), uInt(in.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// A message of this many data bytes, encoded as the client sends it (stored, AES-128)
// and decoded as the socket receives it, with one codec kept per connection.
void EncodeDecode(benchmark::State& state) {
    auto data = Data(size_t(state.range(0)));
    MSG_RECORD rec{};
    rec.code = 221080;
    SetMessageData(&rec, data.data(), int32_t(data.size()));
    CPacketCodec codec(kKey, 128, QEL_TRANSFORM_AES, 0);
    CByteBuffer chunks;
    std::vector<uint8_t> wire;
    for (auto _ : state) {
        EncodeMessage(rec, codec, chunks, kMaxFragment);
        wire.assign(kMsgHeadSize, 0);
        wire.insert(wire.end(), chunks.GetAt(0), chunks.GetAt(0) + chunks.GetSize());
        MSG_HEAD head;
        MSG_RECORD back;
        if (!DecodeMessage(wire.data(), uint32_t(wire.size()), head, back, codec, kMaxFragment))
            state.SkipWithError("decode failed");
        FreeMessageData(&back);
    }
    FreeMessageData(&rec);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(AesOursEncrypt)->Arg(4096)->Arg(65536);
BENCHMARK(AesOpenSslEncrypt)->Arg(4096)->Arg(65536);
BENCHMARK(AesOursDecrypt)->Arg(4096)->Arg(65536);
BENCHMARK(AesOpenSslDecrypt)->Arg(4096)->Arg(65536);
BENCHMARK(CrcOurs)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(CrcZlib)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(EncodeDecode)->Arg(0)->Arg(4096)->Arg(65536); // 0 data bytes: the 28-byte body

// Console output as usual, and the throughput of each run kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rate[r.benchmark_name()] = it->second.value;
            nsPerIter[r.benchmark_name()] =
                r.GetAdjustedRealTime() * (r.time_unit == benchmark::kNanosecond    ? 1.0
                                           : r.time_unit == benchmark::kMicrosecond ? 1e3
                                           : r.time_unit == benchmark::kMillisecond ? 1e6
                                                                                    : 1e9);
        }
    }
    std::map<std::string, double> rate, nsPerIter;
};

void Ratio(const SummaryReporter& s, const char* what, const std::string& ours, const std::string& theirs,
           double target) {
    auto a = s.rate.find(ours), b = s.rate.find(theirs);
    if (a == s.rate.end() || b == s.rate.end() || b->second == 0) return;
    double r = a->second / b->second;
    std::printf("%-28s %6.2f  (target >= %.2f) %s\n", what, r, target, r >= target ? "ok" : "BELOW TARGET");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAES instructions in use: %s\n", CAes::HardwareAvailable() ? "yes" : "no");
    std::printf("ratio (ours / reference throughput)\n");
    for (const char* n : {"4096", "65536"}) {
        Ratio(reporter, (std::string("AES-128-ECB encrypt ") + n).c_str(), std::string("AesOursEncrypt/") + n,
              std::string("AesOpenSslEncrypt/") + n, 0.8);
        Ratio(reporter, (std::string("AES-128-ECB decrypt ") + n).c_str(), std::string("AesOursDecrypt/") + n,
              std::string("AesOpenSslDecrypt/") + n, 0.8);
    }
    for (const char* n : {"64", "4096", "65536"})
        Ratio(reporter, (std::string("CRC-32 ") + n).c_str(), std::string("CrcOurs/") + n,
              std::string("CrcZlib/") + n, 1.0);
    for (const char* n : {"0", "4096", "65536"}) {
        auto it = reporter.nsPerIter.find(std::string("EncodeDecode/") + n);
        if (it == reporter.nsPerIter.end()) continue;
        std::printf("encode+decode, %5s data bytes: %8.0f ns%s\n", n, it->second,
                    std::string(n) == "4096" ? (it->second < 5000 ? "  (target < 5000 ns) ok"
                                                                  : "  (target < 5000 ns) ABOVE TARGET")
                                             : "");
    }
    benchmark::Shutdown();
    return 0;
}
