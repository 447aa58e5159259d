// Calls a user32 function inside another process, for what Wine will not tell across processes (menus, icons).
#pragma once

#include <windows.h>

#include <string>

// Under Wine a menu or icon handle of another process is "invalid" to GetMenuItemCount, GetMenuStringA,
// GetIconInfo, and LoadIconA gives each process its own handles for the same system icon. So the
// driver asks the installer's process itself: a few bytes of code written into it call the function
// on a thread of that process (CreateRemoteThread) and leave the result in a block the driver reads.
struct RemoteCaller {
  HANDLE process;
  DWORD pid;
  BYTE* page;          // in the other process: the call stub, the call block, a text buffer
  BYTE* user32There;   // base of user32.dll in the other process
  bool setUp;
  bool broken;         // a call did not finish in time: its thread may still write into the page
};

void RemoteInit(RemoteCaller* rc, HANDLE process, DWORD pid);
// Calls user32!fn(args[0..nargs-1]) (stdcall, nargs <= 5) in the other process; false if that failed.
bool RemoteUser32Call(RemoteCaller* rc, const char* fn, int nargs, const DWORD* args, DWORD* result);
// Address in the other process of a text buffer of RemoteTextSize bytes, for calls that write text.
DWORD RemoteTextBuffer(RemoteCaller* rc);
constexpr int RemoteTextSize = 256;
// Reads that buffer back as a NUL-terminated text.
bool RemoteReadText(RemoteCaller* rc, std::string* text);
