// What both connections share: reading a value, and rewriting a statement
// for a database.
#include "server/store/sql/sql.h"

#include <charconv>

namespace qx::sql {

// PostgreSQL cells arrive as text and SQLite's as numbers. The text must parse whole: "42" gives
// 42, while "4.2" or "42 " stops early and throws rather than being cut short. An empty text gives
// 0, as NULL does.
int64_t Row::Int(Field field) const {
  const Value& value = At(field);
  if (const int64_t* number = std::get_if<int64_t>(&value)) return *number;
  const std::string* text = std::get_if<std::string>(&value);
  if (!text || text->empty()) return 0;
  int64_t number = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (ec != std::errc() || end != text->data() + text->size())
    throw StoreError("the database gave \"" + *text + "\" where a whole number belongs");
  return number;
}

// This never throws on the kind of value, so a caller that must tell NULL from an empty text
// checks IsNull first.
std::string Row::String(Field field) const {
  const Value& value = At(field);
  if (const int64_t* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
  if (const std::string* text = std::get_if<std::string>(&value)) return *text;
  return {};
}

// Each of these calls Named on every call, which scans all the columns.
bool Row::IsNull(std::string_view name) const { return IsNull(result_->Named(name)); }
int64_t Row::Int(std::string_view name) const { return Int(result_->Named(name)); }
std::optional<int64_t> Row::MaybeInt(std::string_view name) const { return MaybeInt(result_->Named(name)); }
std::string Row::String(std::string_view name) const { return String(result_->Named(name)); }

// The scan goes on past the first match, so a repeated name is caught even when the wanted column
// comes first.
Field Result::Named(std::string_view name) const {
  int found = -1;
  for (int i = 0; i < Columns(); ++i) {
    if ((*names_)[size_t(i)] != name) continue;
    if (found >= 0) throw StoreError("the statement gives two columns named " + std::string(name));
    found = i;
  }
  if (found < 0) throw StoreError("the statement gives no column named " + std::string(name));
  return Field(found);
}

std::vector<Field> Result::Fields() const {
  std::vector<Field> fields;
  fields.reserve(size_t(Columns()));
  for (int i = 0; i < Columns(); ++i) fields.push_back(Field(i));
  return fields;
}

// A single pass over the characters; only text outside quotes is rewritten.
std::string Expand(std::string_view sql, const Dialect& dialect) {
  std::string out;
  out.reserve(sql.size() + 32);
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    // Copying stops at the next quote of the same kind. In a doubled quote such as 'it''s', the
    // inner pair ends one span and starts the next, so the literal still passes through unchanged.
    // An unclosed quote copies to the end.
    if (c == '\'' || c == '"') {  // a literal or a quoted name, doubled quotes inside included
      const size_t end = sql.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      out.append(sql.substr(i, stop - i));
      i = stop - 1;
    } else if (c == '$' && dialect.questionMarks && i + 1 < sql.size() && sql[i + 1] >= '1' && sql[i + 1] <= '9') {
      out += '?';
    } else if (c == '{') {
      // Without a closing } the hook name is empty, matches no hook and throws.
      const size_t end = sql.find('}', i);
      const std::string_view hook = sql.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1);
      if (hook == "id")
        out.append(dialect.id);
      else if (hook == "now")
        out.append(dialect.now);
      else if (hook == "for_update")
        out.append(dialect.forUpdate);
      else if (hook == "for_no_key_update")
        out.append(dialect.forNoKeyUpdate);
      else
        throw StoreError("unknown SQL hook {" + std::string(hook) + "} in: " + std::string(sql));
      // The loop's increment then steps past the closing brace.
      i = end;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qx::sql
