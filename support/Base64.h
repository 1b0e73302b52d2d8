#pragma once
// Base64 of RFC 4648 (alphabet A-Z a-z 0-9 + /, "=" padding), for the HTTP
// proxy's Basic credentials.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CBase64 {
  public:
    CBase64();
    virtual ~CBase64() = default;

    // Text form: a CR LF after every 72 characters of output. Returns 1.
    int Encode(std::string_view bytes, std::string& text);
    // Byte-array form: the same characters without line breaks. Returns 1. The
    // form for header lines, which a line break would cut.
    int Encode(std::string_view bytes, std::vector<uint8_t>& byteArray);

    // Skip TAB, LF, CR and space; read groups of four characters up to the end or
    // "=". An invalid character or a group cut off by the end gives an empty
    // result and 0. Returns 1 only when the text ends with "=" padding; a complete
    // unpadded text gives its bytes and 0.
    int Decode(std::string_view text, std::vector<uint8_t>& bytes);
    int Decode(const std::vector<uint8_t>& byteArray, std::vector<uint8_t>& bytes);

  private:
    void InitDecodeTable();
    static void EncodeTo(std::string_view bytes, std::string& out, bool lineBreaks);

    uint8_t decode_[256];
};
