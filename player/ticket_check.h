// Checking the player's ticket lines against draws, and the texts the ticket
// window shows for it. No Qt here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ssq/draw.h"
#include "ssq/prize.h"
#include "ssq/ticket.h"

// The winning bets of a ticket summed over draws (one draw or the library).
ssq::Wins CheckTicket(const ssq::Ticket& ticket, std::span<const ssq::Draw> draws);

// "三等奖 2 注，五等奖 5 注" in tier order, "未中奖" when nothing won.
std::string WinsText(const ssq::Wins& wins);

// The prize money of the wins: "7450 元", "浮动" when only tiers one or two
// won, "3000 元 + 浮动" for both, "0 元" for nothing.
std::string PrizeMoneyText(const ssq::Wins& wins);

// The bets a 复式 or 胆拖 ticket expands to, one per line, after
// "展开为 N 注："; a ticket of more than `most` bets only says it has too many
// to list, a single bet gives "".
std::string BetListText(const ssq::Ticket& ticket, size_t most);

// "第26096期" for a listed issue.
std::string IssueCaption(std::string_view issue);
