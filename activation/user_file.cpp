// File steps shared by the DLL.XML and SimConnect.XML editors.
#include "activation/user_file.h"

#include <stdint.h>
#include <stdlib.h>


bool MoveTo(HANDLE file, DWORD offset)
{
    LONG high = 0;  // with a high part the low part counts as unsigned
    SetLastError(NO_ERROR);
    return SetFilePointer(file, (LONG)offset, &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
           GetLastError() == NO_ERROR;
}

char* ZeroedBuffer(unsigned long long size)
{
    if (size > SIZE_MAX)
        return nullptr;
    return (char*)calloc((size_t)size, 1);
}
