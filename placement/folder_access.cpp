// Access lists: the Users group's write access to Modules, and the protected list of the code files.
#include "placement/placement.h"

#include <aclapi.h>
#include <sddl.h>
#include <string.h>

#include "os/door.h"
#include "slots/run_state.h"

static void SidEntry(EXPLICIT_ACCESSA& entry, PSID sid, DWORD rights, DWORD inheritance)
{
    memset(&entry, 0, sizeof entry);
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = inheritance;
    entry.Trustee.pMultipleTrustee = nullptr;
    entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    entry.Trustee.ptstrName = (LPSTR)sid;
}

DWORD MergeUsersWriteAccess(PACL current, PACL* merged)
{
    *merged = nullptr;
    PSID users = nullptr;
    if (!ConvertStringSidToSidA("S-1-5-32-545", &users))
        return GetLastError();
    EXPLICIT_ACCESSA entry;
    SidEntry(entry, users, GENERIC_WRITE, SUB_CONTAINERS_AND_OBJECTS_INHERIT);
    DWORD result = SetEntriesInAclA(1, &entry, current, merged);
    LocalFree(users);
    return result;
}

DWORD GrantUsersWriteAccess(HANDLE folder)
{
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current,
                                   nullptr, &descriptor);
    // Without the folder's own list the merge would drop its entries: the folder keeps its rights.
    if (result != ERROR_SUCCESS)
        return result;
    // No list at all lets everyone do anything; a merge would make a list that lets Users only write.
    if (current == nullptr) {
        LocalFree(descriptor);
        return ERROR_SUCCESS;
    }
    PACL merged = nullptr;
    result = MergeUsersWriteAccess(current, &merged);
    if (result == ERROR_SUCCESS) {
        // On the handle held since the folder was checked: a folder swapped for a link since then
        // cannot be what gets the entry; and only the folder gets it, not the files already there.
        result = SetHeldFolderAccess(folder, merged).error;
        LocalFree(merged);
    }
    LocalFree(descriptor);
    return result;
}

void GrantModulesFolderAccess()
{
    if (Pass.modulesFolder != nullptr && Pass.modulesFolder != INVALID_HANDLE_VALUE)
        GrantUsersWriteAccess(Pass.modulesFolder);  // silent: the folder keeps its rights when this fails
}

DWORD CodeFileAcl(PACL* acl)
{
    *acl = nullptr;
    const char* const sids[3] = {"S-1-5-18", "S-1-5-32-544", "S-1-5-32-545"};  // SYSTEM, Administrators, Users
    const DWORD rights[3] = {FILE_ALL_ACCESS, FILE_ALL_ACCESS, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE};
    PSID sid[3] = {};
    EXPLICIT_ACCESSA entries[3];
    DWORD result = ERROR_SUCCESS;
    for (int i = 0; i < 3 && result == ERROR_SUCCESS; i++) {
        if (!ConvertStringSidToSidA(sids[i], &sid[i]))
            result = GetLastError();
        else
            SidEntry(entries[i], sid[i], rights[i], NO_INHERITANCE);
    }
    if (result == ERROR_SUCCESS)
        result = SetEntriesInAclA(3, entries, nullptr, acl);
    for (PSID s : sid) {
        if (s != nullptr)
            LocalFree(s);
    }
    return result;
}
