// Maps the Chinese font names the windows ask for ("宋体", "黑体") to a CJK
// font that is installed, Windows' own first, and gives the default font the
// same fallbacks, so Chinese renders alike on any machine.
#pragma once

void InstallChineseFonts();
