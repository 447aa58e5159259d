// Reading a folder path from the registry: its Unicode text, expanded, with backslashes, spelt for ANSI calls.
#include "discovery/registry_path.h"

#include <string.h>
#include <wchar.h>

#include "discovery/path_text.h"
#include "os/code_page_names.h"
#include "os/path_chars.h"
#include "os/text.h"
#include "shell/install_log.h"
#include "shell/log_files.h"

// Values up to this size are read whole, so that one too long for a path is shown and measured.
const DWORD LongestValueRead = 1024;

void LogOverlongFolder(const char* text, size_t length, size_t limit)
{
    size_t shown = WholeCharactersWithin(text, MAX_PATH - 1);
    AppendLog("... \"%.*s%s\" is %u bytes long in this system's code page, more than the %u a folder path can have: "
              "taken as not there\r\n",
              (int)shown, text, shown < strlen(text) ? "..." : "", (unsigned)length, (unsigned)limit);
    RefreshLogView();
}

RegistryPath ReadRegistryPath(HKEY root, const char* keyName, const char* valueName, REGSAM view, char* out,
                              size_t size, char* asRead, size_t asReadSize)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyName, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return RegistryPath::Absent;
    char data[LongestValueRead + 1];
    DWORD type = REG_NONE;
    DWORD bytes = LongestValueRead;
    LONG read = RegQueryValueExA(key, valueName, nullptr, &type, (BYTE*)data, &bytes);
    if (read == ERROR_MORE_DATA) {
        // Longer than any path, and not read: the line names the value instead of showing it.
        RegCloseKey(key);
        LogOverlongFolder(valueName, bytes, size - 1);
        return RegistryPath::Overlong;
    }
    wchar_t wide[MAX_PATH + 1];
    DWORD wideBytes = sizeof wide - sizeof(wchar_t);
    bool text = type == REG_SZ || type == REG_EXPAND_SZ;
    if (read == ERROR_SUCCESS && text) {
        wchar_t name[64];
        int n = MultiByteToWideChar(CP_ACP, 0, valueName, -1, name, 64);
        if (n <= 0 || RegQueryValueExW(key, name, nullptr, nullptr, (BYTE*)wide, &wideBytes) != ERROR_SUCCESS)
            text = false;
        else
            wide[wideBytes / sizeof(wchar_t)] = L'\0';
    }
    RegCloseKey(key);
    if (read != ERROR_SUCCESS)
        return RegistryPath::Absent;
    data[bytes] = '\0';
    if (strlen(data) >= size || strlen(data) >= asReadSize) {
        LogOverlongFolder(data, strlen(data), size - 1);
        return RegistryPath::Overlong;
    }
    CopyText(asRead, asReadSize, data);

    if (!text) {
        // Bytes of another type are taken as the ANSI text they hold.
        memcpy(out, data, strlen(data) + 1);
        SlashesAsBackslashes(out);
        return IsAbsoluteFolder(out) ? RegistryPath::Found : RegistryPath::NotAbsolute;
    }
    wchar_t expanded[MAX_PATH];
    const wchar_t* path = wide;
    if (type == REG_EXPAND_SZ) {
        DWORD n = ExpandEnvironmentStringsW(wide, expanded, MAX_PATH);
        if (n == 0 || n > MAX_PATH)
            return RegistryPath::TooLong;
        path = expanded;
    }
    wchar_t normal[MAX_PATH];
    size_t length = wcslen(path);
    for (size_t i = 0; i <= length; i++)
        normal[i] = path[i] == L'/' ? L'\\' : path[i];
    // The test for a full path looks at the drive or server only, which the code page always spells
    // in some form.
    char lossy[MAX_PATH];
    int n = WideCharToMultiByte(CP_ACP, 0, normal, -1, lossy, sizeof lossy, nullptr, nullptr);
    if (n <= 0)
        return RegistryPath::TooLong;
    if (!IsAbsoluteFolder(lossy)) {
        CopyText(out, size, lossy);
        return RegistryPath::NotAbsolute;
    }
    if (!SpellPath(normal, out, size))
        return strlen(lossy) >= size ? RegistryPath::TooLong : RegistryPath::Unspellable;
    return RegistryPath::Found;
}
