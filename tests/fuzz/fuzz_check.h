// What every fuzz target shares: a check that stops the run with the broken
// rule named, and the character walk of code page 936 texts, written out
// again here so the targets do not test the text primitives with themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/codepage.h"

#define FUZZ_CHECK(condition)                                                                 \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "fuzz rule broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (false)

namespace fuzz {

inline std::string BytesOf(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The bytes up to the first zero byte: a text of the program never holds one.
inline Text TextOf(const uint8_t* data, size_t size) { return TextFromBytes(BytesOf(data, size)); }

// Byte offset of piece in text from byte from, npos when absent: a plain byte
// search, the reference the character-aware primitives are held to.
inline size_t ByteFind(const Text& text, const Text& piece, size_t from = 0) {
  return text.bytes().find(piece.bytes(), from);
}
inline bool HasBytes(const Text& text, const Text& piece) { return ByteFind(text, piece) != std::string::npos; }

inline bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// True when byte offset `at` (from 0) starts a character of text, walking
// from its first byte; the end of the text counts as a start.
inline bool StartsCharacter(std::string_view text, size_t at) {
  size_t i = 0;
  while (i < at && i < text.size()) i += (IsLead(text[i]) && i + 1 < text.size()) ? 2 : 1;
  return i == at;
}

// True when text is whole characters: it does not end in a lone lead byte.
inline bool WholeCharacters(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (IsLead(text[i])) {
      if (i + 1 >= text.size()) return false;
      i += 2;
    } else {
      i += 1;
    }
  }
  return true;
}

// True when piece occurs in text at a byte offset that starts a character
// (piece's own bytes compared exactly).
inline bool StartsCharacter(const Text& text, size_t at) { return StartsCharacter(text.view(), at); }

inline bool WholeCharacters(const Text& text) { return WholeCharacters(text.view()); }

inline bool OccursAtCharacter(std::string_view text, std::string_view piece) {
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    if (StartsCharacter(text, at)) return true;
  }
  return false;
}
inline bool OccursAtCharacter(const Text& text, const Text& piece) {
  return OccursAtCharacter(text.view(), piece.view());
}

// Runs check on a server answer in both forms the client may meet: any local
// text, and UTF-8 bytes as they arrive, converted the client's way.
template <typename Check>
int CheckAnswerForms(const uint8_t* data, size_t size, size_t most, Check check) {
  if (size > most) return 0;
  check(TextOf(data, size));
  check(Utf8ToLocal(BytesOf(data, size)));
  return 0;
}

}  // namespace fuzz
