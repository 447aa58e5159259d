// Version texts of the module turned into codes that order them (no Windows header).
#pragma once

const int ModuleVersionShownSize = 16;

// Whether an OriginalFilename names this product: it begins with "QORVEL", in any letter case.
bool NamesThisProduct(const char* originalFilename);

// The code of a ProductVersion text: its first six characters, with a missing or non-digit fifth
// one read as "0"; shown receives the text as it was read, for the log.
unsigned ModuleVersionCodeOf(const char* productVersion, char (&shown)[ModuleVersionShownSize]);

// The code of the module this installer carries; an installed module is kept only above it.
unsigned OwnModuleVersionCode();
