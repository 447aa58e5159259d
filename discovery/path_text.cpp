// Folder-name rules (no Windows header: also built natively).
#include "discovery/path_text.h"

#include <string.h>

#include "slots/catalogue.h"

int SlotOfNameMarks(const char* path)
{
    for (int slot = 0; slot < SlotCount; slot++) {
        for (const char* mark : SimulatorCatalogue[slot].NameMarks) {
            // The whole path is searched, so a mark in a folder name counts too, and the lowest
            // matching slot wins; null marks are skipped.
            if (mark != nullptr && FindCharacters(path, mark) != nullptr)
                return slot;
        }
    }
    return -1;
}

void SlashesAsBackslashes(char* path)
{
    // Going byte by byte is enough: '/' is never the second byte of a double-byte ANSI character,
    // though '\' can be.
    for (; *path != '\0'; path++) {
        if (*path == '/')
            *path = '\\';
    }
}

bool IsAbsoluteFolder(const char* path)
{
    char letter = path[0];
    if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))
        return path[1] == ':' && BackslashAt(path, 2);
    if (!BackslashAt(path, 0) || !BackslashAt(path, 1))
        return false;
    const char* server = path + 2;
    size_t serverLength = NextBackslash(server, 0);
    // Refuses "\\srv", which ends with the server, and "\\\data", whose server is empty;
    // "\\srv\data" goes on with share "data".
    if (serverLength == 0 || server[serverLength] == '\0')
        return false;
    const char* share = server + serverLength + 1;
    return share[0] != '\0' && !BackslashAt(share, 0);
}
