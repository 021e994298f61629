// Encodings of member texts for URLs and for the saved login: Base64, the
// query form of a credential, and percent-encoding. Pure functions.
#pragma once

#include "net/text.h"

// Index of c in the RFC 4648 Base64 alphabet, -1 when it is not in it.
int Base64AlphabetIndex(unsigned char c);

// RFC 4648 Base64 with "=" fill; no bytes give "". ASCII, so the same bytes
// in code page 936 and in UTF-8.
std::string Base64Encode(const Bytes& bytes);

// The wallet answers' decoder, with its quirks kept: blanks and CR LF pairs are
// removed; a byte outside the alphabet ("=", "@", ...) ends its group and its
// value stands in that slot; slots not reached keep the previous group's
// values; the result is shortened by 5-k bytes when the last group stopped at
// slot k. Input without trailing "=" keeps up to two zero bytes at the end.
Bytes Base64Decode(const Text& text);

// Base64 of the UTF-8 bytes of a code page 936 text, "+" written as "@":
// safe to put into a query without more escaping.
Text EncodeCredential(const Text& text);

// keepSafe: "-", ".", digits and ASCII letters pass, every other byte becomes
// "%XX" (upper-case hex); utf8First: encode the UTF-8 bytes of the text.
Text UrlEncode(const Text& text, bool keepSafe, bool utf8First);
// "%XX" (either case) gives its byte, everything else is copied ("+" stays);
// a "%" not followed by two hex digits is copied as it is.
Text UrlDecode(const Text& text, bool fromUtf8);
