// Access lists read off the system: their entries as the door's rules judge them, and whose they are.
#pragma once
#include <windows.h>
#include <stddef.h>

#include "os/door_rules.h"

// Room for any string SID the system makes.
const size_t SidTextSize = 192;

// The string SID of sid; false when it cannot be made or does not fit.
bool SidText(PSID sid, char* text, size_t size);
// The string SID of the user the installer runs as; false when it cannot be had.
bool RunnerSid(char* text, size_t size);

// Entry index of list, read: Read (an allow entry, or a deny entry unless allowOnly; entry filled, its
// trustee's string SID in sid, which entry->sid points to), Skipped (another kind of entry), or
// Unreadable (the entry or its SID could not be had).
enum class EntryRead { Read, Skipped, Unreadable };
EntryRead ReadAccessEntry(const ACL* list, DWORD index, bool allowOnly, AccessEntry* entry, char (&sid)[SidTextSize]);

// Whether an access list lets the groups that take in every user (Users, Everyone, Authenticated
// Users, Interactive, Guests, Anonymous) write, delete or change access in what it guards. A missing
// list (null) lets everyone do everything.
bool AclLetsUsersWrite(const ACL* dacl);

// Whether the access list of the open object (read through the handle) keeps users out: ERROR_SUCCESS
// when it does, ERROR_ACCESS_DENIED when it lets them write, else the error that kept it from being read.
DWORD ListKeepsUsersOut(HANDLE object);
