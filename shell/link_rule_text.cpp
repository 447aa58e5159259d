// The decision behind the link rule, from facts read off the disk.
#include "shell/link_rule_text.h"

#include <string.h>

static char FoldCase(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// Whether text from at begins with word, ASCII letters in either case; the bytes of other
// characters must match exactly (so a name in another case of a non-ASCII letter is refused, never
// wrongly taken).
static bool StartsWithFolded(const char* text, const char* word, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\0' || FoldCase(text[i]) != FoldCase(word[i]))
            return false;
    }
    return true;
}

static bool FinalPathMatches(const char* rootFinal, const char* below, const char* objectFinal)
{
    size_t rootLength = strlen(rootFinal);
    // A drive's root ends in a backslash of its own ("\\?\C:\"); any other final path does not.
    while (rootLength > 0 && rootFinal[rootLength - 1] == '\\')
        rootLength--;
    if (!StartsWithFolded(objectFinal, rootFinal, rootLength))
        return false;
    const char* rest = objectFinal + rootLength;
    if (below[0] == '\0')
        return rest[0] == '\0' || (rest[0] == '\\' && rest[1] == '\0');
    size_t belowLength = strlen(below);
    return rest[0] == '\\' && StartsWithFolded(rest + 1, below, belowLength) && rest[1 + belowLength] == '\0';
}

bool FollowsNoLink(const LinkFacts& facts)
{
    for (size_t i = 0; i < facts.partCount; i++) {
        if (facts.attributes[i] != UnreadAttributes && (facts.attributes[i] & ReparsePointAttribute))
            return false;
    }
    if (facts.objectAttributes != UnreadAttributes && (facts.objectAttributes & ReparsePointAttribute))
        return false;
    if (facts.rootFinal == nullptr)
        return true;
    return facts.objectFinal != nullptr && FinalPathMatches(facts.rootFinal, facts.below, facts.objectFinal);
}

size_t PathPartCount(const char* below)
{
    if (below[0] == '\0')
        return 0;
    size_t parts = 1;
    for (const char* c = below; *c != '\0'; c++) {
        if (*c == '\\')
            parts++;
    }
    return parts;
}
