// The installer exe an end-to-end test runs: the one this build made, or another build of it.
#ifndef QORVEL_INSTALLER_UNDER_TEST_H
#define QORVEL_INSTALLER_UNDER_TEST_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "uidrive.h"
#include "../windows/bench.h"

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

#endif
