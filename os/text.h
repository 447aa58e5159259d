// Bounded text composition: every fixed buffer of the installer is filled through these helpers.
#pragma once
#include <stdarg.h>
#include <stddef.h>

#if defined(_WIN32)
#define QV_PRINTF(f, a) __attribute__((format(ms_printf, f, a)))
#else
#define QV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

// Each returns false, and leaves dst exactly as it was, when the result would not fit in size
// bytes with its terminator. Formats are always literals of the installer; outside text goes in
// as an argument.
bool ComposeText(char* dst, size_t size, const char* format, ...) QV_PRINTF(3, 4);
bool ComposeTextV(char* dst, size_t size, const char* format, va_list args);
// The length format gives with args, terminator not counted (args stay unused); -1 when it
// cannot be formatted.
int MeasureTextV(const char* format, va_list args);
bool CopyText(char* dst, size_t size, const char* src);
bool AppendText(char* dst, size_t size, const char* tail);

// Whether the first size bytes of data, read as text up to a NUL, contain word (exact case).
bool DataMentions(const char* data, size_t size, const char* word);

// Where word (wordLength bytes, at least one) first occurs in text at or after from; length when it
// does not.
size_t FindText(const char* text, size_t length, size_t from, const char* word, size_t wordLength);

// ASCII letters of either case alike, byte by byte: for XML's names and values, which are in the
// file's own encoding rather than the system's code page (paths and names: SameIgnoringCase).
bool SameIgnoringAsciiCase(const char* a, const char* b, size_t length);

// A NUL byte means the file is not single-byte text (UTF-16, say), which the text rules cannot handle.
bool HoldsNulByte(const char* text, size_t length);
