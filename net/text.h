// Texts of the program: byte strings in code page 936 (GBK), and the
// primitives every answer of the server is cut up with. Positions count
// bytes and start at 1; a search gives -1 when nothing is found.
//
// Trap: a trail byte of a GBK character can equal '|', '@', '*' or an ASCII
// letter. Every search, replacement and split here walks the text from its
// first byte and never matches from the second byte of a character.
#pragma once

#include <compare>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::string;  // counted bytes, may hold zero bytes

// Code page 936 text, ending at its first zero byte. A type of its own so that
// it cannot be mixed up with the UTF-8 std::string of ssq/, player/ and the
// server: bytes become a Text only explicitly (Text(bytes), TextFromBytes,
// Utf8ToLocal, Local) and leave it only through bytes(). A literal converts
// implicitly with its bytes as written, so it must be ASCII (the same in both
// encodings) or code page 936 in escapes ("\xA1\xA1"); a Chinese literal is
// UTF-8 in the source and goes through Local().
class Text {
 public:
  Text() = default;
  template <size_t N>
  Text(const char (&literal)[N]) : bytes_(literal) {}  // NOLINT(google-explicit-constructor)
  explicit Text(std::string bytes) : bytes_(std::move(bytes)) {}
  explicit Text(std::string_view bytes) : bytes_(bytes) {}
  explicit Text(const char* bytes) : bytes_(bytes) {}
  Text(size_t count, char c) : bytes_(count, c) {}

  const std::string& bytes() const& { return bytes_; }
  std::string bytes() && { return std::move(bytes_); }
  std::string_view view() const { return bytes_; }
  const char* c_str() const { return bytes_.c_str(); }
  const char* data() const { return bytes_.data(); }

  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  char operator[](size_t i) const { return bytes_[i]; }
  char& operator[](size_t i) { return bytes_[i]; }
  char front() const { return bytes_.front(); }
  char back() const { return bytes_.back(); }
  std::string::const_iterator begin() const { return bytes_.begin(); }
  std::string::const_iterator end() const { return bytes_.end(); }

  void clear() { bytes_.clear(); }
  void reserve(size_t n) { bytes_.reserve(n); }
  void resize(size_t n) { bytes_.resize(n); }
  void push_back(char c) { bytes_.push_back(c); }
  void pop_back() { bytes_.pop_back(); }
  Text& operator+=(const Text& more) {
    bytes_ += more.bytes_;
    return *this;
  }
  Text& operator+=(char c) {
    bytes_ += c;
    return *this;
  }
  friend Text operator+(Text a, const Text& b) { return a += b; }
  friend Text operator+(Text a, char c) { return a += c; }
  friend bool operator==(const Text&, const Text&) = default;
  friend std::strong_ordering operator<=>(const Text&, const Text&) = default;

 private:
  std::string bytes_;
};

// Writes the bytes as they are (test messages); it converts nothing.
std::ostream& operator<<(std::ostream& out, const Text& text);

// The bytes up to their first zero byte, all of them when there is none: as
// code page 936 text, or as the UTF-8 the server answers in.
Text TextFromBytes(const Bytes& bytes);
std::string Utf8FromBytes(const Bytes& bytes);

// True when byte i of text starts a character (is not the trail byte of a
// double-byte character); i counts from 0.
bool IsCharStart(const Text& text, size_t i);

// First occurrence of what at or after position start; ignoreCase folds
// ASCII letters only. An empty what is never found.
int Find(const Text& text, const Text& what, int start = 1, bool ignoreCase = false);
// Last occurrence; with before > 0, the last one that ends before position
// before (that is, lies wholly in the first before-1 bytes).
int FindLast(const Text& text, const Text& what, int before = 0, bool ignoreCase = false);
bool Contains(const Text& text, const Text& what, bool ignoreCase = false);

// Every occurrence of what replaced by with, scanning left to right.
Text Replace(const Text& text, const Text& what, const Text& with, bool ignoreCase = false);

// Pieces between separators: empty inner pieces are kept, an empty piece after
// the last separator is dropped, "" gives none.
std::vector<Text> Split(const Text& text, const Text& separator);
// The pieces joined with separator between them.
Text Join(const std::vector<Text>& pieces, const Text& separator);

// Removes the single-byte space and the double-byte space A1 A1 at both ends.
Text Trim(const Text& text);

// Byte parts; a count of 0 or less, or a start outside the text, gives "".
Text Left(const Text& text, int count);
Text Right(const Text& text, int count);
Text Mid(const Text& text, int start, int count = -1);  // -1: to the end

// Leading whole number as atoi reads it, leading decimal number as atof reads
// it; 0 when the text has none. Always as in the "C" locale (a "." decimal
// point), whatever the user's locale.
int ToInt(const Text& text);
double ToNumber(const Text& text);
// A real number as printf "%.13g" prints it in the "C" locale; a whole number in decimal.
Text NumberText(double value);
Text IntText(long long value);

Text AsciiLower(const Text& text);
Text AsciiUpper(const Text& text);
