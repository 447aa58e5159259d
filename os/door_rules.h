// The door's decisions from facts read off the disk: which reparse points are links, and which
// found module may be trusted.
#pragma once
#include <stddef.h>

const unsigned long ReparsePointAttribute = 0x400;
const unsigned long NameSurrogateBit = 0x20000000ul;

// Whether an object with these attributes and this reparse tag is a link: a reparse point whose tag
// is a name surrogate (junctions and volume mount points, symbolic links, any later kind). Data
// reparse points (deduplication, compression, cloud placeholders, storage tiers) are files or
// folders like any other.
bool IsLinkTag(unsigned long attributes, unsigned long tag);

// One entry of a file's access list, its trustee as a string SID.
struct AccessEntry {
    bool allow;          // an allow entry; otherwise a deny entry
    bool inheritOnly;    // applies to children only, not to the file itself
    const char* sid;
    unsigned long mask;  // the rights as the list holds them (generic or specific)
};

// Whether the entry lets a group that takes in every user (Everyone, Authenticated Users,
// Interactive, Anonymous, Users, Guests) write, delete or change the access of what it guards.
bool EntryLetsEveryUserWrite(const AccessEntry& entry);

// What is known of a file's owner and access list.
struct FileTrustFacts {
    const char* ownerSid;          // null when the owner could not be read
    const char* runnerSid;         // the user the installer runs as; null when unknown
    bool listRead;                 // the access list could be read
    bool nullList;                 // the file has no access list at all: everyone may do anything
    const AccessEntry* entries;
    size_t entryCount;
};

// Whether a module found in a folder that every user may write can be trusted as someone's careful
// install: its owner is Administrators, SYSTEM, TrustedInstaller or the administrator running this
// installer, and no entry lets every user write or take it (EntryLetsEveryUserWrite).
bool TrustFoundModule(const FileTrustFacts& facts);

