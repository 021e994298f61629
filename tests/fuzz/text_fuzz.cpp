// The text primitives of net/text.h against a plain reference: searches give
// positions inside the text that start a character, never one inside a
// double-byte character; split then join gives the text back; the parts and
// the number readings keep their rules.
// Input: option byte, number byte, then text, what and with separated by zero bytes.
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "net/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// starts[i]: byte i (from 0) starts a character; the end counts as a start.
std::vector<bool> CharacterStarts(std::string_view text) {
  std::vector<bool> starts(text.size() + 1, false);
  size_t i = 0;
  while (i < text.size()) {
    starts[i] = true;
    i += (fuzz::IsLead(text[i]) && i + 1 < text.size()) ? 2 : 1;
  }
  starts[text.size()] = true;
  return starts;
}

// Compares character by character: only a character that is one ASCII letter
// may match in another case.
bool MatchesHere(std::string_view text, size_t at, std::string_view what, const std::vector<bool>& whatStarts,
                 bool ignoreCase) {
  if (at + what.size() > text.size()) return false;
  for (size_t k = 0; k < what.size(); ++k) {
    unsigned char a = text[at + k], b = what[k];
    bool ascii = whatStarts[k] && b < 0x80;
    if (ignoreCase && ascii ? Fold(a) != Fold(b) : a != b) return false;
  }
  return true;
}

int ReferenceFind(std::string_view text, std::string_view what, int start, bool ignoreCase) {
  if (what.empty()) return -1;
  const std::vector<bool> starts = CharacterStarts(text), whatStarts = CharacterStarts(what);
  size_t from = start < 1 ? 0 : size_t(start - 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (i >= from && starts[i] && MatchesHere(text, i, what, whatStarts, ignoreCase)) return int(i) + 1;
  }
  return -1;
}

int ReferenceFindLast(std::string_view text, std::string_view what, int before, bool ignoreCase) {
  if (what.empty()) return -1;
  const std::vector<bool> starts = CharacterStarts(text), whatStarts = CharacterStarts(what);
  size_t limit = before > 0 ? std::min(text.size(), size_t(before - 1)) : text.size();
  int found = -1;
  for (size_t i = 0; i + what.size() <= limit; ++i) {
    if (starts[i] && MatchesHere(text, i, what, whatStarts, ignoreCase)) found = int(i) + 1;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1024) return 0;
  const unsigned char options = data[0];
  const int number = static_cast<signed char>(data[1]);
  std::vector<std::string> parts;
  std::string rest = fuzz::BytesOf(data + 2, size - 2);
  for (size_t at = 0;;) {
    size_t zero = rest.find('\0', at);
    parts.push_back(rest.substr(at, zero == std::string::npos ? std::string::npos : zero - at));
    if (zero == std::string::npos) break;
    at = zero + 1;
  }
  parts.resize(std::max<size_t>(parts.size(), 3));
  const Text text(parts[0]);
  const Text what(parts[1]);
  const Text with(parts[2]);
  const bool ignoreCase = options & 1;
  const int n = options & 2 ? number : number * 37;  // reach beyond a byte now and then

  FUZZ_CHECK(TextFromBytes(rest) == text);
  const std::vector<bool> starts = CharacterStarts(text.view());
  for (size_t i = 0; i <= text.size() && i < 64; ++i) FUZZ_CHECK(IsCharStart(text, i) == starts[i]);

  // Searches.
  FUZZ_CHECK(Find(text, what, n, ignoreCase) == ReferenceFind(text.view(), what.view(), n, ignoreCase));
  FUZZ_CHECK(FindLast(text, what, n, ignoreCase) == ReferenceFindLast(text.view(), what.view(), n, ignoreCase));
  FUZZ_CHECK(Contains(text, what, ignoreCase) == (ReferenceFind(text.view(), what.view(), 1, ignoreCase) > 0));

  // Split and join.
  const std::vector<Text> pieces = Split(text, what);
  const Text joined = Join(pieces, what);
  FUZZ_CHECK(joined == text || (!what.empty() && joined + what == text));
  if (text.empty()) FUZZ_CHECK(pieces.empty());
  if (!what.empty()) {
    size_t offset = 0;
    for (const Text& piece : pieces) {
      FUZZ_CHECK(text.bytes().compare(offset, piece.size(), piece.bytes()) == 0);
      if (fuzz::WholeCharacters(what)) {
        // A separator of whole characters cuts only between characters.
        FUZZ_CHECK(starts[offset]);
        FUZZ_CHECK(starts[offset + piece.size()]);
        FUZZ_CHECK(ReferenceFind(piece.view(), what.view(), 1, false) < 0);
      }
      offset += piece.size() + what.size();
    }
  }

  // Replace: nothing found, nothing changed; replacing a text by itself keeps it.
  const Text replaced = Replace(text, what, with, ignoreCase);
  if (ReferenceFind(text.view(), what.view(), 1, ignoreCase) < 0) FUZZ_CHECK(replaced == text);
  FUZZ_CHECK(Replace(text, what, what, false) == text);
  if (!what.empty() && fuzz::WholeCharacters(what) && fuzz::WholeCharacters(with)) {
    // Every occurrence was replaced: counting them the reference's way gives the length.
    size_t found = 0;
    for (int at = ReferenceFind(text.view(), what.view(), 1, ignoreCase); at > 0;
         at = ReferenceFind(text.view(), what.view(), at + int(what.size()), ignoreCase))
      ++found;
    FUZZ_CHECK(replaced.size() == text.size() + found * with.size() - found * what.size());
  }

  // Trim: a part of the text at a character start, trimmed once for all.
  const Text trimmed = Trim(text);
  FUZZ_CHECK(Trim(trimmed) == trimmed);
  FUZZ_CHECK(trimmed.empty() || fuzz::OccursAtCharacter(text, trimmed));
  FUZZ_CHECK(trimmed.empty() || trimmed.front() != ' ');

  // Byte parts.
  const size_t length = text.size();
  const size_t count = n <= 0 ? 0 : std::min<size_t>(length, size_t(n));
  FUZZ_CHECK(Left(text, n) == Text(text.bytes().substr(0, count)));
  FUZZ_CHECK(Right(text, n) == Text(text.bytes().substr(length - count)));
  const int start = options & 4 ? n : int(what.size()) + 1;
  const Text mid = Mid(text, start, options & 8 ? -1 : n);
  if (start < 1 || size_t(start) > length)
    FUZZ_CHECK(mid.empty());
  else
    FUZZ_CHECK(text.bytes().compare(size_t(start - 1), mid.size(), mid.bytes()) == 0);
  FUZZ_CHECK(Mid(text, start, 0).empty());

  // Numbers: any text reads without harm; printed numbers read back.
  const int whole = ToInt(text);
  const double real = ToNumber(text);
  FUZZ_CHECK(ToInt(IntText(whole)) == whole);
  if (std::isfinite(real)) FUZZ_CHECK(NumberText(ToNumber(NumberText(real))) == NumberText(real));
  long long wide = 0;
  std::memcpy(&wide, rest.data(), std::min(sizeof wide, rest.size()));
  const Text wideText = IntText(wide);
  FUZZ_CHECK(ToInt(wideText) == (wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : int(wide)));

  // Case folding touches ASCII letters that start a character, nothing else.
  const Text lower = AsciiLower(text), upper = AsciiUpper(text);
  FUZZ_CHECK(lower.size() == length && upper.size() == length);
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = text[i];
    bool letter = starts[i] && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (!letter) FUZZ_CHECK(lower[i] == text[i] && upper[i] == text[i]);
  }
  return 0;
}
