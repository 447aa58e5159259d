// Which Windows the run is on: asked of Windows once, the answer kept for every caller.
#pragma once

// Windows' major version is above 5 (Vista and later); false until the run has read it, and when
// Windows gives no answer.
extern bool VistaOrLater;

// Sets VistaOrLater from Windows' answer.
void ReadWindowsVersion();

// Windows Vista itself (6.0), whose update that brings the restricted DLL search is known to break
// shell calls; false when Windows gives no answer.
bool IsWindowsVista();
