// Which Windows the run is on: read once at the start, into the one place every caller reads.
#pragma once

// Windows' major version is above 5 (Vista and later); false until read, and when the call fails.
extern bool VistaOrLater;

// Sets VistaOrLater from the version Windows reports.
void ReadWindowsVersion();
