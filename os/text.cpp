// Bounded text composition helpers (no Windows header: also built natively).
#include "os/text.h"

#include <stdio.h>
#include <string.h>

// Writes text into caller-supplied buffers whole or not at all, and searches or compares byte
// ranges. The variadic composer hands over to the va_list one, which measures the text before
// writing any of it; copying and appending likewise compare lengths first. The search reports a
// miss by returning the text's length, which DataMentions turns into a yes or no.
int MeasureTextV(const char* format, va_list args)
{
    va_list measure;
    // Formatting uses up a va_list, so the measuring runs on a copy and ComposeTextV can still
    // format from args.
    va_copy(measure, args);
#if defined(_WIN32)
    // The system's msvcrt formats (mingw's own printf would double the installer's code); its
    // _vsnprintf does not say how long a text would be, _vscprintf does.
    int needed = _vscprintf(format, measure);
#else
    int needed = vsnprintf(nullptr, 0, format, measure);
#endif
    va_end(measure);
    return needed;
}

bool ComposeTextV(char* dst, size_t size, const char* format, va_list args)
{
    if (dst == nullptr || size == 0)
        return false;
    // Measure first, so that a refused piece leaves no partial text behind in dst.
    int needed = MeasureTextV(format, args);
    if (needed < 0 || (size_t)needed >= size)
        return false;
#if defined(_WIN32)
    _vsnprintf(dst, size, format, args);
    dst[needed] = '\0';
#else
    vsnprintf(dst, size, format, args);
#endif
    return true;
}

bool ComposeText(char* dst, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool fitted = ComposeTextV(dst, size, format, args);
    va_end(args);
    return fitted;
}

bool CopyText(char* dst, size_t size, const char* src)
{
    size_t n = strlen(src);
    if (dst == nullptr || n >= size)
        return false;
    memmove(dst, src, n + 1);
    return true;
}

bool AppendText(char* dst, size_t size, const char* tail)
{
    size_t have = strnlen(dst, size);
    size_t add = strlen(tail);
    // A dst with no terminator within size gives have == size and is refused first, so size - have
    // cannot wrap. With size 8 and 5 bytes held, 2 more fit beside the terminator and 3 do not.
    if (have >= size || add >= size - have)
        return false;
    memmove(dst + have, tail, add + 1);
    return true;
}

bool DataMentions(const char* data, size_t size, const char* word)
{
    size_t textLength = strnlen(data, size);
    size_t wordLength = strlen(word);
    // FindText answers an empty word with length, a miss, so that case is settled before the call.
    if (wordLength == 0)
        return true;
    return FindText(data, textLength, 0, word, wordLength) < textLength;
}

size_t FindText(const char* text, size_t length, size_t from, const char* word, size_t wordLength)
{
    if (wordLength == 0 || from > length || length - from < wordLength)
        return length;
    const char* at = text + from;
    // The last place a whole word fits, which keeps memcmp inside the text: length 10 and a 3-byte
    // word give offset 7.
    const char* last = text + length - wordLength;
    while (at <= last) {
        const char* first = (const char*)memchr(at, word[0], (size_t)(last - at) + 1);
        if (first == nullptr)
            return length;
        if (memcmp(first, word, wordLength) == 0)
            return (size_t)(first - text);
        at = first + 1;
    }
    return length;
}

bool HoldsNulByte(const char* text, size_t length)
{
    return memchr(text, '\0', length) != nullptr;
}

static char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

bool SameIgnoringAsciiCase(const char* a, const char* b, size_t length)
{
    // A NUL does not end the comparison, so both sides must have length readable bytes.
    for (size_t i = 0; i < length; i++) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}
