// The installer exe an end-to-end test runs: the one this build made, or another build of it.
#ifndef QORVEL_INSTALLER_UNDER_TEST_H
#define QORVEL_INSTALLER_UNDER_TEST_H

#include <cstdlib>
#include <string>

#include "uidrive.h"

// QORVEL_E2E_INSTALLER names another build of the exe (the release tests' signed exe), which must
// behave the same.
inline std::string InstallerUnderTest()
{
    const char* other = std::getenv("QORVEL_E2E_INSTALLER");
    return WindowsPathOf(other && *other ? other : QORVEL_INSTALLER_PATH);
}

#endif
