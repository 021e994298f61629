/*
 * Turns the JSON answer of a draw-results feed into checked draws. ReadDrawFeed first checks the
 * answer's size, its JSON form and its state, then reads each result item with ReadOne. ReadOne
 * checks the code, the date with its weekday, and the red and blue numbers with CheckDraw, then
 * reads the optional figures and the prize grades. The draws are then sorted by issue, and
 * CheckOrder is run on each neighbouring pair. Any bad item stops the whole read with one error,
 * so a FeedRead holds either every draw or none of them.
 */
#include "server/core/draw_feed.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "server/core/server_text.h"

namespace qx {

namespace {

using Json = nlohmann::json;

// Most digits an amount may have: far beyond any pool, well within long long.
constexpr size_t kMostAmountDigits = 15;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A figure of the feed, given as a decimal string (the documented form) or a
// plain JSON number.
bool ReadFigure(const Json& value, std::optional<long long>& figure) {
  // A string goes through ReadFeedAmount, so "" or "-" clears the figure. nlohmann parses
  // non-negative integers as unsigned, so the signed-integer case below can only be a negative
  // number. Floats, booleans and objects fall through to false, and JSON null clears the figure.
  if (value.is_string()) return ReadFeedAmount(value.get_ref<const std::string&>(), figure);
  if (value.is_number_unsigned()) {
    const auto number = value.get<unsigned long long>();
    // Values of 10^18 and above are refused, so the cast to long long below cannot overflow.
    if (number >= 1'000'000'000'000'000ULL) return false;
    figure = static_cast<long long>(number);
    return true;
  }
  if (value.is_number_integer()) return false;  // negative
  return value.is_null() ? (figure.reset(), true) : false;
}

// "03,09,14,22,27,32" or "01": numbers of one or two digits joined by commas.
bool ReadNumbers(std::string_view text, std::vector<int>& numbers) {
  numbers.clear();
  // Every piece between commas must trim to one or two digits, so "", "3,,4" and a trailing comma
  // all fail. For example "03, 9" gives {3, 9}.
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view piece = Trimmed(text.substr(0, comma));
    if (!AllDigits(piece) || piece.size() > 2) return false;
    numbers.push_back(piece.size() == 1 ? piece[0] - '0' : (piece[0] - '0') * 10 + (piece[1] - '0'));
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// "2026-08-23(日)": the day, and its weekday in brackets when given, which
// must agree with the day.
bool ReadDate(std::string_view text, std::string& date) {
  text = Trimmed(text);
  // The first ten characters must be the day itself, and DayNumber must accept them before
  // anything after them is looked at.
  if (text.size() < 10) return false;
  const std::optional<long> day = DayNumber(text.substr(0, 10));
  if (!day) return false;
  date = std::string(text.substr(0, 10));
  std::string_view weekday = Trimmed(text.substr(10));
  if (weekday.empty()) return true;
  // An opening and a closing bracket are each stripped at most once, in either ASCII or full-width
  // form.
  for (std::string_view open : {"(", "（"}) {
    if (weekday.starts_with(open)) weekday.remove_prefix(open.size());
  }
  for (std::string_view close : {")", "）"}) {
    if (weekday.ends_with(close)) weekday.remove_suffix(close.size());
  }
  static const std::string_view kNames[] = {"日", "一", "二", "三", "四", "五", "六"};
  // The day count is shifted so that 0 maps to index 4, Thursday, in a Sunday-first table. The
  // extra +7 keeps days before 1970 non-negative: day -1 gives (3 % 7 + 7) % 7 = 3, Wednesday.
  const long sundayFirst = ((*day + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
  // The weekday may be the bare character or the same character prefixed with the two-character
  // weekday word.
  return Trimmed(weekday) == kNames[sundayFirst] ||
         Trimmed(weekday) == std::string("星期") + std::string(kNames[sundayFirst]);
}

const Json* Field(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Reads one draw of the result list; "" or what is wrong with it.
std::string ReadOne(const Json& item, FeedDraw& out) {
  if (!item.is_object()) return "not an object";
  const Json* code = Field(item, "code");
  if (code == nullptr) return "no code";
  if (!code->is_string() || !AllDigits(code->get_ref<const std::string&>()) ||
      code->get_ref<const std::string&>().size() != 7)
    return "code is not seven digits";
  // The issue is set before any later check can fail, so ReadDrawFeed can name a failing draw by
  // its issue.
  out.draw.issue = std::stoi(code->get<std::string>());

  const Json* date = Field(item, "date");
  if (date == nullptr) return "no date";
  if (!date->is_string() || !ReadDate(date->get_ref<const std::string&>(), out.draw.date))
    return "date is not YYYY-MM-DD of a real day (with its weekday)";

  std::vector<int> numbers;
  const Json* red = Field(item, "red");
  if (red == nullptr) return "no red numbers";
  if (!red->is_string() || !ReadNumbers(red->get_ref<const std::string&>(), numbers) || numbers.size() != 6)
    return "red is not six numbers joined by commas";
  // ReadNumbers has already checked that there are exactly six numbers, so the copy fills the
  // whole red array.
  std::copy(numbers.begin(), numbers.end(), out.draw.reds.begin());
  const Json* blue = Field(item, "blue");
  if (blue == nullptr) return "no blue number";
  if (!blue->is_string() || !ReadNumbers(blue->get_ref<const std::string&>(), numbers) || numbers.size() != 1)
    return "blue is not one number";
  out.draw.blue = numbers[0];
  if (std::string reason = CheckDraw(out.draw); !reason.empty()) return reason;

  // Pool and sales may be absent; absent or null leaves them unset.
  if (const Json* pool = Field(item, "poolmoney"); pool != nullptr && !ReadFigure(*pool, out.poolYuan))
    return "pool is not an amount";
  if (const Json* sales = Field(item, "sales"); sales != nullptr && !ReadFigure(*sales, out.salesYuan))
    return "sales are not an amount";

  const Json* grades = Field(item, "prizegrades");
  // A missing or null grade list is a draw whose prizes are not announced yet, and it is still
  // accepted.
  if (grades == nullptr || grades->is_null()) return "";  // not announced yet
  if (!grades->is_array()) return "prize grades are not a list";
  for (const Json& grade : *grades) {
    if (!grade.is_object()) return "a prize grade is not an object";
    PrizeGrade read;
    const Json* type = Field(grade, "type");
    std::optional<long long> typeNumber;
    // A type must be a present, non-null figure from 1 to 99; winner and prize figures may be left
    // unset.
    if (type == nullptr || !ReadFigure(*type, typeNumber) || !typeNumber || *typeNumber < 1 || *typeNumber > 99)
      return "a prize grade has no type of 1..99";
    read.type = static_cast<int>(*typeNumber);
    const Json* winners = Field(grade, "typenum");
    const Json* money = Field(grade, "typemoney");
    if (winners != nullptr && !ReadFigure(*winners, read.winners))
      return "winners of prize type " + std::to_string(read.type) + " are not a number";
    if (money != nullptr && !ReadFigure(*money, read.yuanPerBet))
      return "prize of type " + std::to_string(read.type) + " is not an amount";
    const bool seen =
        std::any_of(out.grades.begin(), out.grades.end(), [&](const PrizeGrade& g) { return g.type == read.type; });
    if (seen) return "prize type " + std::to_string(read.type) + " appears twice";
    out.grades.push_back(read);
  }
  // Grades end up in ascending type order, whatever their order in the feed.
  std::sort(out.grades.begin(), out.grades.end(), [](const PrizeGrade& a, const PrizeGrade& b) {
    return a.type < b.type;
  });
  return "";
}

FeedRead Failure(std::string error) { return FeedRead{{}, std::move(error)}; }

}  // namespace

// Whole yuan only: spaces are trimmed, and at most 15 digits with no sign or decimal point are
// accepted. For example " 1200 " gives 1200.
bool ReadFeedAmount(std::string_view text, std::optional<long long>& amount) {
  text = Trimmed(text);
  if (text.empty() || text == "-") {
    amount.reset();
    return true;
  }
  if (!AllDigits(text) || text.size() > kMostAmountDigits) return false;
  amount = std::stoll(std::string(text));
  return true;
}

std::string QuotedFromFeed(std::string_view text) {
  // Feed text is shortened to kQuotedFeedChars characters by CleanUtf8, and an ellipsis is added
  // only when the original had more characters than that.
  return CleanUtf8(text, kQuotedFeedChars) + (CharCount(text) > kQuotedFeedChars ? "…" : "");
}

bool GradesComplete(const std::vector<PrizeGrade>& grades) {
  // Complete means prize types 1 to 6 are each present with both a winner count and a per-bet
  // prize. Types above 6 are not required.
  for (int type = 1; type <= 6; ++type) {
    const auto it = std::find_if(grades.begin(), grades.end(), [&](const PrizeGrade& g) { return g.type == type; });
    if (it == grades.end() || !it->winners || !it->yuanPerBet) return false;
  }
  return true;
}

FeedRead ReadDrawFeed(std::string_view answer) {
  // The size is checked before parsing; the shift by 20 gives the limit in whole MB for the
  // message.
  if (answer.size() > kMostFeedBytes)
    return Failure("the answer is larger than " + std::to_string(kMostFeedBytes >> 20) + " MB");
  // Parsing with exceptions off marks bad JSON as discarded instead of throwing.
  const Json root = Json::parse(answer.begin(), answer.end(), nullptr, false);
  if (root.is_discarded()) return Failure("the answer is not JSON");
  if (!root.is_object()) return Failure("the answer is not a JSON object");
  if (const Json* state = Field(root, "state"); state != nullptr) {
    std::optional<long long> number;
    // A state that is present must read as exactly 0. A null state leaves the optional empty,
    // which also compares unequal to 0, so it counts as a refusal.
    if (!ReadFigure(*state, number) || number != 0) {
      const Json* message = Field(root, "message");
      return Failure("the feed refused the query" + (message != nullptr && message->is_string()
                                                         ? ": " + QuotedFromFeed(message->get_ref<const std::string&>())
                                                         : ""));
    }
  }
  const Json* result = Field(root, "result");
  if (result == nullptr) return Failure("the answer has no result list");
  if (!result->is_array()) return Failure("the answer's result is not a list");

  FeedRead read;
  read.draws.reserve(result->size());
  for (size_t i = 0; i < result->size(); ++i) {
    FeedDraw draw;
    const std::string reason = ReadOne((*result)[i], draw);
    if (!reason.empty()) {
      // Name the draw by its issue where it has one, else by its place.
      const bool named = draw.draw.issue != 0;
      return Failure((named ? "draw " + std::to_string(draw.draw.issue)
                            : "draw number " + std::to_string(i + 1) + " of the answer") +
                     ": " + reason);
    }
    read.draws.push_back(std::move(draw));
  }
  // CheckOrder is only given neighbours after this sort, so the feed may list draws in any order.
  std::sort(read.draws.begin(), read.draws.end(), [](const FeedDraw& a, const FeedDraw& b) {
    return a.draw.issue < b.draw.issue;
  });
  for (size_t i = 1; i < read.draws.size(); ++i) {
    const std::string reason = CheckOrder(read.draws[i - 1].draw, read.draws[i].draw);
    if (!reason.empty()) return Failure("draw " + std::to_string(read.draws[i].draw.issue) + ": " + reason);
  }
  return read;
}

}  // namespace qx
