/*
 * Holds the issue chooser for purchases and the step that records ticket lines in the ledger.
 * PurchaseIssueBox lists PurchaseIssueChoices for the draws and keeps the chosen issue across
 * reloads; RecordLinesBought turns lines into purchases, records the valid ones in a single write,
 * and reports the result in a message box.
 */
#include "player/purchase_box.h"

#include "net/codepage.h"
#include "player/ledger.h"
#include "player/ledger_store.h"
#include "ui/message_box.h"

PurchaseIssueBox::PurchaseIssueBox(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("购买期号组合框"));
  setToolTip(QStringLiteral("这些号码是为哪一期买的：默认下一期，录入旧彩票时可选更早的一期"));
  // Fills the box from no draws, so it holds whatever choices PurchaseIssueChoices gives for an
  // empty list.
  SetDraws({});
}

void PurchaseIssueBox::SetDraws(std::span<const ssq::Draw> draws) {
  // Read before clear so that the same issue is chosen again if it is still offered; otherwise the
  // first choice is.
  const std::string chosen = ChosenIssue();
  const std::vector<std::string> issues = PurchaseIssueChoices(draws);
  clear();
  const size_t listed = draws.size();
  for (size_t i = 0; i < issues.size(); ++i) {
    QString text = QStringLiteral("第%1期").arg(QString::fromStdString(issues[i]));
    // The choices before the listed draws are the ones still to come.
    if (i + listed < issues.size()) text += i == 0 ? QStringLiteral("（下一期）") : QStringLiteral("（新年第一期）");
    addItem(text, QString::fromStdString(issues[i]));
  }
  const int keep = findData(QString::fromStdString(chosen));
  setCurrentIndex(keep >= 0 ? keep : 0);
  // Disabled when there are no choices, and ChosenIssue then gives "".
  setEnabled(count() > 0);
}

std::string PurchaseIssueBox::ChosenIssue() const { return currentData().toString().toStdString(); }

bool RecordLinesBought(const QString& ledgerPath, const std::string& issue, const std::vector<TicketLine>& lines,
                       QWidget* owner) {
  auto tell = [owner](BoxIcon icon, const std::string& text) {
    ShowMessageBox(icon, BoxButtons::Ok, Local("记入账本"), Utf8ToLocal(text), owner);
  };
  // An empty issue is refused before any line is read.
  if (issue.empty()) {
    tell(BoxIcon::Stop, "还没有期号：请先在主窗口选择号库。");
    return false;
  }
  std::vector<Purchase> purchases;
  long long bets = 0, cost = 0;
  int bad = 0;
  std::string firstProblem;
  for (const TicketLine& line : lines) {
    std::string problem;
    if (auto purchase = MakePurchase(issue, line.text, line.note, &problem)) {
      bets += purchase->bets;
      cost += purchase->costYuan;
      purchases.push_back(std::move(*purchase));
    } else {
      // Every bad line is counted, but only the first one's text and reason are kept for the
      // message.
      if (bad++ == 0) firstProblem = "“" + line.text + "”：" + problem;
    }
  }
  if (purchases.empty()) {
    // Nothing is written when no line is valid; an empty list and a list of only bad lines get
    // different messages.
    tell(BoxIcon::Stop, lines.empty() ? "没有号码可记入账本。" : "没有记入：" + firstProblem);
    return false;
  }
  // One call for all valid lines, so either all of them are added or, on failure, the file is left
  // as it was.
  const QString failure = RecordPurchases(ledgerPath, purchases);
  if (!failure.isEmpty()) {
    tell(BoxIcon::Stop, failure.toStdString());
    return false;
  }
  std::string text = "已记入第" + issue + "期：" + std::to_string(purchases.size()) + " 行，共 " +
                     std::to_string(bets) + " 注，" + std::to_string(cost) + " 元。";
  if (bad > 0) text += "\n" + std::to_string(bad) + " 行不是有效的号码，没有记入（" + firstProblem + "）。";
  tell(BoxIcon::Information, text);
  return true;
}
