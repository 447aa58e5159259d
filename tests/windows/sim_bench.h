// Simulator fixtures made at test time: executables with a product version, SimConnect assemblies in WinSxS.
#pragma once
#include <windows.h>

#include <string>

// Writes the slot's executable (FSX.EXE or Prepar3D.EXE) into folder with that product version;
// its file version is another number, so a check that reads the wrong field fails.
bool WriteSimulatorExe(const std::string& folder, int slot, WORD major, WORD minor, WORD build, WORD revision);

// A SimConnect assembly of the version text ("10.0.61259.0") in the prefix's WinSxS, its folder named
// as the simulators' installers name it, with a SimConnect.dll that loads or one that does not (or
// none); returns the folder.
enum class SimConnectDll { Loads, Broken, Missing };
std::string WriteSimConnectAssembly(const std::string& versionText, SimConnectDll dll = SimConnectDll::Loads);

// Removes every SimConnect assembly from the prefix's WinSxS (a fresh prefix has none).
void RemoveSimConnectAssemblies();

// A simulator in folder that passes its checks: an executable of a known version for the slot and,
// for the slots that need one, the SimConnect of FSX SP2 in WinSxS.
void MakeWorkingSimulator(const std::string& folder, int slot);

// What the checks of such a simulator log, byte for byte.
std::string WorkingCheckLines(int slot);
