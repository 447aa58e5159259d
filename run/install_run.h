// The installation run: every phase once, in a fixed order, over the five simulator slots.
#pragma once

void InstallRun();

// The administrator-rights probe; on failure it has logged, shown its box and set the exit status.
bool ProbeAdminRights();
