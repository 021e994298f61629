// Texts of the program: byte strings in code page 936 (GBK), and the
// primitives every answer of the server is cut up with. Positions count
// bytes and start at 1; a search gives -1 when nothing is found.
//
// Trap: a trail byte of a GBK character can equal '|', '@', '*' or an ASCII
// letter. Every search, replacement and split here walks the text from its
// first byte and never matches from the second byte of a character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

using Text = std::string;   // code page 936, ends at its first zero byte
using Bytes = std::string;  // counted bytes, may hold zero bytes

// The bytes up to their first zero byte, all of them when there is none.
Text TextFromBytes(const Bytes& bytes);

// True when byte i of text starts a character (is not the trail byte of a
// double-byte character); i counts from 0.
bool IsCharStart(std::string_view text, size_t i);

// First occurrence of what at or after position start; ignoreCase folds
// ASCII letters only. An empty what is never found.
int Find(std::string_view text, std::string_view what, int start = 1, bool ignoreCase = false);
// Last occurrence; with before > 0, the last one that ends before position
// before (that is, lies wholly in the first before-1 bytes).
int FindLast(std::string_view text, std::string_view what, int before = 0, bool ignoreCase = false);
bool Contains(std::string_view text, std::string_view what, bool ignoreCase = false);

// Every occurrence of what replaced by with, scanning left to right.
Text Replace(std::string_view text, std::string_view what, std::string_view with, bool ignoreCase = false);

// Pieces between separators: empty inner pieces are kept, an empty piece after
// the last separator is dropped, "" gives none.
std::vector<Text> Split(std::string_view text, std::string_view separator);
// The pieces joined with separator between them.
Text Join(const std::vector<Text>& pieces, std::string_view separator);

// Removes the single-byte space and the double-byte space A1 A1 at both ends.
Text Trim(std::string_view text);

// Byte parts; a count of 0 or less, or a start outside the text, gives "".
Text Left(std::string_view text, int count);
Text Right(std::string_view text, int count);
Text Mid(std::string_view text, int start, int count = -1);  // -1: to the end

// Leading whole number as atoi reads it, leading decimal number as atof reads
// it; 0 when the text has none. Always as in the "C" locale (a "." decimal
// point), whatever the user's locale.
int ToInt(std::string_view text);
double ToNumber(std::string_view text);
// A real number as printf "%.13g" prints it in the "C" locale; a whole number in decimal.
Text NumberText(double value);
Text IntText(long long value);

Text AsciiLower(std::string_view text);
Text AsciiUpper(std::string_view text);
