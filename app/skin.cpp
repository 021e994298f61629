// The skin kit: reads the pack (the operator's file next to the program, or
// the built-in one when that is missing or broken) and hands one skin's style
// sheet to the application. Skins style controls by type only and never set
// fonts, so the looks fixed on particular labels, the grid and the wallet's
// amounts stay as their windows set them.
#include "app/skin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPointer>
#include <QStringDecoder>
#include <QWidget>

#include "ui/native_path.h"

static int RegisterSkinPack() {
  Q_INIT_RESOURCE(skins);
  return 0;
}
static const int skinPackRegistered = RegisterSkinPack();

namespace {

constexpr int kFirstSkin = 1;
constexpr int kLastSkin = 33;
const char kPackFileName[] = ".qamrotix-skins.qss-pack";
const char kPackMagic[] = "qamrotix skin pack 1";

QString& PackFolderOverride() {
  static QString folder;
  return folder;
}

QString PackFolder() {
  if (!PackFolderOverride().isEmpty()) return PackFolderOverride();
  const QString fromEnvironment = qEnvironmentVariable("QAMROTIX_SKIN_DIR");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  return QCoreApplication::applicationDirPath();
}

// Braces balance outside comments and quoted strings: a cheap guard against
// a half-edited sheet, which Qt would otherwise reject as a whole.
bool SheetIsBalanced(const QString& sheet) {
  int depth = 0;
  for (qsizetype i = 0; i < sheet.size(); ++i) {
    const QChar c = sheet[i];
    if (c == u'/' && i + 1 < sheet.size() && sheet[i + 1] == u'*') {
      const qsizetype end = sheet.indexOf(QStringLiteral("*/"), i + 2);
      if (end < 0) return false;
      i = end + 1;
    } else if (c == u'"' || c == u'\'') {
      const qsizetype end = sheet.indexOf(c, i + 1);
      if (end < 0) return false;
      i = end;
    } else if (c == u'{') {
      ++depth;
    } else if (c == u'}') {
      if (--depth < 0) return false;
    }
  }
  return depth == 0;
}

// Under any application style sheet Qt hands fonts down only while it polishes
// a widget, and not through its own inner widgets ("qt_..." such as the page
// stack of a tab control) nor to a widget polished before its parent had its
// font: the pages of the wallet's tab controls would fall back to the default
// font. So whenever a widget is about to be polished, every widget below it
// whose font differs from its parent's only for that reason gets its parent's
// font, as it has without a skin. Fonts a window sets itself (setFont, or a
// font in a control's own style sheet) are left alone; skins never set fonts.
void InheritParentFont(QWidget* widget) {
  QWidget* parent = widget->parentWidget();
  if (parent == nullptr || widget->isWindow() || widget->testAttribute(Qt::WA_SetFont) ||
      widget->styleSheet().contains(QLatin1String("font"))) {
    return;
  }
  if (widget->font() != parent->font()) widget->setFont(parent->font());
}

void InheritFontsBelow(QWidget* top) {
  for (QWidget* child : top->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    InheritParentFont(child);
    InheritFontsBelow(child);
  }
}

class FontKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      InheritParentFont(widget);
      InheritFontsBelow(widget);
    }
    return false;
  }
};

void KeepInheritedFonts(QApplication* application) {
  static QPointer<FontKeeper> keeper;
  if (!keeper.isNull()) return;
  keeper = new FontKeeper(application);
  application->installEventFilter(keeper);
}

}  // namespace

QString SkinPackPath() { return QDir(PackFolder()).filePath(QString::fromLatin1(kPackFileName)); }

void SetSkinPackFolder(const QString& folder) { PackFolderOverride() = folder; }

QByteArray BuiltInSkinPack() {
  (void)skinPackRegistered;
  QFile resource(QStringLiteral(":/skins/qamrotix-skins.qss-pack"));
  if (!resource.open(QIODevice::ReadOnly)) return {};
  return resource.readAll();
}

bool ParseSkinPack(const QByteArray& data, std::map<int, QString>* skins) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(data);
  if (decoder.hasError()) return false;
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lines = text.split(u'\n');
  if (lines.isEmpty() || lines.front().trimmed() != QLatin1String(kPackMagic)) return false;

  static const QRegularExpression header(QStringLiteral("^\\[skin\\s+(\\d{1,3})\\]\\s*$"));
  std::map<int, QString> found;
  int current = 0;  // 0: still in the pack's free-text preamble
  QStringList sheet;
  auto finish = [&]() {
    if (current == 0) return true;
    const QString body = sheet.join(u'\n');
    if (!SheetIsBalanced(body)) return false;
    found[current] = body;
    return true;
  };
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QRegularExpressionMatch match = header.match(lines[i]);
    if (!match.hasMatch()) {
      if (current != 0) sheet.append(lines[i]);
      continue;
    }
    if (!finish()) return false;
    const int number = match.captured(1).toInt();
    if (number < kFirstSkin || number > kLastSkin || found.count(number) != 0) return false;
    current = number;
    sheet.clear();
  }
  if (!finish() || found.empty()) return false;
  *skins = std::move(found);
  return true;
}

void InstallSkinLibrary() {
  const QString path = SkinPackPath();
  if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return;
  const QFileInfo folder(QFileInfo(path).absolutePath());
  if (!folder.isDir() || !folder.isWritable()) return;
  const QByteArray pack = BuiltInSkinPack();
  if (pack.isEmpty()) return;
  // NewOnly: a pack that appears meanwhile (another instance) is kept.
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
  const bool written = file.write(pack) == pack.size() && file.flush();
  file.close();
  if (!written) {
    file.remove();  // a half-written pack would only shadow the built-in one
    return;
  }
  MarkHidden(path);
}

QString SkinStyleSheet(int n) {
  if (n < kFirstSkin || n > kLastSkin) return {};
  std::map<int, QString> skins;
  QFile file(SkinPackPath());
  const bool fromFile = file.open(QIODevice::ReadOnly) && ParseSkinPack(file.readAll(), &skins);
  if (!fromFile && !ParseSkinPack(BuiltInSkinPack(), &skins)) return {};
  const auto found = skins.find(n);
  return found == skins.end() ? QString() : found->second;
}

void ApplySkin(int n) {
  InstallSkinLibrary();
  const QString sheet = SkinStyleSheet(n);
  if (sheet.isEmpty()) return;
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (application == nullptr) return;
  // The main window and the wallet both ask for skin 4; restyling every
  // widget again for the same sheet would only cost time.
  KeepInheritedFonts(application);
  if (application->styleSheet() != sheet) application->setStyleSheet(sheet);
}
