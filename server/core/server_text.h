// Small text helpers of the server: query parsing as the client joins its
// URLs, the credential form of member texts, code page 936 byte counts,
// Base64 and the printing of amounts. Pure functions, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

// Query pairs in the order sent. Values are taken as sent: "+" stays "+";
// "%XX" is decoded (the client never sends it, a browser may).
using Query = std::vector<std::pair<std::string, std::string>>;
Query ParseQuery(std::string_view query);
// The same into pairs, using the room their strings already have: a query
// parsed again and again this way allocates nothing once warm.
void ParseQueryInto(std::string_view query, Query& pairs);
// The value of key, or nullopt when the key is missing.
std::optional<std::string> QueryValue(const Query& query, std::string_view key);

std::string PercentDecode(std::string_view text);

std::string Base64Encode(std::string_view bytes);
// Strict RFC 4648 decoding; the "=" fill may be left out. nullopt on any
// character outside the alphabet or a malformed length.
std::optional<std::string> Base64Decode(std::string_view text);

// The client's query form of a member text: Base64 of its UTF-8 bytes with
// every "+" written as "@". Gives the UTF-8 text, or nullopt when the value
// is not that form, not UTF-8, or holds control characters.
std::optional<std::string> DecodeCredential(std::string_view value);
// The reverse, for tests and tools.
std::string EncodeCredential(std::string_view utf8);

bool IsValidUtf8(std::string_view text);
// At most maxChars characters of text as UTF-8 a page may show: a broken
// sequence and NUL become U+FFFD, and a cut never splits a character.
std::string CleanUtf8(std::string_view text, size_t maxChars);
// The number of characters of text, a broken byte counting as one.
size_t CharCount(std::string_view text);
// Byte length of a UTF-8 text in code page 936, or nullopt when a character
// has no code page 936 form. The client's limits are counted this way.
std::optional<size_t> CodePage936Length(std::string_view utf8);

// True when the UTF-8 text holds a control character (Unicode Cc) or an
// invisible format character such as a direction override (Cf).
bool HasControlOrFormat(std::string_view utf8);
// A new account: no control or format characters and no blank (ASCII or
// ideographic space) at either end, which would make "ab" and "ab " two
// members that look alike.
bool SoundNewAccount(std::string_view utf8);
// The text with every byte that is not printable UTF-8 (controls, format
// characters, broken sequences) written as \xHH or \u{HHHH}, for printing
// stored texts to an operator's terminal.
std::string TerminalSafe(std::string_view text);
// The same for at most maxChars characters of text, cut at a character
// boundary with "…" and the full size after it: a hostile 5 MB line prints
// as one short line.
std::string TerminalSafe(std::string_view text, size_t maxChars);
// How long a text an operator command prints from outside may be.
inline constexpr size_t kShownChars = 200;

// Amounts are kept in cents (fen) and printed as yuan the way printf "%.13g"
// prints them: 1250 -> "12.5", 10000 -> "100".
std::string YuanText(int64_t cents);
// "12", "12.5", "0.25" -> cents; nullopt for anything else (signs, blanks,
// more than two decimals, absurd sizes).
std::optional<int64_t> ParseYuan(std::string_view text);

// A rebate share of 0 to 1 as typed, read with a "." whatever the
// operator's locale says; nullopt for anything else.
std::optional<double> ParseShare(std::string_view text);
// A share as an operator may give it: 0 to 1 in plain digits with at most six
// decimals. The stores count shares in millionths, so a finer one would be
// rounded without a word.
bool IsShareText(std::string_view text);

// The escaping of Html (core/html.h), for a text that leaves as a string.
std::string HtmlEscape(std::string_view text);

}  // namespace qx
