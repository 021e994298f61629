// The program's own skin kit: skins are Qt style sheets.
#pragma once

void InstallSkinLibrary();
// Applies skin n (1..33 where it exists) to the program's windows; any other
// number applies none.
void ApplySkin(int n);
