// What every fuzz target shares: the invariant check and the split of an input into two texts.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <string>

// A broken invariant is a finding: it stops the run with its name, and libFuzzer keeps the input.
inline void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

// The input as two zero-terminated texts: up to its first NUL byte, and from there to the next.
inline void SplitTwoTexts(const std::string& input, std::string* first, std::string* second)
{
    size_t cut = input.find('\0');
    *first = input.substr(0, cut);
    *second = cut == std::string::npos ? "" : input.substr(cut + 1);
    *second = second->substr(0, second->find('\0'));
}
