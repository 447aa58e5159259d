// The door's native calls: looked up once, and the opens and facts through them.
#include "os/door.h"

#include <string.h>

#include "os/door_internal.h"

using namespace door;

namespace door {

NativeTable Nt;

bool NativeCalls()
{
    if (!Nt.looked) {
        Nt.looked = true;
        Nt.create = (NtCreateFileCall)(void*)SystemCallAddress(CallNtCreateFile);
        Nt.query = (NtQueryInformationFileCall)(void*)SystemCallAddress(CallNtQueryInformationFile);
        Nt.set = (NtSetInformationFileCall)(void*)SystemCallAddress(CallNtSetInformationFile);
        Nt.queryObject = (NtQueryObjectCall)(void*)SystemCallAddress(CallNtQueryObject);
        Nt.toError = (RtlNtStatusToDosErrorCall)(void*)SystemCallAddress(CallRtlNtStatusToDosError);
        Nt.equalNames = (RtlEqualUnicodeStringCall)(void*)SystemCallAddress(CallRtlEqualUnicodeString);
    }
    return Nt.create != nullptr && Nt.query != nullptr && Nt.set != nullptr && Nt.queryObject != nullptr &&
           Nt.toError != nullptr && Nt.equalNames != nullptr;
}

DWORD ErrorOf(LONG status)
{
    DWORD error = Nt.toError(status);
    return error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED;
}

bool NameOf(HANDLE object, ObjectName* name)
{
    ULONG returned = 0;
    return Nt.queryObject(object, ObjectNameInformationClass, name, sizeof *name, &returned) >= 0 &&
           name->name.Buffer != nullptr;
}

LONG OpenIn(HANDLE parent, const WCHAR* name, USHORT nameBytes, ACCESS_MASK access, DWORD share,
                   ULONG disposition, ULONG options, HANDLE* object, ULONG_PTR* information)
{
    UNICODE_STRING text;
    text.Buffer = (PWSTR)name;
    text.Length = nameBytes;
    text.MaximumLength = nameBytes;
    SECURITY_QUALITY_OF_SERVICE quality = {sizeof quality, SecurityIdentification, SECURITY_STATIC_TRACKING, TRUE};
    OBJECT_ATTRIBUTES attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = parent;
    attributes.ObjectName = &text;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    attributes.SecurityQualityOfService = &quality;
    IO_STATUS_BLOCK status;
    memset(&status, 0, sizeof status);
    *object = INVALID_HANDLE_VALUE;
    HANDLE opened = nullptr;
    LONG result = Nt.create(&opened, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &status, nullptr,
                            FILE_ATTRIBUTE_NORMAL, share, disposition,
                            options | OpenReparsePoint | SynchronousIo | BackupIntent, nullptr, 0);
    if (result >= 0) {
        *object = opened;
        if (information != nullptr)
            *information = status.Information;
    }
    return result;
}

bool FactsOf(HANDLE object, DWORD* attributes, DWORD* links)
{
    IO_STATUS_BLOCK status;
    BasicFacts basic = {};
    StandardFacts standard = {};
    if (Nt.query(object, &status, &basic, sizeof basic, BasicInformationClass) < 0 ||
        Nt.query(object, &status, &standard, sizeof standard, StandardInformationClass) < 0)
        return false;
    *attributes = basic.attributes;
    *links = standard.links;
    return true;
}

bool FileIdOf(HANDLE object, LARGE_INTEGER* id)
{
    IO_STATUS_BLOCK status;
    return Nt.query(object, &status, id, sizeof *id, InternalInformationClass) >= 0;
}

bool SetAttributesThrough(HANDLE object, DWORD attributes)
{
    IO_STATUS_BLOCK status;
    BasicFacts basic = {};
    basic.attributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return Nt.set(object, &status, &basic, sizeof basic, BasicInformationClass) >= 0;
}

LONG MarkForDeletion(HANDLE object)
{
    IO_STATUS_BLOCK status;
    BOOLEAN remove = TRUE;
    return Nt.set(object, &status, &remove, sizeof remove, DispositionInformationClass);
}

}  // namespace door
