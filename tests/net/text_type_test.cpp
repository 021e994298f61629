// The client's code page 936 text and UTF-8 bytes are different types: the
// compiler refuses to pass one where the other is expected. Checked when this
// file compiles; a conversion that sneaks back in breaks the build.
#include <string>
#include <string_view>
#include <type_traits>

#include "net/codepage.h"
#include "net/text.h"

namespace {

// Neither converts to the other, nor to the view the UTF-8 functions take.
static_assert(!std::is_convertible_v<Text, std::string>);
static_assert(!std::is_convertible_v<Text, const std::string&>);
static_assert(!std::is_convertible_v<Text, std::string_view>);
static_assert(!std::is_convertible_v<std::string, Text>);
static_assert(!std::is_convertible_v<std::string_view, Text>);
static_assert(!std::is_convertible_v<const char*, Text>);

// Bytes become a text only when the code says so.
static_assert(std::is_constructible_v<Text, std::string>);
static_assert(std::is_constructible_v<Text, std::string_view>);
// An ASCII literal reads the same in both encodings and converts.
static_assert(std::is_convertible_v<const char (&)[4], Text>);

// Functions that take UTF-8 cannot be called with a text, and those that take
// a text cannot be called with UTF-8 bytes.
template <typename T>
concept Utf8Argument = requires(const T& t) {
  Utf8ToLocal(t);
};
template <typename T>
concept Utf16FromUtf8Argument = requires(const T& t) {
  Utf8ToUtf16(t);
};
template <typename T>
concept LocalArgument = requires(const T& t) {
  LocalToUtf8(t);
};
template <typename T>
concept SearchableText = requires(const T& t) {
  Find(t, t);
};

static_assert(!Utf8Argument<Text>);
static_assert(Utf8Argument<std::string>);
static_assert(!Utf16FromUtf8Argument<Text>);
static_assert(Utf16FromUtf8Argument<std::string>);
static_assert(!LocalArgument<std::string>);
static_assert(LocalArgument<Text>);
static_assert(!SearchableText<std::string>);
static_assert(SearchableText<Text>);

// Comparing across encodings does not compile either.
template <typename A, typename B>
concept Comparable = requires(const A& a, const B& b) {
  a == b;
};
static_assert(!Comparable<Text, std::string>);
static_assert(!Comparable<std::string, Text>);
static_assert(Comparable<Text, Text>);

}  // namespace
