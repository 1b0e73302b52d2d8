#pragma once
// Text at the edge to peers: inside the program texts are UTF-8; the game
// server and the lobby speak GBK (code page 936). Convert only there.

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 to GBK, at most maxBytes bytes of output, cut before a character that
// would not fit whole. Input that is not valid UTF-8, or a character GBK has no
// code for, becomes '?' (one per bad byte / per character) and conversion goes on.
std::string Utf8ToGbk(std::string_view utf8, size_t maxBytes = std::string_view::npos);

// GBK to UTF-8. A byte sequence that is not GBK becomes U+FFFD (one per bad
// byte) and conversion goes on; a lead byte cut off at the end becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// The longest prefix of gbk of at most maxBytes bytes that does not end inside a
// two-byte character (lead byte 0x81..0xFE followed by its trail byte). A lead
// byte with nothing after it is half a character and is dropped too.
std::string_view GbkCut(std::string_view gbk, size_t maxBytes);

// The same rule for UTF-8 text: longest prefix of at most maxBytes bytes that
// does not end inside a character.
std::string_view Utf8Cut(std::string_view utf8, size_t maxBytes);
