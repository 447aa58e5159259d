// The installer's entry in Windows' list of installed programs (Settings > Apps, Programs and Features).
#pragma once

// At the end of an installation that placed or kept the module: keeps a copy of the running
// installer in its own folder under Program Files and lists it there, replacing an earlier copy and
// entry. Failures are log lines only: the module is installed all the same.
void ListInInstalledPrograms();

// At the end of an uninstall: unless a simulator still holds the module (moduleLeft), takes the
// entry, the kept copy and its folder away. Says nothing when there is neither entry nor copy.
void UnlistFromInstalledPrograms(bool moduleLeft);

extern const char ProgramsEntryKey[];  // below HKEY_LOCAL_MACHINE, in the 32-bit view
