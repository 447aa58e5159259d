// The uninstall run: the module, its files and its DLL.XML entries taken out of every simulator found.
#pragma once

void UninstallRun();
