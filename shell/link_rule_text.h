// The decision behind the link rule, from facts read off the disk: nothing below a trusted root may be a link.
#pragma once
#include <stddef.h>

const unsigned long ReparsePointAttribute = 0x400;
const unsigned long UnreadAttributes = 0xFFFFFFFFul;

// What was seen of one object below its trusted root.
struct LinkFacts {
    const char* below;               // the parts below the root down to the object, "\"-separated, as named
    const unsigned long* attributes; // the attributes each of those parts showed by name, in order
    size_t partCount;                // how many parts below names (and attributes holds)
    unsigned long objectAttributes;  // as the object's own handle showed them; UnreadAttributes when not read
    const char* rootFinal;           // the root's final path; null when the system gives no final paths
    const char* objectFinal;         // the object's final path; null when it could not be had
};

// True when no part below the root is a link: no part shows the reparse attribute, by name or
// through the object's handle, and, where the system gives final paths, the object's final path is
// the root's own followed by the parts as named (letter case aside, as the file system does).
bool FollowsNoLink(const LinkFacts& facts);

// How many parts below holds ("" holds none).
size_t PathPartCount(const char* below);
