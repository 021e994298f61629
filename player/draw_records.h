// What the player tools read from the rest of the client, as plain data: the
// listed past draws and the captions of the last recommendation. No Qt here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ssq/draw.h"

// The past-draw list's records (issue and "03 09 14 22 27 32|01", newest
// first, as listed) as draws oldest first. A record whose numbers are not a
// sound draw is left out: the server's answer is outside input.
std::vector<ssq::Draw> DrawsFromPastRecords(const std::vector<std::string>& issues,
                                            const std::vector<std::string>& numbers);

// A pick as the main window shows it ("03 09 14 22 27 32  16": reds, two
// blanks, blue) as a ticket line "03 09 14 22 27 32+16"; a pick of more reds
// becomes a 复式. nullopt for anything else ("未 推 荐", an empty caption).
std::optional<std::string> TicketFromPick(std::string_view caption);
