// Recording tickets as bought for a draw, from the ticket check and the
// wheel window: the choice of the draw (the next one by default, an earlier
// listed one for old tickets) and the write into the ledger file.
#pragma once

#include <QComboBox>
#include <span>
#include <string>
#include <vector>

#include "player/tickets_file.h"
#include "ssq/draw.h"

class PurchaseIssueBox : public QComboBox {
 public:
  explicit PurchaseIssueBox(QWidget* parent = nullptr);
  // The library's draws, oldest first; the chosen issue stays when offered.
  void SetDraws(std::span<const ssq::Draw> draws);
  std::string ChosenIssue() const;  // in full; "" while no library is listed
};

// Records the readable lines as bought for issue in the ledger file and says
// what was recorded, or why nothing was, in a box owned by owner ("记入账本").
// Lines that are no ticket are left out and counted. True when written.
bool RecordLinesBought(const QString& ledgerPath, const std::string& issue, const std::vector<TicketLine>& lines,
                       QWidget* owner);
