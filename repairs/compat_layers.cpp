// Compatibility-layer cleanup: per-user Layers values whose data mentions the module are deleted.
#include <windows.h>

#include "os/text.h"
#include "repairs/repairs.h"
#include "shell/install_log.h"
#include "shell/log_files.h"

// Walks the current user's Layers values by index and deletes those that DataMentions matches,
// logging each attempt. The walk holds a query-only handle, and a second handle with set access is
// opened just for each deletion. The index moves only past values that stay, so deleting during
// the walk skips none.
static const char LayersKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

void CompatLayerCleanup()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, LayersKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD index = 0;
    for (;;) {
        char name[259];
        char data[1023];
        // RegEnumValueA overwrites both sizes with the lengths it found, so each call needs them
        // set back to the full buffers.
        DWORD nameLength = sizeof name;
        DWORD dataSize = sizeof data;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr, (BYTE*)data, &dataSize) != ERROR_SUCCESS)
            break;
        if (!DataMentions(data, dataSize, "QORVEL")) {
            index++;
            continue;
        }
        HKEY writable = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, LayersKey, 0, KEY_SET_VALUE, &writable) != ERROR_SUCCESS) {
            // The value is still there, so without this step the loop would read it forever.
            index++;
            continue;
        }
        LONG deleted = RegDeleteValueA(writable, name);
        RegCloseKey(writable);
        AppendLog("%s a compatibility layer entry mentioning QORVEL: registry path:\r\n   %s\r\n   Key=%s\r\n",
                  deleted == ERROR_SUCCESS ? "Deleted" : "!!! Failed to delete", LayersKey, name);
        RefreshLogView();
        // The values behind a deleted one move up, so the same index is read again.
        if (deleted != ERROR_SUCCESS)
            index++;
    }
    RegCloseKey(key);
}
