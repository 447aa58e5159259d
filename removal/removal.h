// Taking the module out of one simulator: its files from Modules, its entry from the users' DLL.XML.
#pragma once

// Removes the module (only when it names itself as this product), the interface DLLs and the
// payload files from the Modules folder of the simulator folder in WorkPath, and the Documents
// folder when it is left empty. False when a file that is there could not be removed (each such
// file has had its error Notice).
bool RemoveModuleFiles(int slot);

// Takes the module's sections out of the DLL.XML of every user who ran the slot's simulator.
// False when a file that lists the module could not be rewritten (each has had its error Notice).
bool RemoveDllXmlEntries(int slot);
