// Maps the Chinese font names the windows ask for ("宋体", "黑体") to a CJK
// font that is installed, so Chinese renders on any machine.
#pragma once

void InstallChineseFonts();
