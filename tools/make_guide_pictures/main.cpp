// Makes the eight guide pictures. It builds the real main window, login
// window and wallet offscreen against a small local server that answers with
// real past draws and an example recommendation, renders them, and draws the
// guide's texts, step marker and button on top.
//
// Usage: make_guide_pictures OUTPUT_FOLDER [--screenshots FOLDER] [--draws CSV]
// With --screenshots it also saves the docs' shots of the windows with the
// same example. Fails (exit code 1) when a text does not fit its place.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "account/account_values.h"
#include "account/login_window.h"
#include "app/app_values.h"
#include "app/main_window.h"
#include "app/skin.h"
#include "lottery/past_draws_view.h"
#include "lottery/results_view.h"
#include "net/codepage.h"
#include "net/encodings.h"
#include "net/site_values.h"
#include "player/ledger_file.h"
#include "player/ledger_window.h"
#include "player/ticket_window.h"
#include "player/wheel_window.h"
#include "tests/support/canned_server.h"
#include "tools/make_guide_pictures/example_data.h"
#include "ui/browser.h"
#include "ui/fonts.h"
#include "ui/message_box_dialog.h"
#include "ui/qt_chinese.h"
#include "ui/message_box.h"
#include "ui/picture_box.h"
#include "ui/results_grid.h"
#include "ui/window_thread.h"
#include "wallet/wallet_values.h"
#include "wallet/wallet_window.h"

namespace {

// Converts UTF-8 text to a QString; every Chinese literal and std::string from the example data
// passes through it.
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// ---------------------------------------------------------------- style ---

const QColor kBlue(0, 136, 255);
const QColor kLightBlue(170, 215, 255);
const QColor kInk(30, 45, 70);
const QColor kSoftInk(70, 85, 110);
const QColor kAccent(255, 80, 128);
// The only translucent colour here; DrawVeil paints it over everything outside the spotlights, so
// the window shot still shows through, darkened.
const QColor kVeil(10, 28, 54, 150);
const QColor kGold(255, 196, 0);

// Set once in main before any picture is drawn: the first installed of two families, or the second
// name when neither is listed.
QString cjkFamily;

// Sizes are in pixels, not points, so text measures the same in the picture box's logical
// coordinates on any screen. Hinting is off so glyph widths don't depend on the pixel grid, which
// the painter's scale in SavePicture changes.
QFont Face(int pixels, bool bold = false) {
  QFont face(cjkFamily);
  face.setPixelSize(pixels);
  face.setWeight(bold ? QFont::Bold : QFont::Normal);
  face.setHintingPreference(QFont::PreferNoHinting);
  return face;
}

// SavePicture prefixes each entry added while a picture is painted with that picture's name; main
// prints every entry and exits with 1 if there is any.
QStringList problems;  // texts that did not fit

// Draws wrapped text in the width of rect from its top, and returns the
// height used; a text taller than the rect is recorded as a fault.
int DrawText(QPainter& p, const QRectF& rect, const QFont& font, const QColor& colour, const QString& text,
             int flags = Qt::AlignLeft) {
  p.setFont(font);
  p.setPen(colour);
  const int wrap = flags | Qt::TextWordWrap;
  // Measured with the same flags drawText gets below, so the size checked is the wrapped layout
  // that is actually drawn.
  const QRectF needed = p.boundingRect(rect, wrap, text);
  // Half a pixel of slack absorbs floating-point rounding in the measurement.
  if (needed.height() > rect.height() + 0.5 || needed.width() > rect.width() + 0.5) {
    problems << QStringLiteral("text does not fit (%1x%2 in %3x%4): %5")
                    .arg(needed.width())
                    .arg(needed.height())
                    .arg(rect.width())
                    .arg(rect.height())
                    .arg(text);
  }
  // Drawn even when it overflows, so the saved picture shows what the recorded fault describes.
  p.drawText(rect, wrap, text);
  // Rounds the height up to whole pixels: 41.2 becomes 42, while 41.0 stays 41 because 41.999
  // truncates to 41.
  return static_cast<int>(needed.height() + 0.999);
}

void DrawShadowedPanel(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border) {
  // Six shadow rings, from the widest (i = 6) inward, each shifted 2 px down. Alpha goes from 10
  // for the widest to 30 for the narrowest, and the rings overlap, so the shadow is darkest close
  // to the panel.
  for (int i = 6; i >= 1; --i) {
    QColor shade(0, 20, 50, 10 + (6 - i) * 4);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(rect.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
  }
  // Fill and a 1 px border go on last, over the inner part of the shadow.
  p.setBrush(fill);
  p.setPen(QPen(border, 1));
  p.drawRoundedRect(rect, radius, radius);
}

// The blue pill "1/3" that tells where the user is in the guide.
QRectF DrawStepMarker(QPainter& p, QPointF topLeft, int step, int of) {
  const QFont font = Face(13, true);
  const QString text = QStringLiteral("%1/%2").arg(step).arg(of);
  // Pill width is the text's advance plus 10 px padding on each side. A height of 22 with radius
  // 11 gives fully round ends.
  const QRectF rect(topLeft, QSizeF(QFontMetricsF(font).horizontalAdvance(text) + 20, 22));
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRoundedRect(rect, 11, 11);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(rect, Qt::AlignCenter, text);
  // Dots for the steps: filled up to this one.
  qreal x = rect.right() + 10;
  // One dot per step, 13 px apart, starting 10 px right of the pill. For step 2 of 3, dots one and
  // two are blue and the third is pale.
  for (int i = 1; i <= of; ++i) {
    p.setBrush(i <= step ? kBlue : QColor(200, 222, 245));
    p.drawEllipse(QPointF(x + 4, rect.center().y()), 4, 4);
    x += 13;
  }
  return rect;
}

// The drawn button: the whole picture takes the click, the button says so.
void DrawButton(QPainter& p, const QRectF& rect, const QString& text) {
  QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
  fill.setColorAt(0, QColor(83, 173, 255));
  fill.setColorAt(1, kBlue);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 80, 160, 60));
  // A translucent copy 2 px lower acts as the drop shadow. A radius of half the height makes the
  // ends semicircles.
  p.drawRoundedRect(rect.translated(0, 2), rect.height() / 2, rect.height() / 2);
  p.setBrush(fill);
  p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  const QFont font = Face(15, true);
  // Leaves 8 px on each side. A text that is too wide is recorded but still drawn.
  if (QFontMetricsF(font).horizontalAdvance(text) > rect.width() - 16) {
    problems << QStringLiteral("button text does not fit: ") + text;
  }
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(rect, Qt::AlignCenter, text);
}

// A card with the step marker, a title, paragraphs and the button.
struct Card {
  // Card rectangle in the picture box's logical coordinates, the same space the veil and the
  // control rectangles use.
  QRectF rect;
  // step and of go to DrawStepMarker.
  int step = 1, of = 3;
  QString title;
  QString button;
};

// Returns the rectangle left for the card's own content (between the title
// and the button).
QRectF DrawCard(QPainter& p, const Card& card) {
  // The shadow spreads up to 6 px around and 8 px below card.rect, so cards are placed with room
  // for it.
  DrawShadowedPanel(p, card.rect, 12, QColor(255, 255, 255, 248), kLightBlue);
  // 20 px of padding at the sides and 16 px at the top and bottom.
  const QRectF inner = card.rect.adjusted(20, 16, -20, -16);
  DrawStepMarker(p, inner.topLeft(), card.step, card.of);
  // The title starts 32 px down, below the 22 px marker plus a 10 px gap. It gets at most 60 px,
  // about two lines at 21 px; anything longer is recorded.
  const int titleHeight =
      DrawText(p, QRectF(inner.left(), inner.top() + 32, inner.width(), 60), Face(21, true), kInk, card.title);
  // A 150 x 34 button sits in the bottom-right corner of the padded area.
  const QRectF button(inner.right() - 150, inner.bottom() - 34, 150, 34);
  DrawButton(p, button, card.button);
  const qreal top = inner.top() + 32 + titleHeight + 10;
  // Example: card (540, 24, 296, 398) gives inner (560, 40, 256, 366), with the button top at 372.
  // A one-line title 26 px high puts top at 108, and the content area is 256 wide and 254 high.
  return QRectF(inner.left(), top, inner.width(), button.top() - 10 - top);
}

// Paragraphs stacked from the top of area; overflow is recorded.
class Column {
 public:
  // y_ is the cursor: each call draws at y_ and moves it down by the height used plus a gap.
  Column(QPainter& p, const QRectF& area) : p_(p), area_(area), y_(area.top()) {}
  void Text(const QString& text, const QFont& font = Face(14), const QColor& colour = kSoftInk, int gapAfter = 8) {
    // The text gets all the height left down to the area's bottom. Once the stack passes the
    // bottom, that height is negative, so DrawText records any further text.
    y_ += DrawText(p_, QRectF(area_.left(), y_, area_.width(), area_.bottom() - y_), font, colour, text) + gapAfter;
  }
  // A bullet: a small blue disc with a number, the text beside it.
  void Point(const QString& number, const QString& text, int gapAfter = 9) {
    p_.setPen(Qt::NoPen);
    p_.setBrush(kBlue);
    // A 19 px disc, 1 px below the cursor, lines up with the first line of 14 px text.
    p_.drawEllipse(QRectF(area_.left(), y_ + 1, 19, 19));
    p_.setFont(Face(12, true));
    p_.setPen(Qt::white);
    p_.drawText(QRectF(area_.left(), y_ + 1, 19, 19), Qt::AlignCenter, number);
    // The text is indented 28 px, clearing the disc plus a 9 px gap. Only the text's height moves
    // the cursor, so a disc taller than a one-line text can touch the next paragraph.
    y_ +=
        DrawText(p_, QRectF(area_.left() + 28, y_, area_.width() - 28, area_.bottom() - y_), Face(14), kSoftInk, text) +
        gapAfter;
  }
  void Skip(qreal pixels) { y_ += pixels; }
  qreal y() const { return y_; }
  // The unused space below the cursor; its height is negative once the column has overflowed.
  QRectF Rest() const { return QRectF(area_.left(), y_, area_.width(), area_.bottom() - y_); }

 private:
  QPainter& p_;
  QRectF area_;
  qreal y_;
};

// Dims the window except the spotlight rectangles, which get a gold rim.
void DrawVeil(QPainter& p, const QRectF& all, const std::vector<QRectF>& spots) {
  // The veil is the whole rectangle with each spotlight cut out, so the spotlights stay undimmed
  // even where they overlap. With no spotlights, everything is dimmed.
  QPainterPath veil;
  veil.addRect(all);
  for (const QRectF& spot : spots) {
    QPainterPath hole;
    hole.addRoundedRect(spot, 6, 6);
    veil = veil.subtracted(hole);
  }
  p.fillPath(veil, kVeil);
  // Each spotlight gets a wide translucent gold glow 2 px outside it, then a solid 2 px gold rim
  // on its edge.
  for (const QRectF& spot : spots) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 214, 60, 90), 6));
    p.drawRoundedRect(spot.adjusted(-2, -2, 2, 2), 8, 8);
    p.setPen(QPen(kGold, 2));
    p.drawRoundedRect(spot, 6, 6);
  }
}

// A lottery ball; marked balls get a gold ring.
void DrawBall(QPainter& p, QPointF centre, int number, bool red, bool marked) {
  const qreal r = 12;
  // The gradient's centre is offset up and left, so the ball looks lit from that side.
  QRadialGradient fill(centre - QPointF(4, 4), r * 1.6);
  fill.setColorAt(0, red ? QColor(255, 120, 120) : QColor(110, 170, 255));
  fill.setColorAt(1, red ? QColor(215, 20, 30) : QColor(20, 90, 210));
  // The ring (radius 16) is drawn before the ball, so the ball covers its inner half.
  if (marked) {
    p.setPen(QPen(kGold, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r + 4, r + 4);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(centre, r, r);
  p.setFont(Face(12, true));
  p.setPen(Qt::white);
  p.drawText(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), Qt::AlignCenter, U(TwoDigits(number)));
}

// A window as the desktop shows it: title bar with the caption, then the
// window's own rendering.
void DrawWindowShot(QPainter& p, QWidget* window, const QPointF& topLeft, qreal scale) {
  // Only the client area is scaled; the 24 px title bar keeps its size at every scale.
  const QSizeF body = QSizeF(window->size()) * scale;
  const qreal bar = 24;
  const QRectF frame(topLeft, QSizeF(body.width(), body.height() + bar));
  DrawShadowedPanel(p, frame, 6, QColor(236, 245, 255), QColor(120, 170, 220));
  QLinearGradient title(frame.topLeft(), frame.topLeft() + QPointF(0, bar));
  title.setColorAt(0, QColor(83, 173, 255));
  title.setColorAt(1, kBlue);
  // A rounded rectangle 6 px taller than the bar, minus its lowest 6 px, so only the top corners
  // are rounded and the bar meets the body in a straight line.
  QPainterPath top;
  top.addRoundedRect(QRectF(frame.topLeft(), QSizeF(frame.width(), bar + 6)), 6, 6);
  QPainterPath cut;
  cut.addRect(QRectF(frame.left(), frame.top() + bar, frame.width(), 6));
  p.fillPath(top.subtracted(cut), title);
  p.setFont(Face(12, true));
  p.setPen(Qt::white);
  // The caption leaves 40 px at the right for the close mark drawn next.
  p.drawText(QRectF(frame.left() + 10, frame.top(), frame.width() - 40, bar),
             Qt::AlignVCenter | Qt::AlignLeft,
             window->windowTitle());
  p.drawText(QRectF(frame.right() - 26, frame.top(), 20, bar), Qt::AlignCenter, QStringLiteral("×"));
  // save and restore keep the translation and scale from reaching anything drawn after the window.
  p.save();
  p.translate(frame.left(), frame.top() + bar);
  p.scale(scale, scale);
  // Renders the widget as it is at this moment, so a caller must set the tab or field contents
  // before calling.
  window->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  p.restore();
}

// ------------------------------------------------------------- pictures ---

struct Example {
  // The draws from the year before the last listed draw, with the actual draw excluded.
  std::vector<Draw> history;  // the library the window lists, newest first
  Draw actual;                // the draw after it
  ExampleRecommendation pick;
};

struct Scene {
  MainWindow* main = nullptr;
  LoginWindow* login = nullptr;
  WalletWindow* wallet = nullptr;
  // Rendered at three times the box's pixel size with a matching device pixel ratio, so its
  // logical size equals the box's size.
  QImage windowShot;  // the main window's client area under the picture box
  // Each picture is drawn in this space, whatever pixel size it is saved at.
  QSize box;          // the picture box's size: the logical size we draw in
  Example example;
};

// Controls' rectangles in the picture box's coordinates.
QRectF At(const Scene& scene, QWidget* control, int margin = 3) {
  // Maps the control into the coordinates of the picture box's parent widget, then grows it by
  // margin on each side and clips it to the box's area, so a spotlight never reaches past the
  // picture.
  const QPoint origin = control->mapTo(scene.main->教程图片框->parentWidget(), QPoint(0, 0));
  return QRectF(QRect(origin, control->size()))
      .adjusted(-margin, -margin, margin, margin)
      .intersected(QRectF(QPointF(0, 0), QSizeF(scene.box)));
}

QRectF Union(const QRectF& a, const QRectF& b) { return a.united(b); }

using Painting = std::function<void(QPainter&, const Scene&)>;

bool SavePicture(const QString& folder, const QString& name, QSize size, const Scene& scene, const Painting& paint) {
  // The image is created at the output pixel size; the painter's scale below lets all drawing stay
  // in box units.
  QImage picture(size, QImage::Format_ARGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Everything is drawn in the picture box's coordinates: the box scales
    // the picture back to exactly this size.
    p.scale(double(size.width()) / scene.box.width(), double(size.height()) / scene.box.height());
    // The window shot fills the whole box. Its threefold resolution keeps it sharp after
    // enlargement.
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(scene.box)), scene.windowShot);
    const int before = problems.size();
    paint(p, scene);
    // Only entries added by this picture's painting get its name.
    for (int i = before; i < problems.size(); ++i) problems[i].prepend(name + ": ");
  }
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  if (!picture.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  // Each picture written is listed on standard output with its size.
  std::printf("%s %dx%d\n", qPrintable(path), size.width(), size.height());
  return true;
}

// Renders the main window behind the picture box (the box hidden).
QImage ShotOfMainWindow(MainWindow* window) {
  PictureBox* box = window->教程图片框;
  QWidget* area = box->parentWidget();
  // The box is hidden so the render shows the controls behind it, not the box itself.
  box->hide();
  QImage shot(box->size() * 3, QImage::Format_ARGB32);
  shot.setDevicePixelRatio(3);
  shot.fill(Qt::white);
  {
    QPainter p(&shot);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Only the box's area is rendered, into an image of the box's size.
    area->render(&p, QPoint(), QRegion(box->geometry()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  // Shown again, because later code maps controls relative to it, sets its picture and grabs the
  // window.
  box->show();
  return shot;
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is the default, so the tool runs without a display; a platform already
  // set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);  // never the developer's saved login
  QApplication application(argc, argv);
  InstallChineseFonts();
  QString output, screenshots;
  // Default history file in the source tree; --draws replaces it.
  std::string csv = QX_SOURCE_DIR "/server/data/ssq_draws.csv";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An option takes the next argument as its value. If it is last and has no value, the final
    // branch clears the output and the usage message follows.
    if (argument == "--screenshots" && i + 1 < argc) {
      screenshots = QString::fromLocal8Bit(argv[++i]);
    } else if (argument == "--draws" && i + 1 < argc) {
      csv = argv[++i];
    } else if (output.isEmpty() && argument.rfind("--", 0) != 0) {
      output = QString::fromLocal8Bit(argv[i]);
    } else {
      output.clear();
      break;
    }
  }
  if (output.isEmpty()) {
    std::fprintf(stderr, "usage: make_guide_pictures OUTPUT_FOLDER [--screenshots FOLDER] [--draws CSV]\n");
    // Exit code 2 marks a usage error; 1 marks the other failures.
    return 2;
  }
  for (const QString& family : {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("黑体")}) {
    if (QFontDatabase::families().contains(family)) {
      cjkFamily = family;
      break;
    }
  }
  // The name is kept even when it is not installed; Qt then substitutes a font.
  if (cjkFamily.isEmpty()) cjkFamily = QStringLiteral("黑体");

  // The example: the twelve months before the last draw of the history, and
  // that last draw as "the actual draw" to hold the featured pick against.
  std::vector<Draw> all = ReadDraws(csv);
  // A history of fewer than 200 draws ends the run before anything is drawn.
  if (all.size() < 200) {
    std::fprintf(stderr, "too few draws in %s\n", csv.c_str());
    return 1;
  }
  Example example;
  example.actual = all.back();
  // After this, all ends with the last draw of the history, and the actual draw is held apart.
  all.pop_back();
  // The same month and day one year earlier, e.g. "2026-08-18" gives "2025-08-18". Plain string
  // comparison orders these ISO dates correctly.
  const std::string since = std::to_string(std::stoi(all.back().date.substr(0, 4)) - 1) + all.back().date.substr(4);
  // Walks from the newest draw backward and stops at the first one dated on or before since, so
  // history is newest first and covers one year.
  for (auto it = all.rbegin(); it != all.rend() && it->date > since; ++it) {
    example.history.push_back(*it);
  }
  example.pick = RankByFrequency(example.history);

  // A forecast page in the spirit of the site's: the featured pick each of the
  // last five draws would have had from the twelve months before it, hits in
  // bold red.
  std::string forecast = "<html><body style='font-size:12px'><table width='100%' cellspacing='0'>";
  // The last five draws of the history. The 200-draw check guarantees there are at least five.
  for (size_t k = all.size() - 5; k < all.size(); ++k) {
    std::vector<Draw> before;
    // Each draw k gets its own year-long window, from the draws before it only, so the pick uses
    // no later data.
    const std::string from = std::to_string(std::stoi(all[k].date.substr(0, 4)) - 1) + all[k].date.substr(4);
    for (size_t i = 0; i < k; ++i) {
      if (all[i].date > from) before.push_back(all[i]);
    }
    const ExampleRecommendation earlier = RankByFrequency(before);
    std::string cells;
    // The featured reds are redLevels[0], and blueLevels[0][0] is the top-ranked blue. A hit is
    // wrapped in bold red.
    for (int n : earlier.redLevels[0]) {
      const bool hit = std::find(all[k].reds.begin(), all[k].reds.end(), n) != all[k].reds.end();
      cells += hit ? "<b><font color='red'>" + TwoDigits(n) + "</font></b> " : TwoDigits(n) + " ";
    }
    const int blue = earlier.blueLevels[0][0];
    cells += blue == all[k].blue ? "<b><font color='red'>" + TwoDigits(blue) + "</font></b>" : TwoDigits(blue);
    // The issue loses its first two characters, e.g. "2026095" is shown as "26095".
    forecast += "<tr><td>" + all[k].issue.substr(2) + "</td><td>" + cells + "</td></tr>";
  }
  forecast += "</table></body></html>";

  // The local server the windows talk to.
  CannedServer server;
  const std::string pastDraws = PastDrawsAnswer(example.history);
  const std::string recommendation = RecommendationAnswer(example.pick);
  // Each rebate entry is a Base64-encoded account name, then "*" and an amount; the entries are
  // separated by commas.
  const std::string rebates = Base64Encode("li0302") + "*3.6," + Base64Encode("wang88") + "*3.6," +
                              Base64Encode(LocalToUtf8(Local("小明"))) + "*7.2," + Base64Encode("zhao66") + "*3.6";
  const std::string payee = Base64Encode(LocalToUtf8(Local("支付宝:zhang8@example.com|")));
  const std::string wallet = rebates + "|8*0*" + payee + "*10";
  // Captures the answer strings by reference; they live until main returns, as the server does.
  server.SetHandler([&](const CannedServer::Request& request) {
    CannedServer::Answer answer;
    if (request.path == "/soft/qamrotix/php/index.php") {
      // kz=2 on this path gets the recommendation; any other query gets the past draws.
      answer.body = request.QueryValue("kz") == "2" ? recommendation : pastDraws;
    } else if (request.path == "/payjs/dl.php") {
      // cz=tx gets the wallet text; any other request to this path gets "0".
      answer.body = request.QueryValue("cz") == "tx" ? wallet : "0";
    } else if (request.path.find("ycjg") != std::string::npos) {
      answer.body = forecast;
    }
    return answer;
  });
  // Set before any window is built, so the windows built below talk to the local server.
  qputenv("QAMROTIX_SITE_URL", QByteArray::fromStdString(server.Base()));
  // An empty temporary folder is used as the skin pack folder; it is deleted when main returns.
  QTemporaryDir skinFolder;
  SetSkinPackFolder(skinFolder.path());
  // Message boxes are answered at once: Ok when Ok is their only button, No for every other set,
  // so no dialog waits for a user offscreen.
  SetBoxResponder([](const BoxRecord& box) { return box.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No; });
  SetBrowserOpener([](const Text&) {});

  Scene scene;
  scene.example = example;
  MainWindow window;
  // The clock is stopped before the window is shown, so the steps below run instead.
  window.初始化时钟->stop();
  window.show();
  ProcessPendingEvents();
  FillLibraryCombo(12);
  FetchPastDraws("", "1", "12");
  ColourResultsRows();
  RequestRecommendation();
  // Processing events again lets the window take in the server's answers and lay itself out before
  // the box size and the window shot are taken.
  ProcessPendingEvents();
  scene.main = &window;
  scene.box = window.教程图片框->size();
  scene.windowShot = ShotOfMainWindow(&window);

  // The login window as the menu opens it, and the wallet of a member.
  const SiteValues& values = siteValues();
  SetupLoginWindow(1, values.productTitle, values.productCode, values.serverBase);
  scene.login = accountValues().loginWindow;
  // The link lines name the site; show the configured one, not this run's port.
  for (QLabel* link : {scene.login->版权标签, window.版权标签}) {
    // The link text carries this run's local server address; it is replaced by the built-in site
    // address so the pictures show the real site.
    link->setText(link->text().replace(U(server.Base()), QStringLiteral(QAMROTIX_SITE_URL)));
  }
  scene.login->账号编辑框->setText(QStringLiteral("zhang8"));
  scene.login->密码编辑框->setText(QStringLiteral("12345"));
  // The session holds the same credentials as the login fields.
  accountValues().sessionAccount = EncodeCredential("zhang8");
  accountValues().sessionPassword = EncodeCredential("12345");
  scene.wallet = walletValues().walletWindow;
  // Each window is shown and then given a pass of the event loop, so it is laid out before it is
  // rendered.
  scene.wallet->show();
  ProcessPendingEvents();
  scene.login->show();
  ProcessPendingEvents();

  const std::vector<int>& featured = example.pick.redLevels[0];
  // The first blue of the featured level, compared with the actual blue in picture 2.
  const int featuredBlue = example.pick.blueLevels[0][0];
  const Draw& actual = example.actual;
  // True when n is among the actual draw's reds.
  auto hit = [&](int n) { return std::find(actual.reds.begin(), actual.reds.end(), n) != actual.reds.end(); };

  // Each save is ANDed in, so one failed save does not stop the rest but makes the exit code 1.
  bool ok = true;
  // Pictures have their own pixel sizes; SavePicture stretches the same box-sized drawing to each
  // one.
  const QSize startupSize(1297, 683);

  // 1/3: what the program does.
  ok &= SavePicture(output, QStringLiteral("StartupPicture1"), startupSize, scene, [&](QPainter& p, const Scene& s) {
    // One spotlight covers both the label and the grid below it.
    const QRectF grid = Union(At(s, s.main->标签1), At(s, s.main->推荐结果表格));
    DrawVeil(p, QRectF(QPointF(0, 0), QSizeF(s.box)), {grid});
    const QRectF body = DrawCard(p, {QRectF(540, 24, 296, 398), 1, 3, U("Qalmor双色球荐号器"), U("下一步  ›")});
    Column c(p, body);
    c.Text(U("欢迎使用！服务器按您选的号库统计往期开奖号码，本软件把结果列出来："), Face(14), kSoftInk, 10);
    c.Point(U("1"), U("左边表格按等级列出前区红球和后区蓝球。"));
    c.Point(U("2"), U("右边是号库里的往期开奖号码，以及一注精选号和两注综合号。"));
    c.Point(U("3"), U("顶部可换号库：用几个月的往期号来统计。"));
    c.Text(U("图中号码为示例。"), Face(12), QColor(140, 150, 170));
  });

  // 2/3: chance and regularity, the featured pick against an actual draw.
  ok &= SavePicture(output, QStringLiteral("StartupPicture2"), startupSize, scene, [&](QPainter& p, const Scene& s) {
    const QRectF pick = Union(At(s, s.main->标签4), At(s, s.main->精选号码标签));
    DrawVeil(p, QRectF(QPointF(0, 0), QSizeF(s.box)), {pick});
    const QRectF body = DrawCard(p, {QRectF(14, 24, 496, 398), 2, 3, U("随机与规律"), U("下一步  ›")});
    Column c(p, body);
    c.Text(
        U("双色球每期开奖都是随机的，每个号码每期开出的机会相同。统计看到的只是往期号码"
          "出现得多少、隔了多久，它描述过去，不能决定下一期。"));
    c.Skip(4);
    c.Text(U("示例：用第") + U(actual.issue) +
               U("期之前一年的往期号统计出精选号，"
                 "再与该期实际开奖号码对照，相同的号码已圈出。"),
           Face(13),
           kInk,
           12);
    // Row labels get 118 px. The six red balls start 14 px after the label, 34 px apart, and the
    // blue ball sits 8 px beyond the last gap. Each row moves the column cursor down by 40.
    const qreal rowLabel = 118;
    auto ballRow = [&](const QString& label, const std::vector<int>& reds, int blue, bool markHits) {
      p.setFont(Face(13, true));
      p.setPen(kInk);
      p.drawText(QRectF(body.left(), c.y(), rowLabel, 30), Qt::AlignVCenter | Qt::AlignLeft, label);
      qreal x = body.left() + rowLabel + 14;
      for (int n : reds) {
        DrawBall(p, QPointF(x, c.y() + 15), n, true, markHits && hit(n));
        x += 34;
      }
      DrawBall(p, QPointF(x + 8, c.y() + 15), blue, false, markHits && blue == actual.blue);
      c.Skip(40);
    };
    // Only the featured row is marked; the actual draw's row lists the reds the other row is
    // compared with.
    ballRow(U("精选号（示例）"), featured, featuredBlue, true);
    ballRow(U("第") + U(actual.issue) + U("期开奖"), actual.reds, actual.blue, false);
    int hits = 0;
    // Counts the featured reds that appear in the actual draw, 0 to 6.
    for (int n : featured) hits += hit(n) ? 1 : 0;
    c.Text(U("本例红球相同 ") + QString::number(hits) + U(" 个，蓝球") +
               (featuredBlue == actual.blue ? U("相同。") : U("不同。")) +
               U("这样的对照每期都不一样，有时多，有时一个也没有。"),
           Face(13),
           kSoftInk);
  });

  // 3/3: agree and start.
  ok &= SavePicture(output, QStringLiteral("StartupPicture3"), startupSize, scene, [&](QPainter& p, const Scene& s) {
    // Two separate spotlights: the library selector and the recommend button.
    DrawVeil(p, QRectF(QPointF(0, 0), QSizeF(s.box)), {At(s, s.main->选择号库组合框), At(s, s.main->推荐号码按钮)});
    const QRectF body = DrawCard(p, {QRectF(14, 60, 496, 280), 3, 3, U("开始之前"), U("同意并开始使用")});
    Column c(p, body);
    c.Point(U("1"), U("在顶部选择号库，等往期号载入完。"));
    c.Point(U("2"), U("点“推 荐 号 码”，稍等片刻就能看到推荐。"));
    c.Skip(4);
    c.Text(U("推荐只是对往期号码的统计参考，不保证中奖。请理性购彩，量力而行；"
             "未满18周岁不得购买彩票。"),
           Face(14, true),
           kAccent);
  });

  // Tutorial 1/5: reading the grid.
  const QSize tutorialSize(1297, 684);
  ok &= SavePicture(output, QStringLiteral("TutorialPicture1"), tutorialSize, scene, [&](QPainter& p, const Scene& s) {
    const QRectF grid = Union(At(s, s.main->标签1), At(s, s.main->推荐结果表格));
    DrawVeil(p, QRectF(QPointF(0, 0), QSizeF(s.box)), {grid});
    const QRectF body = DrawCard(p, {QRectF(540, 24, 296, 398), 1, 5, U("看懂推荐表格"), U("下一步  ›")});
    Column c(p, body);
    c.Point(U("1"), U("每行一个等级：精选号、等级一、二、三，越往上等级越高。"));
    c.Point(U("2"), U("文字越红，等级越高；同一格里越靠左的号，优先级越高。"));
    c.Point(U("3"), U("左列是前区红球(01-33)，右列是后区蓝球(01-16)。"));
    c.Point(U("4"), U("“下期精选推荐”是精选行的红球和蓝球合成的一注。"));
    c.Text(U("等级只是统计上的排序，不是开出的把握。"), Face(13), kAccent);
  });

  // Tutorial 2/5: why a bigger library gives a steadier statistic.
  ok &= SavePicture(output, QStringLiteral("TutorialPicture2"), tutorialSize, scene, [&](QPainter& p, const Scene& s) {
    DrawVeil(p,
             QRectF(QPointF(0, 0), QSizeF(s.box)),
             {At(s, s.main->选择号库组合框), Union(At(s, s.main->标签2), At(s, s.main->号库信息标签))});
    const QRectF body = DrawCard(p, {QRectF(14, 40, 496, 382), 2, 5, U("号库越大，统计越稳"), U("下一步  ›")});
    Column c(p, body);
    c.Text(U("顶部可选 1 到 36 个月的号库；右侧列出号库里的往期开奖号码和期数。"));
    c.Text(
        U("月份越多，参加统计的往期号越多，每个号码的出现频率就越接近长期平均，"
          "不会因为少数几期忽高忽低——下面是本软件用真实往期号算出的例子："));
    // A real measure: how far red 1's frequency strays across libraries of
    // 3 months and of 24 months, over the whole history.
    const std::vector<Draw> history = ReadDraws(csv);
    // Slides a window of the given number of draws along the history in steps of 13 draws. It
    // counts how often red 1 came in each window and returns the lowest and highest share. A
    // history shorter than the window leaves the start values (1, 0).
    auto spread = [&](size_t window) {
      double lo = 1, hi = 0;
      for (size_t end = window; end <= history.size(); end += 13) {
        int count = 0;
        for (size_t i = end - window; i < end; ++i)
          for (int n : history[i].reds) count += n == 1 ? 1 : 0;
        // Example: 7 appearances in 39 draws give a share of about 0.18.
        const double share = double(count) / window;
        lo = std::min(lo, share);
        hi = std::max(hi, share);
      }
      return std::pair<double, double>(lo, hi);
    };
    const auto small = spread(39), large = spread(312);
    auto barRow = [&](const QString& label, std::pair<double, double> range) {
      const qreal left = body.left() + 100, width = body.width() - 100;
      p.setFont(Face(13, true));
      p.setPen(kInk);
      p.drawText(QRectF(body.left(), c.y(), 100, 22), Qt::AlignVCenter | Qt::AlignLeft, label);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(226, 239, 252));
      p.drawRoundedRect(QRectF(left, c.y() + 5, width, 12), 6, 6);
      const double scale = 0.4;  // the bar spans a share of 0 to 40 %
      p.setBrush(kBlue);
      // The share maps linearly onto the bar: 0 at its left end and 0.4 at its right. Example: a
      // width of 356 and a range of 0.10 to 0.25 give a segment starting at 89 with width 133.5. A
      // minimum width of 6 keeps an empty range visible.
      p.drawRoundedRect(QRectF(left + width * range.first / scale,
                               c.y() + 5,
                               std::max(6.0, width * (range.second - range.first) / scale),
                               12),
                        6,
                        6);
      c.Skip(24);
      p.setFont(Face(12));
      p.setPen(kSoftInk);
      p.drawText(QRectF(left, c.y() - 4, width, 18),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 U("红球01出现在 ") + QString::number(range.first * 100, 'f', 0) + U("% 到 ") +
                     QString::number(range.second * 100, 'f', 0) + U("% 的期里"));
      c.Skip(20);
    };
    barRow(U("3个月号库"), small);
    barRow(U("24个月号库"), large);
    c.Skip(2);
    c.Text(U("长期平均约 18%（6/33）。但开奖始终随机：样本再多，也只是让统计更稳，"
             "不能预知下一期。"),
           Face(13),
           kAccent);
  });

  // Tutorial 3/5: questions users ask, and advice on which numbers to play.
  const QSize tutorial3Size(1297, 687);
  ok &= SavePicture(output, QStringLiteral("TutorialPicture3"), tutorial3Size, scene, [&](QPainter& p, const Scene& s) {
    DrawVeil(p, QRectF(QPointF(0, 0), QSizeF(s.box)), {Union(At(s, s.main->标签4), At(s, s.main->综合号2标签))});
    const QRectF body = DrawCard(p, {QRectF(14, 24, 496, 398), 3, 5, U("用户常问与选号建议"), U("下一步  ›")});
    Column c(p, body);
    // Each question is in bold with a 3 px gap before its answer; the answer leaves 9 px before
    // the next question.
    auto qa = [&](const QString& q, const QString& a) {
      c.Text(U("问：") + q, Face(14, true), kInk, 3);
      c.Text(U("答：") + a, Face(13), kSoftInk, 9);
    };
    qa(U("照着推荐买就能中奖吗？"), U("不能保证。每期开奖随机，任何一注中奖的机会都一样，推荐只是统计参考。"));
    qa(U("该买哪几注？"), U("可以从右侧的精选号、综合号里挑，也可以按自己的喜好选；每期一两注，当作娱乐就好。"));
    qa(U("连着没中，要不要加倍追号？"), U("不要。没中的期数不会让下一期更容易中。先定好预算，不借钱、不加倍。"));
  });

  // Tutorial 4/5 (wallet guide 1/2): login and wallet, how rebates come.
  const QSize walletSize(1299, 685);
  ok &= SavePicture(output, QStringLiteral("TutorialPicture4"), walletSize, scene, [&](QPainter& p, const Scene& s) {
    // With no spotlights, the veil dims the whole main window shot. The window shots are drawn
    // after it, so they stay bright.
    DrawVeil(p, QRectF(QPointF(0, 0), QSizeF(s.box)), {});
    // The wallet is set to its first tab before it is rendered, whatever tab it was left on.
    s.wallet->选择夹2->setCurrentIndex(0);
    DrawWindowShot(p, s.login, QPointF(328, 18), 0.54);
    DrawWindowShot(p, s.wallet, QPointF(616, 14), 0.6);
    const QRectF body = DrawCard(p, {QRectF(14, 24, 300, 398), 4, 5, U("会员登录与返利钱包"), U("下一步  ›")});
    Column c(p, body);
    c.Point(U("1"), U("菜单“注册登陆→会员登录”：输入账号和密码登录，新账号首次登录即注册。"));
    c.Point(U("2"), U("好友注册时在“邀请账号”填您的账号，就成了您邀请的会员。"));
    c.Point(U("3"), U("您邀请的会员付费后，您按比例得到返利，记在钱包的“收益明细”里。"));
    c.Point(U("4"), U("菜单“领取现金红包→查看收益并提取现金”打开钱包。"));
  });

  // Tutorial 5/5 (wallet guide 2/2): the rebate list and the withdrawal.
  ok &= SavePicture(output, QStringLiteral("TutorialPicture5"), walletSize, scene, [&](QPainter& p, const Scene& s) {
    DrawVeil(p, QRectF(QPointF(0, 0), QSizeF(s.box)), {});
    // The wallet is rendered twice: on its first tab, then on its second with an amount typed in.
    // It is set back to the first tab afterwards.
    s.wallet->选择夹2->setCurrentIndex(0);
    DrawWindowShot(p, s.wallet, QPointF(330, 14), 0.6);
    s.wallet->选择夹2->setCurrentIndex(1);
    s.wallet->提现金额编辑框->setText(QStringLiteral("8"));
    DrawWindowShot(p, s.wallet, QPointF(590, 14), 0.6);
    s.wallet->选择夹2->setCurrentIndex(0);
    const QRectF body = DrawCard(p, {QRectF(14, 24, 300, 398), 5, 5, U("查看收益与提现"), U("开始使用")});
    Column c(p, body);
    c.Point(U("1"), U("“收益明细”页列出每一笔返利和总收益。"));
    c.Point(U("2"), U("“兑换提现”页：填提现金额（整元），填支付宝账号或储蓄卡，点“立即提现”并确认。"));
    c.Point(U("3"), U("申请的金额显示在“申请提现”，付款后计入“累计提现”。"));
  });

  // Screenshots are made only when --screenshots names a folder; failures here also set the exit
  // code through ok.
  if (!screenshots.isEmpty()) {
    QDir().mkpath(screenshots);
    auto save = [&](QWidget* shown, const char* name) {
      // Pending events are handled before each grab, so the latest shows, hides and resizes are
      // laid out.
      ProcessPendingEvents();
      const QString path = QDir(screenshots).filePath(QString::fromLatin1(name));
      ok &= shown->grab().save(path, "PNG");
      std::printf("%s\n", qPrintable(path));
    };
    scene.login->hide();
    scene.wallet->hide();
    window.教程图片框->SetPicture(QStringLiteral("StartupPicture1"));
    save(&window, "guide.png");
    window.教程图片框->hide();
    window.教程透明标签->hide();
    // Only the width changes, to the saved value; the height stays as it was.
    window.resize(appValues().savedWidth, window.height());
    save(&window, "skin4-main.png");
    scene.login->show();
    save(scene.login, "skin4-login.png");
    scene.login->hide();
    scene.wallet->show();
    scene.wallet->选择夹2->setCurrentIndex(1);
    save(scene.wallet, "skin4-wallet.png");
    scene.wallet->hide();
    // The start-up question as the program asks it, with Qt's Chinese buttons.
    InstallQtChineseTranslation();
    std::unique_ptr<QMessageBox> question =
        BuildMessageBox({BoxIcon::Question,
                         BoxButtons::YesNo,
                         Local("使用说明"),
                         Local("为了更好的使用本软件，建议您在使用之前查看软件的使用说明。请问是否现在了解？"),
                         &window});
    question->show();
    save(question.get(), "question-box.png");
    question->hide();
    // Converted to the wheel, ledger and ticket windows' draw type: the first kRedsPerBet reds of
    // each draw are copied and sorted.
    std::vector<ssq::Draw> listed;  // oldest first; the history is newest first
    for (auto it = example.history.rbegin(); it != example.history.rend(); ++it) {
      const Draw& d = *it;
      ssq::Draw draw{d.issue, {}, d.blue};
      std::copy_n(d.reds.begin(), ssq::kRedsPerBet, draw.reds.begin());
      std::sort(draw.reds.begin(), draw.reds.end());
      listed.push_back(draw);
    }
    // 缩水与旋转矩阵 with the shipped 中6保5 wheel of 12 reds and two blues.
    WheelWindow wheels;
    wheels.SetDraws(listed);
    // Twelve reds are chosen and two blue buttons checked before the wheel button is clicked.
    wheels.ChooseReds({3, 7, 9, 12, 15, 18, 21, 24, 26, 29, 31, 33});
    wheels.蓝球按钮[6]->setChecked(true);
    wheels.蓝球按钮[11]->setChecked(true);
    wheels.show();
    QEventLoop waiting;
    // Connected before the click, so a Finished signal during the click is not lost. The loop runs
    // only while the wheel is still busy; a wheel that already finished would leave exec waiting.
    QObject::connect(&wheels, &WheelWindow::Finished, &waiting, &QEventLoop::quit);
    wheels.旋转矩阵按钮->click();
    if (wheels.Busy()) waiting.exec();
    save(&wheels, "wheel_window.png");
    wheels.hide();
    // 我的账本 over the last 24 listed draws: one single bet every draw, a
    // seven-red 复式 every fourth, and the next draw bought already. No
    // prize amounts are announced to it (the history carries none).
    std::vector<LedgerLine> bought;
    auto buy = [&bought](const std::string& issue, const char* ticket, const char* note) {
      // A ticket that MakePurchase rejects is left out without notice.
      if (auto purchase = MakePurchase(issue, ticket, note)) bought.push_back({0, *purchase, "", ""});
    };
    // The last 24 listed draws, or all of them when there are fewer.
    const size_t first = listed.size() > 24 ? listed.size() - 24 : 0;
    for (size_t i = first; i < listed.size(); ++i) {
      buy(listed[i].issue, "03 09 14 22 27 32+01", "守号");
      // Every fourth draw from the first (offsets 0, 4, 8 ...) also gets the second ticket, so 24
      // draws give six.
      if ((i - first) % 4 == 0) buy(listed[i].issue, "01 05 11 19 23 30 33+04", "复式");
    }
    // The next issue is the last one plus one as a number, e.g. "2026095" becomes 2026096.
    buy(std::to_string(std::stoll(listed.back().issue) + 1), "03 09 14 22 27 32+01", "守号");
    QTemporaryDir ledgerFolder;
    const QString ledgerPath = ledgerFolder.filePath(QStringLiteral("qamrotix-ledger.txt"));
    {
      QFile file(ledgerPath);
      const std::string text = LedgerFileText(bought);
      // ok is true only if the file opens and every byte is written. The file is closed at the end
      // of this block, before LedgerWindow reads it.
      ok &= file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size());
    }
    LedgerWindow ledger(ledgerPath);
    // Every prize query answers "0".
    ledger.SetPrizeSource([](const std::string&, const std::string&) { return std::string("0"); });
    ledger.SetDraws(listed);
    ledger.show();
    // Waits for Counted only while counting is still running, for the same reason as the wheel
    // above.
    if (ledger.Busy()) {
      QEventLoop counting;
      QObject::connect(&ledger, &LedgerWindow::Counted, &counting, &QEventLoop::quit);
      counting.exec();
    }
    save(&ledger, "ledger_window.png");
    ledger.hide();
    // The ticket check with its "记入账本" row.
    QTemporaryDir ticketFolder;
    TicketWindow tickets(ticketFolder.filePath(QStringLiteral("qamrotix-tickets.txt")));
    // Three lines, one of each kind: single bet, multi-red, and banker with drag.
    tickets.AddLines({{"03 09 14 22 27 32+01", "守号"},
                      {"01 05 11 19 23 30 33+04", "复式"},
                      {"胆 03 09 拖 14 22 27 32 11 19+01 04", "胆拖"}});
    tickets.SetDraws(listed);
    tickets.show();
    save(&tickets, "ticket_check.png");
    tickets.hide();
  }

  window.close();
  // Text-fit problems make the exit code 1 even when every file was written; they are printed
  // after all pictures, so one run reports them all.
  if (!problems.isEmpty()) {
    for (const QString& problem : problems) std::fprintf(stderr, "%s\n", qPrintable(problem));
    return 1;
  }
  return ok ? 0 : 1;
}
