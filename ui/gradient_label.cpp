/*
 * Turns a LabelLook into a style sheet that SetLook rebuilds in full on each call, then mirrors
 * the font, alignment and wrapping onto the widget itself. The constructor sets the object name
 * and applies the first look.
 */
#include "ui/gradient_label.h"

namespace {

QString Rgb(const QColor& colour) {
  return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

}  // namespace

GradientLabel::GradientLabel(QWidget* parent, const QString& name, const QString& text, const LabelLook& look)
    : QLabel(text, parent) {
  setObjectName(name);
  SetLook(look);
}

void GradientLabel::SetLook(const LabelLook& look) {
  look_ = look;
  QString sheet;
  // A default-constructed, invalid colour leaves the text colour to the skin.
  if (look.textColour.isValid()) sheet += QStringLiteral("color: %1;").arg(Rgb(look.textColour));
  if (look.background.size() == 1) {
    sheet += QStringLiteral("background: %1;").arg(Rgb(look.background.front()));
  } else if (look.background.size() > 1) {
    QString stops;
    // Stops are spread evenly from 0 to 1: three colours give stops 0, 0.5 and 1; size is at least
    // 2 here, so last is never zero.
    const double last = static_cast<double>(look.background.size() - 1);
    for (size_t i = 0; i < look.background.size(); ++i) {
      stops += QStringLiteral(", stop:%1 %2").arg(i / last).arg(Rgb(look.background[i]));
    }
    sheet += QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0%1);").arg(stops);
  }
  if (!look.fontFamily.isEmpty()) {
    sheet += QStringLiteral("font-family: \"%1\";").arg(look.fontFamily);
  }
  if (look.pixelSize > 0) sheet += QStringLiteral("font-size: %1px;").arg(look.pixelSize);
  // The weight is written either way so a normal look overrides a bold weight from elsewhere.
  sheet += look.bold ? QStringLiteral("font-weight: bold;") : QStringLiteral("font-weight: normal;");
  // Zeroed border, padding and margin leave the background filling the whole label.
  sheet += QStringLiteral("border: none; padding: 0px; margin: 0px;");
  setStyleSheet(sheet);

  // The font is also set directly so that size hints and tests see it.
  QFont face = font();
  if (!look.fontFamily.isEmpty()) face.setFamily(look.fontFamily);
  if (look.pixelSize > 0) face.setPixelSize(look.pixelSize);
  face.setBold(look.bold);
  setFont(face);
  setAlignment(look.alignment);
  setWordWrap(look.wrap);
}
