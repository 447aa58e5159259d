// The crash table: the shipped exe killed (SIGKILL, as a power cut, a crash or an antivirus would)
// at each system call it makes on one file; the file afterwards is the old one or the new one byte
// for byte, and a second run finishes the job.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "installer_under_test.h"
#include "uidrive.h"
#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "../windows/placement_bench.h"
#include "../windows/sim_bench.h"
#include "activation/dll_xml_text.h"
#include "activation/simconnect_xml_text.h"

namespace {

const char Sim[] = "D:\\Crash\\FSX";

// Blank lines between the entries, which the rebuild leaves out: the new file is shorter, whether
// the installation writes its own entry anew or the uninstall takes it out.
std::string BlankLines(int count)
{
    std::string lines;
    for (int i = 0; i < count; i++)
        lines += "\r\n";
    return lines;
}
const std::string LongDllXml = std::string("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n") + BlankLines(80) +
                               "<SimBase.Document Type=\"Launch\" version=\"1,0\">\r\n  <Descr>Launch</Descr>\r\n\r\n\r\n\r\n" +
                               "  <Launch.Addon>\r\n    <Name>Traffic Toolbox</Name>\r\n" +
                               "    <Path>SDK\\World\\Traffic\\traffictoolbox.dll</Path>\r\n  </Launch.Addon>\r\n\r\n\r\n\r\n\r\n" +
                               "  <Launch.Addon>\r\n    <Name>QORVEL 4</Name>\r\n    <Path>Modules\\QORVEL4.dll</Path>\r\n" +
                               "  </Launch.Addon>\r\n\r\n\r\n\r\n</SimBase.Document>\r\n";

struct CrashRow {
    const char* kind;
    const char* args;
    // Makes the scene before every run (the machine was cleared); returns the file whose calls count.
    std::string (*arrange)();
};

std::string UserDllXml()
{
    return SimulatorUserFolder(CurrentAppData(), 0) + "\\DLL.XML";
}

const CrashRow CrashRows[] = {
    {"a user's DLL.XML the installation makes shorter", "/S",
     [] {
         WriteFileText(UserDllXml(), LongDllXml);
         return UserDllXml();
     }},
    {"a user's DLL.XML the uninstall makes shorter", "/U/S",
     [] {
         WriteFileText(UserDllXml(), LongDllXml);
         return UserDllXml();
     }},
    {"a user's SimConnect.XML", "/S",
     [] {
         std::string path = SimulatorUserFolder(CurrentAppData(), 0) + "\\SimConnect.XML";
         WriteFileText(path, "<SimBase.Document>\r\n<SimConnect.Comm><Scope>global</Scope></SimConnect.Comm>\r\n"
                             "</SimBase.Document>\r\n");
         return path;
     }},
    {"the module over an older one", "/S",
     [] {
         std::string path = std::string(Sim) + "\\Modules\\QORVEL4.DLL";
         EXPECT_TRUE(WriteVersionedPe(path, ModuleVersion("4.94")));
         return path;
     }},
    {"a document over an older one", "/S",
     [] {
         std::string path = std::string(Sim) + "\\Modules\\QORVEL Documents\\QORVEL4 History.pdf";
         MakeFolder(std::string(Sim) + "\\Modules\\QORVEL Documents");
         WriteFileText(path, "an older history");
         return path;
     }},
};

// Whether the listed call changes what is on the disk (the rename is the wineserver's, between calls).
bool Changes(const std::string& listed)
{
    std::string name = listed.substr(0, listed.find(' '));
    for (const char* writes : {"write", "pwrite64", "writev", "pwritev", "ftruncate", "ftruncate64", "fsync", "fdatasync",
                               "fsetxattr", "fchmod", "fchown", "fallocate"})
        if (name == writes)
            return true;
    return false;
}

class CrashTable : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        ClearMachine();
        ForgetSimulatorUsers();
        PutInstallerInFreshFolder(&folder);
    }
    void TearDown() override
    {
        RemoveTree("D:\\Crash");
        ClearMachine();
        ForgetSimulatorUsers();
        RemoveSimConnectAssemblies();
    }

    // FSX registered and run by the current user, and the row's file as it stood before the run.
    static std::string Arrange(const CrashRow& row)
    {
        ClearMachine();
        RemoveTree("D:\\Crash");
        ForgetSimulatorUsers();
        MakeFolder(std::string(Sim) + "\\Modules");
        MakeRunnableSimulator(0, Sim);
        RanSimulator(CurrentAppData(), 0);
        return row.arrange();
    }

    std::vector<std::string> Helper(const std::string& mode, const std::string& file, const char* args)
    {
        return RunUnderStrace(mode, {UnixPathOf(file), UnixPathOf(file) + ".qv-new"}, folder + "\\Install QORVEL4.exe",
                              args, folder);
    }
};

TEST_F(CrashTable, AKillAtAnyCallOnAFileLeavesItOldOrNewAndASecondRunFinishes)
{
    for (const CrashRow& row : CrashRows) {
        SCOPED_TRACE(row.kind);
        std::string file = Arrange(row);
        if (HasFatalFailure())
            return;
        const std::string old = ReadFileText(file);
        std::vector<std::string> calls = Helper("list", file, row.args);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ("exit 0", calls[0]) << "the run without a kill did not end well";
        calls.erase(calls.begin());
        const std::string made = ReadFileText(file);
        EXPECT_NE(old, made) << "the run did not change the file";
        ASSERT_LT(2u, calls.size()) << "too few calls found on " << file;

        for (size_t k = 0; k < calls.size(); k++) {
            std::istringstream call(calls[k]);
            std::string name, n;
            call >> name >> n;
            // A kill at a call's entry leaves what the calls before it made. Only a call that writes
            // (data, marks, a flush) changes that: a kill at the call just after each one, and at the
            // first, meets every state the file passes through.
            if (k > 0 && !Changes(calls[k - 1]))
                continue;
            SCOPED_TRACE("killed at " + calls[k]);
            Arrange(row);
            std::vector<std::string> killed = Helper("kill " + name + ":" + n, file, row.args);
            ASSERT_LT(1u, killed.size());
            std::string trace;
            for (const std::string& line : killed)
                trace += line + "\n";
            EXPECT_EQ("killed", killed[0]) << trace;
            std::string after = ReadFileText(file);
            EXPECT_TRUE(after == old || after == made) << "neither the old nor the new file:\n" << after << "\nthe calls:\n" << trace;
            UiReport again = DriveInstaller(folder + "\\Install QORVEL4.exe", row.args, {}, 30000);
            EXPECT_TRUE(again.ok) << DescribeReport(again);
            EXPECT_EQ(0u, again.exitCode) << DescribeReport(again);
            EXPECT_TRUE(ReadFileText(file) == made) << "the second run did not finish the job";
            EXPECT_FALSE(FileExists(file + ".qv-new")) << "a new file stayed after the second run";
        }
    }
}

}  // namespace
