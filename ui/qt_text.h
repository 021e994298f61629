// The only place where program texts meet Qt's strings: code page 936 texts
// (the wire's and the windows' Text) and UTF-8 texts (ssq/, player/).
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "net/text.h"

QString ToQt(const Text& text);
Text FromQt(const QString& text);

QString Utf8ToQt(std::string_view utf8);
std::string QtToUtf8(const QString& text);
