// Test support for the placement: the built payload, module fixtures, file times, a file held open.
#include "placement_bench.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "bench.h"
#include "os/file_ops.h"
#include "placement/payload_table.h"
#include "slots/run_state.h"
#include "uidrive.h"

// Supplies what placement tests compare against and the conditions they need: payload bytes from
// the build, the expected log lines, module version blocks, the fixed file time and a file kept
// open by a second process. Expected names and times are spelled out here instead of being read
// from the installer's tables, so a change there shows up as a difference. HeldFile talks to its
// helper process through two named events, one for ready and one for release.
const char DocumentsHeading[] = "Now installing additional files into the \"Modules\\QORVEL Documents\" folder:\r\n";
const char InterfaceHeading[] =
    "Now installing the Prepar3D SimConnect interface for QORVEL4 into the \"Modules\" folder:\r\n";

std::string PayloadFile(const std::string& name)
{
    // An exe built from another payload folder (the release tests' signed exe) names it here.
    const char* other = std::getenv("QORVEL_E2E_PAYLOAD_DIR");
    // A variable that is set but empty counts as unset, and the build's payload folder is used.
    return WindowsPathOf(other && *other ? other : QORVEL_PAYLOAD_DIR) + "\\" + name;
}

std::string PayloadBytes(const std::string& name)
{
    return ReadFileText(PayloadFile(name));
}

std::vector<std::string> DocumentNames()
{
    // Written out, not taken from the table, so a changed name in the table shows.
    return {"QORVEL4 User Guide.pdf",
            "QORVEL4 for Advanced Users.pdf",
            "QORVEL4 History.pdf",
            "List of FSX and P3D controls.pdf",
            "QORVEL Lua Library.pdf",
            "QORVEL Lua Plug-Ins.pdf",
            "Lua License.pdf",
            "Lua Plugins for VRInsight Devices.pdf",
            "LuaFileSystem.pdf",
            "Example LUA plugins.zip",
            "ASN WX Radar facilities in QORVEL4.pdf",
            "Offset Mapping for PMDG 737NGX.pdf",
            "Offset Mapping for PMDG 777X.pdf",
            "QORVEL4 Offsets Status.pdf",
            "Profiles in Separate Files.pdf"};
}

std::string DocumentLines()
{
    std::string lines = DocumentsHeading;
    for (const std::string& name : DocumentNames())
        lines += "   Installed \"" + name + "\" okay\r\n";
    return lines;
}

VersionFixture ModuleVersion(const std::string& productVersion)
{
    VersionFixture v = {};
    WORD numbers[4] = {4, 9, 5, 0};
    memcpy(v.fileVersion, numbers, sizeof numbers);
    memcpy(v.productVersion, numbers, sizeof numbers);
    v.translations = {{0x0809, 0x04e4}};
    v.tables = {{0x0809, 0x04e4, {{"OriginalFilename", "QORVEL4"}, {"ProductVersion", productVersion}}}};
    return v;
}

static FILETIME ExpectedTime()
{
    SYSTEMTIME t = {};
    t.wYear = 2016;
    t.wMonth = 5;
    t.wDay = 2;
    t.wHour = 4;
    t.wMinute = 9;
    t.wSecond = 5;
    FILETIME f;
    SystemTimeToFileTime(&t, &f);
    return f;
}

void SetFixedFileTime()
{
    FixedFileTime = ExpectedTime();
}

static std::string Shown(const FILETIME& f)
{
    SYSTEMTIME t;
    FileTimeToSystemTime(&f, &t);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    return text;
}

// The comparison is exact to the 100-nanosecond unit, and every time that differs is named. Call
// it before reading the file, as a read may move the access time.
std::string FixedTimeProblem(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return "no file " + path;
    FILETIME want = ExpectedTime();
    std::string problem;
    const FILETIME* times[3] = {&data.ftCreationTime, &data.ftLastAccessTime, &data.ftLastWriteTime};
    const char* names[3] = {"creation", "last access", "last write"};
    for (int i = 0; i < 3; i++) {
        if (CompareFileTime(times[i], &want) != 0)
            problem += std::string(names[i]) + " " + Shown(*times[i]) + "; ";
    }
    return problem.empty() ? "" : path + ": " + problem;
}

std::string ErrorText(DWORD error)
{
    char text[WindowsTextSize];
    WindowsErrorText(error, text);
    return text;
}

HeldFile::HeldFile(const std::string& path, bool sharing) : held(false), process(), releaseEvent(nullptr)
{
    char name[64];
    // Process ID and tick count keep the event names of separate test processes apart. Both events
    // exist before the helper starts, and it gets their common stem as an argument.
    snprintf(name, sizeof name, "qorvel-hold-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (std::string(name) + ".ready").c_str());
    releaseEvent = CreateEventA(nullptr, TRUE, FALSE, (std::string(name) + ".release").c_str());
    std::string line = "\"" + WindowsPathOf(QORVEL_HOLD_FILE_PATH) + "\" \"" + path + "\" " + name + (sharing ? " sharing" : "");
    // The command line parameter is a non-const pointer, so it gets a writable, terminated copy.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) {
        ADD_FAILURE() << "hold_file did not start: " << GetLastError();
        CloseHandle(ready);
        return;
    }
    // Waiting on the process as well ends the wait at once if the helper exits early, without
    // sitting out the 20 seconds. Only index 0, the ready event, counts as held.
    HANDLE waits[2] = {ready, process.hProcess};
    held = WaitForMultipleObjects(2, waits, FALSE, 20000) == WAIT_OBJECT_0;
    CloseHandle(ready);
    EXPECT_TRUE(held) << "hold_file could not hold " << path;
}

// The helper is signalled first and then waited for, so that its hold on the path has normally
// ended on return. Handles are cleared once closed, which makes the destructor's call after an
// explicit Release do nothing. If the helper did not start, only the event is left to close.
void HeldFile::Release()
{
    if (releaseEvent != nullptr)
        SetEvent(releaseEvent);
    if (process.hProcess != nullptr) {
        WaitForSingleObject(process.hProcess, 20000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        process.hProcess = nullptr;
    }
    if (releaseEvent != nullptr) {
        CloseHandle(releaseEvent);
        releaseEvent = nullptr;
    }
}

HeldFile::~HeldFile()
{
    Release();
}
