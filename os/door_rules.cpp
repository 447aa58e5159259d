// The door's decisions from facts read off the disk.
#include "os/door_rules.h"

#include <string.h>

bool IsLinkTag(unsigned long attributes, unsigned long tag)
{
    return (attributes & ReparsePointAttribute) != 0 && (tag & NameSurrogateBit) != 0;
}

static bool OneOf(const char* sid, const char* const* list, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (strcmp(sid, list[i]) == 0)
            return true;
    }
    return false;
}

// The rights that let a holder change what a file runs or what a folder holds: data, extended
// attributes, children, removal, list, owner (generic and maximum rights as a list may hold them
// unmapped).
const unsigned long WritingRights = 0x0002ul | 0x0004ul | 0x0010ul | 0x0040ul | 0x00010000ul | 0x00040000ul |
                                    0x00080000ul | 0x02000000ul | 0x40000000ul | 0x10000000ul;

bool EntryLetsEveryUserWrite(const AccessEntry& entry)
{
    static const char* const everyUser[] = {
        "S-1-1-0",       // Everyone
        "S-1-5-11",      // Authenticated Users
        "S-1-5-4",       // Interactive
        "S-1-5-7",       // Anonymous
        "S-1-5-32-545",  // Users
        "S-1-5-32-546",  // Guests
    };
    return entry.allow && !entry.inheritOnly && (entry.mask & WritingRights) != 0 &&
           OneOf(entry.sid, everyUser, sizeof everyUser / sizeof *everyUser);
}

bool TrustFoundModule(const FileTrustFacts& facts)
{
    static const char* const trustedOwners[] = {
        "S-1-5-32-544",  // Administrators
        "S-1-5-18",      // SYSTEM
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
    };
    if (facts.ownerSid == nullptr || !facts.listRead || facts.nullList)
        return false;
    bool ownerTrusted = OneOf(facts.ownerSid, trustedOwners, sizeof trustedOwners / sizeof *trustedOwners) ||
                        (facts.runnerSid != nullptr && strcmp(facts.ownerSid, facts.runnerSid) == 0);
    if (!ownerTrusted)
        return false;
    for (size_t i = 0; i < facts.entryCount; i++) {
        // A deny entry before it might take such a right away again, but lists are ordered by the
        // system, not by the user who may have written one: any grant is enough to distrust.
        if (EntryLetsEveryUserWrite(facts.entries[i]))
            return false;
    }
    return true;
}
