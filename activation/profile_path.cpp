// Profile root and tail of an AppData path (no Windows header: also built natively).
#include "activation/profile_path.h"

#include <string.h>

#include "os/path_chars.h"
#include "os/text.h"

// The last backslash before position end, or -1.
static long BackslashBefore(const char* path, long end)
{
    return LastBackslashBefore(path, (size_t)end);
}

// Works backwards from the end of the path. For "C:\Users\Ann\AppData\Roaming" (28 characters,
// Vista or later) the tail starts at 12 and the user part at 8, so root gets the 9 characters
// "C:\Users\" and tail the last 16.
bool SplitProfilePath(const char* appData, bool vistaOrLater, char* root, size_t rootSize, char* tail,
                      size_t tailSize)
{
    long length = (long)strlen(appData);
    long tailStart = BackslashBefore(appData, length);
    // The test keeps a -1 from reaching the cast to size_t, where it would become a huge end
    // position.
    if (vistaOrLater && tailStart >= 0)
        tailStart = BackslashBefore(appData, tailStart);
    if (tailStart < 0)
        return false;
    long userStart = BackslashBefore(appData, tailStart);
    if (userStart < 0)
        return false;
    size_t rootLength = (size_t)userStart + 1;
    size_t tailLength = (size_t)(length - tailStart);
    // Both sizes are checked before either copy, so a failure leaves root and tail untouched.
    if (rootLength >= rootSize || tailLength >= tailSize)
        return false;
    memcpy(root, appData, rootLength);
    root[rootLength] = '\0';
    memcpy(tail, appData + tailStart, tailLength + 1);
    return true;
}

bool BuildFallbackAppData(const char* windowsFolder, bool vistaOrLater, char* out, size_t outSize)
{
    long length = (long)strlen(windowsFolder);
    long cut = length;
    // A drive root such as "C:\" is kept whole; "C:\Windows" is cut after its last backslash, at
    // 3.
    if (!EndsWithBackslash(windowsFolder)) {
        long last = BackslashBefore(windowsFolder, length);
        if (last < 0)
            return false;
        cut = last + 1;
    }
    const char* placeholder =
        vistaOrLater ? "Users\\<username>\\AppData\\Roaming" : "Documents and Settings\\<username>\\Application Data";
    if ((size_t)cut >= outSize)
        return false;
    char built[1024];
    if ((size_t)cut >= sizeof built)
        return false;
    memcpy(built, windowsFolder, (size_t)cut);
    built[cut] = '\0';
    if (!AppendText(built, sizeof built, placeholder))
        return false;
    return CopyText(out, outSize, built);
}

// Length of the common start of a and folder when folder (ignoring one trailing backslash) is a
// whole-part start of a; 0 when it is not.
static size_t FolderPrefix(const char* a, const char* folder)
{
    size_t n = strlen(folder);
    if (EndsWithBackslash(folder))
        n--;
    if (n == 0 || strnlen(a, n) < n || !SameIgnoringCase(a, folder, n))
        return 0;
    // The match must end at a part boundary: "C:\Users\Ann" is no prefix of "C:\Users\Anna".
    return (a[n] == '\0' || BackslashAt(a, n)) ? n : 0;
}

bool ProfileInRoot(const char* profile, const char* root)
{
    size_t n = FolderPrefix(profile, root);
    // A profile equal to the root without its backslash ends at n and is not a folder inside it.
    if (n == 0 || !BackslashAt(profile, n))
        return false;
    const char* name = profile + n + 1;
    size_t next = NextBackslash(name, 0);
    // "Ann" and "Ann\" pass, "Ann\Sub" does not. The character after next is read only when next
    // is not the terminator.
    return name[0] != '\0' && (name[next] == '\0' || name[next + 1] == '\0');
}

bool PathInsideFolder(const char* path, const char* folder)
{
    return FolderPrefix(path, folder) != 0;
}

bool AppDataOfProfileName(const char* appData, bool vistaOrLater, const char* profile)
{
    char root[1024];
    char tail[1024];
    if (!SplitProfilePath(appData, vistaOrLater, root, sizeof root, tail, sizeof tail))
        return false;
    size_t rootLength = strlen(root);
    // Root, user name and tail make up the whole path, so the name's length is what remains: 28 -
    // 9 - 16 = 3 for "Ann".
    size_t userLength = strlen(appData) - rootLength - strlen(tail);
    size_t profileLength = strlen(profile);
    if (EndsWithBackslash(profile))
        profileLength--;
    long last = BackslashBefore(profile, (long)profileLength);
    // Without a backslash last is -1, and the name starts at the beginning of profile.
    const char* name = profile + last + 1;
    size_t nameLength = profileLength - (size_t)(last + 1);
    // Equal lengths are required first, so "Ann" cannot match the start of "Anna".
    return userLength != 0 && userLength == nameLength && SameIgnoringCase(appData + rootLength, name, nameLength);
}
