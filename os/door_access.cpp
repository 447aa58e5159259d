// The door's access lists: a held folder's list set on its handle, and a found module's judged.
#include "os/door.h"

#include <aclapi.h>

#include "os/access_lists.h"
#include "os/door_internal.h"
#include "os/door_rules.h"

using namespace door;

DoorResult SetHeldFolderAccess(HANDLE folder, PACL list)
{
    // The low-level call sets the list on this one object: SetSecurityInfo would also carry its
    // inheritable entries into every file already in the folder, other add-ons' files among them.
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE))
        return Ended(Blank(), GetLastError());
    if (!SetKernelObjectSecurity(folder, DACL_SECURITY_INFORMATION, &descriptor))
        return Ended(Blank(), GetLastError());
    return Ended(Blank(), ERROR_SUCCESS);
}

bool FoundModuleTrusted(const PinnedRoot& root, const char* path)
{
    Place place;
    DWORD error;
    if (WalkTo(root, path, place, &error) != Walk::Ready)
        return false;
    const LastWay way = {{READ_CONTROL}, 1, ShareReadWrite | FILE_SHARE_DELETE, NonDirectoryFile, OpenExisting};
    HANDLE file;
    LONG status;
    Last last = OpenJudged(place, way, &file, &status);
    LeavePlace(place);
    if (last != Last::Judged)
        return false;
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   &owner, nullptr, &list, nullptr, &descriptor);
    CloseHandle(file);
    if (result != ERROR_SUCCESS)
        return false;
    char ownerText[SidTextSize], runnerText[SidTextSize];
    const size_t MaxEntries = 32;
    AccessEntry entries[MaxEntries];
    char sids[MaxEntries][SidTextSize];
    FileTrustFacts facts = {nullptr, nullptr, true, list == nullptr, entries, 0};
    if (SidText(owner, ownerText, sizeof ownerText))
        facts.ownerSid = ownerText;
    if (RunnerSid(runnerText, sizeof runnerText))
        facts.runnerSid = runnerText;
    for (DWORD i = 0; list != nullptr && i < list->AceCount; i++) {
        // More than can be judged, or an entry that cannot be read: not trusted.
        EntryRead read = i < MaxEntries ? ReadAccessEntry(list, i, false, &entries[facts.entryCount],
                                                          sids[facts.entryCount])
                                        : EntryRead::Unreadable;
        if (read == EntryRead::Unreadable) {
            facts.listRead = false;
            break;
        }
        if (read == EntryRead::Read)
            facts.entryCount++;
    }
    bool trusted = TrustFoundModule(facts);
    LocalFree(descriptor);
    return trusted;
}
