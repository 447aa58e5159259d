// Spelling names and paths in the ANSI code page, so that an ANSI call opens exactly what was listed.
#include "os/code_page_names.h"

#include <string.h>
#include <wchar.h>

// Converts length wide characters (a part of a path) into out, terminated. True when it converts
// back to exactly the same characters: best-fit letters (u for u-umlaut) and the '?' put for a
// missing character both fail that test. out always holds the lossy spelling when it fits.
static bool ConvertExactly(const wchar_t* text, int length, char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    if (length == 0)
        return true;
    // With a UTF-8 ANSI code page the flag is not allowed, and every name converts anyway.
    DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(CP_ACP, flags, text, length, out, (int)size - 1, nullptr, nullptr);
    if (n <= 0)
        return false;
    out[n] = '\0';
    wchar_t back[MAX_PATH];
    int m = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out, n, back, MAX_PATH);
    return m == length && wmemcmp(back, text, (size_t)length) == 0;
}

Spelling SpellListedName(const wchar_t* name, const wchar_t* shortName, char* out, size_t size)
{
    char exact[MAX_PATH];
    if (ConvertExactly(name, (int)wcslen(name), exact, sizeof exact) && strlen(exact) < size) {
        memcpy(out, exact, strlen(exact) + 1);
        return Spelling::Exact;
    }
    char brief[MAX_PATH];
    if (shortName != nullptr && shortName[0] != L'\0' &&
        ConvertExactly(shortName, (int)wcslen(shortName), brief, sizeof brief) && strlen(brief) < size) {
        memcpy(out, brief, strlen(brief) + 1);
        return Spelling::ShortName;
    }
    if (size > 0) {
        size_t n = strlen(exact);
        if (n >= size)
            n = size - 1;
        memcpy(out, exact, n);
        out[n] = '\0';
        // The spelling always shows that it is one: no Windows name holds a '?'.
        if (strchr(out, '?') == nullptr && size > 1) {
            if (n + 1 >= size)
                n = size - 2;
            out[n] = '?';
            out[n + 1] = '\0';
        }
    }
    return Spelling::None;
}

// Appends text to out (used of size), keeping the terminator; false when it does not fit.
static bool Put(char* out, size_t size, size_t* used, const char* text)
{
    size_t n = strlen(text);
    if (*used + n >= size)
        return false;
    memcpy(out + *used, text, n + 1);
    *used += n;
    return true;
}

bool SpellPath(const wchar_t* path, char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    size_t used = 0;
    size_t length = wcslen(path);
    if (length >= MAX_PATH)
        return false;
    // The leading parts that no listing can ask: the drive ("C:") or the server and share of a UNC path.
    size_t start = 0;
    int fixedParts = 1;
    if (length >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        start = 2;
        fixedParts = 2;
        if (!Put(out, size, &used, "\\\\"))
            return false;
    }
    bool spelt = true;
    wchar_t prefix[MAX_PATH];
    for (size_t i = start; i <= length;) {
        size_t end = i;
        while (end < length && path[end] != L'\\')
            end++;
        char part[MAX_PATH];
        bool exact = ConvertExactly(path + i, (int)(end - i), part, sizeof part);
        if (!exact && fixedParts > 0) {
            spelt = false;
        } else if (!exact) {
            // Ask the folder for the entry's short name; a part with wildcards is no name to ask.
            bool asked = false;
            if (wmemchr(path + i, L'*', end - i) == nullptr && wmemchr(path + i, L'?', end - i) == nullptr) {
                wmemcpy(prefix, path, end);
                prefix[end] = L'\0';
                WIN32_FIND_DATAW found;
                HANDLE entry = FindFirstFileW(prefix, &found);
                if (entry != INVALID_HANDLE_VALUE) {
                    FindClose(entry);
                    char brief[MAX_PATH];
                    if (found.cAlternateFileName[0] != L'\0' &&
                        ConvertExactly(found.cAlternateFileName, (int)wcslen(found.cAlternateFileName), brief,
                                       sizeof brief)) {
                        memcpy(part, brief, strlen(brief) + 1);
                        asked = true;
                    }
                }
            }
            spelt = spelt && asked;
        }
        if (fixedParts > 0)
            fixedParts--;
        if (!Put(out, size, &used, part))
            return false;
        if (end < length && !Put(out, size, &used, "\\"))
            return false;
        i = end + 1;
    }
    return spelt;
}

bool SpellModulePath(HMODULE module, char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    wchar_t wide[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, wide, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    return SpellPath(wide, out, size);
}
