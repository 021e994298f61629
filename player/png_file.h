// A PNG saved through a part file that takes the place of the player's file
// only once it is whole, so a failed export leaves no half picture behind.
#pragma once

#include <QString>
#include <functional>

class PngWriter;

// rows writes every row of the picture, false when a row failed. Gives ""
// or the message to show.
QString SavePng(const QString& path, int width, int height, const std::function<bool(PngWriter&)>& rows);
