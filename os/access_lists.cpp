// Access lists read off the system: their entries as the door's rules judge them, and whose they are.
#include "os/access_lists.h"

#include <aclapi.h>
#include <sddl.h>

#include "os/text.h"

bool SidText(PSID sid, char* text, size_t size)
{
    char* made = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &made))
        return false;
    bool fits = CopyText(text, size, made);
    LocalFree(made);
    return fits;
}

bool RunnerSid(char* text, size_t size)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    union {
        TOKEN_USER user;
        BYTE room[256];
    } facts;
    DWORD length = 0;
    bool got = GetTokenInformation(token, TokenUser, &facts, sizeof facts, &length) &&
               SidText(facts.user.User.Sid, text, size);
    CloseHandle(token);
    return got;
}

EntryRead ReadAccessEntry(const ACL* list, DWORD index, bool allowOnly, AccessEntry* entry, char (&sid)[SidTextSize])
{
    ACE_HEADER* header = nullptr;
    if (!GetAce(const_cast<ACL*>(list), index, (void**)&header))
        return EntryRead::Unreadable;
    bool allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    if (!allow && (allowOnly || header->AceType != ACCESS_DENIED_ACE_TYPE))
        return EntryRead::Skipped;
    const ACCESS_ALLOWED_ACE* ace = (const ACCESS_ALLOWED_ACE*)header;  // a denied entry has the same layout
    if (!SidText((PSID)&ace->SidStart, sid, sizeof sid))
        return EntryRead::Unreadable;
    entry->allow = allow;
    entry->inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    entry->sid = sid;
    entry->mask = ace->Mask;
    return EntryRead::Read;
}

bool AclLetsUsersWrite(const ACL* dacl)
{
    if (dacl == nullptr)
        return true;
    // A deny entry is not weighed against the grants: a list that needs one to keep users out is
    // refused all the same, which only costs a listing, never lets a user in. An entry that cannot
    // be read counts as one that lets them.
    for (DWORD i = 0; i < dacl->AceCount; i++) {
        AccessEntry entry;
        char sid[SidTextSize];
        EntryRead read = ReadAccessEntry(dacl, i, true, &entry, sid);
        if (read == EntryRead::Unreadable || (read == EntryRead::Read && EntryLetsEveryUserWrite(entry)))
            return true;
    }
    return false;
}

DWORD ListKeepsUsersOut(HANDLE object)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(object, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                  &descriptor);
    if (error == ERROR_SUCCESS && AclLetsUsersWrite(dacl))
        error = ERROR_ACCESS_DENIED;
    if (descriptor != nullptr)
        LocalFree(descriptor);
    return error;
}
