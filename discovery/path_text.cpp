// Folder-name rules (no Windows header: also built natively).
#include "discovery/path_text.h"

#include <string.h>

#include "discovery/catalogue.h"
#include "shell/text.h"

bool EndsWithBackslash(const char* path)
{
    size_t n = strlen(path);
    return n > 0 && path[n - 1] == '\\';
}

bool AddTrailingBackslash(char* path, size_t size)
{
    size_t n = strlen(path);
    if (n > 0 && path[n - 1] == '\\')
        return true;
    if (n + 2 > size)
        return false;
    path[n] = '\\';
    path[n + 1] = '\0';
    return true;
}

void RemoveTrailingBackslash(char* path)
{
    size_t n = strlen(path);
    if (n > 0 && path[n - 1] == '\\')
        path[n - 1] = '\0';
}

bool SameFolder(const char* a, const char* b)
{
    for (;; a++, b++) {
        if (AsciiUpper(*a) != AsciiUpper(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

void CutAtLastBackslash(char* path)
{
    char* last = strrchr(path, '\\');
    if (last != nullptr)
        *last = '\0';
}

int SlotOfNameMarks(const char* path)
{
    for (int slot = 0; slot < SlotCount; slot++) {
        for (const char* mark : SimulatorCatalogue[slot].NameMarks) {
            if (mark != nullptr && strstr(path, mark) != nullptr)
                return slot;
        }
    }
    return -1;
}

void SlashesAsBackslashes(char* path)
{
    for (; *path != '\0'; path++) {
        if (*path == '/')
            *path = '\\';
    }
}

bool IsAbsoluteFolder(const char* path)
{
    char letter = AsciiUpper(path[0]);
    if (letter >= 'A' && letter <= 'Z')
        return path[1] == ':' && path[2] == '\\';
    if (path[0] != '\\' || path[1] != '\\')
        return false;
    const char* server = path + 2;
    size_t serverLength = strcspn(server, "\\");
    if (serverLength == 0 || server[serverLength] != '\\')
        return false;
    const char* share = server + serverLength + 1;
    return share[0] != '\0' && share[0] != '\\';
}
