// The installer exe an end-to-end test runs: the one this build made, or another build of it.
#ifndef QORVEL_INSTALLER_UNDER_TEST_H
#define QORVEL_INSTALLER_UNDER_TEST_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "../windows/sim_bench.h"
#include "slots/catalogue.h"
#include "uidrive.h"

// QORVEL_E2E_INSTALLER names another build of the exe (the release tests' signed exe), which must
// behave the same.
inline std::string InstallerUnderTest()
{
    const char* other = std::getenv("QORVEL_E2E_INSTALLER");
    return WindowsPathOf(other && *other ? other : QORVEL_INSTALLER_PATH);
}

// A fresh folder C:\e2e\<test name>, as a user's Downloads folder, holding a copy of the installer
// under test as "Install QORVEL4.exe".
inline void PutInstallerInFreshFolder(std::string* folder)
{
    *folder = std::string("C:\\e2e\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RemoveTree(*folder);
    MakeFolder(*folder);
    ASSERT_TRUE(CopyFileA(InstallerUnderTest().c_str(), (*folder + "\\Install QORVEL4.exe").c_str(), FALSE))
        << "copy of the installer " << InstallerUnderTest() << ": error " << GetLastError();
}

// Where the two-simulator tests put FSX and Prepar3D v3.
static const char Fsx[] = "D:\\FSX";
static const char P3d[] = "D:\\Prepar3D v3";

// A run over FSX and Prepar3D v3 folders that hold an empty Modules folder, no simulator user yet,
// and the installer in a fresh folder; the machine is cleared again afterwards.
class TwoSimulatorsEndToEnd : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        ClearMachine();
        ForgetSimulatorUsers();
        PutInstallerInFreshFolder(&folder);
        if (HasFatalFailure())
            return;
        for (const char* sim : {Fsx, P3d}) {
            RemoveTree(sim);
            MakeFolder(std::string(sim) + "\\Modules");
        }
    }
    void TearDown() override
    {
        ClearMachine();
        ForgetSimulatorUsers();
        RemoveSimConnectAssemblies();
    }

    std::string Exe() const { return folder + "\\Install QORVEL4.exe"; }

    // Both simulators registered, as an install would find them.
    static void Register()
    {
        SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, Fsx);
        SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[4].MachineKey, SimulatorCatalogue[4].MachineValue, P3d);
    }
};

#endif
