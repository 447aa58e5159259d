// The phases that the installation and the uninstall runs share: their start and the opening of a pass.
#pragma once

// The run's first phases after its start: the rights probe, discovery and, when the registry names
// no simulator, the manual location. afterFirstFound, when given, is done right after the first
// simulator the registry names is found. False when the run must end here.
bool ProveRightsAndFindSimulators(void (*afterFirstFound)());

// Runs pass once for each found slot, in slot order. A pass returns the slot it ended as (the FSX
// and FSX-SE corrections may move it on), and the walk goes on after that one.
void ForEachFoundSlot(int (*pass)(int slot));

// Leaves "QORVEL4 Install.log" in the simulators' Modules folders and beside the installer.
void WriteLogFiles(int primarySlot);

// Opens a pass (an installation or a removal one, named by heading): the separator, the heading line
// with the slot's name and, for a folder from the registry, the line that names where it came from.
// Then WorkPath holds the folder without its trailing backslash, the slot's PathLength its length.
// False when the slot has no folder.
bool OpenPassFolder(int slot, const char* heading);
