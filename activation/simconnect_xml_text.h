// The SimConnect.XML text rules: the local-scope test and the block that adds a local connection.
#pragma once
#include <stddef.h>

extern const char LocalScopeBlock[];
const size_t LocalScopeBlockLength = 139;

// Whether "<Scope>local</Scope>" or "<Scope>Local</Scope>" occurs anywhere in text.
bool HasLocalScope(const char* text, size_t length);

// Writes into out the text up to its first "</SimBase.Document>" (all of it when there is none)
// followed by the local-scope block, which ends the document again, and a terminator. Returns the
// new length, or 0 when out is too small (out is then left untouched).
size_t AddLocalScopeBlock(const char* text, size_t length, char* out, size_t outSize);
