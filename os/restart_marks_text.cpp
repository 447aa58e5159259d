// The pending restart operations as UTF-16 text: finding and dropping the marks that name given paths.
#include "os/restart_marks_text.h"

// The units of one name of the list starting at at: its length up to its zero (or the list's end).
static size_t NameLength(const char16_t* list, size_t length, size_t at)
{
    size_t end = at;
    while (end < length && list[end] != 0)
        end++;
    return end - at;
}

static char16_t FoldAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? (char16_t)(c - u'a' + u'A') : c;
}

static size_t TextLength(const char16_t* text)
{
    size_t n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

// Whether the mark's name (n units, with its "\??\" and, for a rename's target, a leading '!' that
// asks to replace) is the path.
static bool MarkNames(const char16_t* mark, size_t n, const char16_t* path)
{
    if (n > 0 && mark[0] == u'!') {
        mark++;
        n--;
    }
    static const char16_t prefix[] = u"\\??\\";
    if (n < 4)
        return false;
    for (size_t i = 0; i < 4; i++) {
        if (mark[i] != prefix[i])
            return false;
    }
    mark += 4;
    n -= 4;
    if (n != TextLength(path))
        return false;
    for (size_t i = 0; i < n; i++) {
        if (FoldAscii(mark[i]) != FoldAscii(path[i]))
            return false;
    }
    return true;
}

static bool NamesAny(const char16_t* mark, size_t n, const char16_t* const* names, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (MarkNames(mark, n, names[i]))
            return true;
    }
    return false;
}

// One pair of the list: where it starts, its two names, and where the next begins. False when no
// whole pair is left (the list's closing zero, or a last name without its partner).
struct MarkPair {
    size_t start, from, fromLength, to, toLength, next;
};

static bool ReadPair(const char16_t* list, size_t length, size_t at, MarkPair* pair)
{
    pair->start = at;
    pair->from = at;
    pair->fromLength = NameLength(list, length, at);
    if (pair->fromLength == 0 || at + pair->fromLength >= length)
        return false;
    pair->to = at + pair->fromLength + 1;
    if (pair->to >= length)
        return false;
    pair->toLength = NameLength(list, length, pair->to);
    if (pair->to + pair->toLength >= length)
        return false;
    pair->next = pair->to + pair->toLength + 1;
    return true;
}

RestartMarksFound FindRestartMarks(const char16_t* list, size_t length, const char16_t* const* names, size_t count)
{
    RestartMarksFound found = {0, false};
    MarkPair pair;
    for (size_t at = 0; ReadPair(list, length, at, &pair); at = pair.next) {
        bool from = NamesAny(list + pair.from, pair.fromLength, names, count);
        if (from && pair.toLength == 0)
            found.deletes++;
        else if (from || (pair.toLength != 0 && NamesAny(list + pair.to, pair.toLength, names, count)))
            found.others = true;
    }
    return found;
}

size_t DropRestartDeletes(char16_t* list, size_t length, const char16_t* const* names, size_t count)
{
    size_t kept = 0;
    size_t at = 0;
    MarkPair pair;
    for (; ReadPair(list, length, at, &pair); at = pair.next) {
        if (pair.toLength == 0 && NamesAny(list + pair.from, pair.fromLength, names, count))
            continue;
        for (size_t i = pair.start; i < pair.next; i++)
            list[kept++] = list[i];
    }
    for (; at < length; at++)
        list[kept++] = list[at];
    return kept;
}

bool RestartListEmpty(const char16_t* list, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (list[i] != 0)
            return false;
    }
    return true;
}
