// The only place where program texts (code page 936) meet Qt's strings.
#pragma once

#include <QString>

#include "net/text.h"

QString ToQt(const Text& text);
Text FromQt(const QString& text);
