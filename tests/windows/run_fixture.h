// A fixture for whole runs inside the test program: a clean machine and scripted answers.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "bench.h"
#include "run/install_run.h"
#include "shell/install_log.h"
#include "shell/notice.h"
#include "shell/switches.h"
#include "shell/window.h"
#include "sim_bench.h"
#include "slots/run_state.h"

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMachine();
        UseScriptedUi();
        Instance = GetModuleHandleA(nullptr);
        SilentMode = 0;
        DiagnosticMode = 0;
        ExitStatus = 0;
        DeleteFileA(LogBesideTests().c_str());
        for (const char* folder : {"D:\\FSX", "D:\\Sims", "C:\\Sims", "C:\\Games", "C:\\Steam", "C:\\P3D2", "C:\\Typed",
                                   "C:\\Sim", "C:\\LM"})
            RemoveTree(folder);
        RemoveSimConnectAssemblies();
    }
    void TearDown() override
    {
        ClearMachine();
        RemoveSimConnectAssemblies();
    }

    // A simulator folder with its Modules folder, as a real installation has.
    static void MakeSimulatorFolder(const std::string& folder) { MakeFolder(folder + "\\Modules"); }
};
