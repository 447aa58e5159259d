// Calls a user32 function inside another process through a small stub and CreateRemoteThread.
#include "remote_call.h"

#include <tlhelp32.h>
#include <string.h>

namespace {

// Layout of the page in the other process.
constexpr DWORD kBlockOffset = 64;
constexpr DWORD kTextOffset = 128;
constexpr DWORD kCallWaitMs = 3000;
constexpr int kMaxArgs = 5;

struct CallBlock {
  DWORD fn;
  DWORD nargs;
  DWORD args[kMaxArgs];
  DWORD result;
};

// Thread start routine (stdcall, one argument: the CallBlock): pushes args[nargs-1] .. args[0],
// calls fn (stdcall, so it pops them), stores EAX in result and returns it as the thread's exit code.
const unsigned char kStub[] = {
    0x8B, 0x44, 0x24, 0x04,  // mov eax, [esp+4]
    0x56,                    // push esi
    0x89, 0xC6,              // mov esi, eax
    0x8B, 0x4E, 0x04,        // mov ecx, [esi+4]          nargs
    0x85, 0xC9,              // loop: test ecx, ecx
    0x74, 0x07,              // jz call
    0xFF, 0x74, 0x8E, 0x04,  // push dword [esi+ecx*4+4]  args[ecx-1]
    0x49,                    // dec ecx
    0xEB, 0xF5,              // jmp loop
    0xFF, 0x16,              // call: call [esi]
    0x89, 0x46, 0x1C,        // mov [esi+28], eax        result
    0x5E,                    // pop esi
    0xC2, 0x04, 0x00,        // ret 4
};
static_assert(sizeof(CallBlock) == 32, "stub offsets assume this layout");
static_assert(sizeof(kStub) <= kBlockOffset, "stub must fit before the block");

BYTE* User32BaseIn(DWORD pid) {
  // The snapshot can fail with ERROR_BAD_LENGTH while the other process loads modules: try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snap == INVALID_HANDLE_VALUE) {
      Sleep(10);
      continue;
    }
    BYTE* base = nullptr;
    MODULEENTRY32 me;
    me.dwSize = sizeof me;
    for (BOOL more = Module32First(snap, &me); more; more = Module32Next(snap, &me)) {
      if (lstrcmpiA(me.szModule, "user32.dll") == 0) {
        base = me.modBaseAddr;
        break;
      }
    }
    CloseHandle(snap);
    if (base) return base;
  }
  return nullptr;
}

bool SetUp(RemoteCaller* rc) {
  if (rc->setUp) return rc->page != nullptr && !rc->broken;
  rc->setUp = true;
  rc->user32There = User32BaseIn(rc->pid);
  if (!rc->user32There) {
    // System DLLs sit at the same address in every process of a session (Windows and Wine alike).
    rc->user32There = reinterpret_cast<BYTE*>(GetModuleHandleA("user32.dll"));
  }
  BYTE* page = static_cast<BYTE*>(
      VirtualAllocEx(rc->process, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  if (!page) return false;
  SIZE_T written = 0;
  if (!WriteProcessMemory(rc->process, page, kStub, sizeof kStub, &written) || written != sizeof kStub)
    return false;
  rc->page = page;
  return true;
}

}  // namespace

void RemoteInit(RemoteCaller* rc, HANDLE process, DWORD pid) {
  rc->process = process;
  rc->pid = pid;
  rc->page = nullptr;
  rc->user32There = nullptr;
  rc->setUp = false;
  rc->broken = false;
}

namespace {

bool CallNow(RemoteCaller* rc, const char* fn, int nargs, const DWORD* args, DWORD* result) {
  if (nargs < 0 || nargs > kMaxArgs || !SetUp(rc)) return false;
  HMODULE here = GetModuleHandleA("user32.dll");
  FARPROC local = here ? GetProcAddress(here, fn) : nullptr;
  if (!local) return false;
  CallBlock block;
  memset(&block, 0, sizeof block);
  block.fn = static_cast<DWORD>(reinterpret_cast<BYTE*>(local) - reinterpret_cast<BYTE*>(here) +
                                reinterpret_cast<DWORD>(rc->user32There));
  block.nargs = static_cast<DWORD>(nargs);
  for (int i = 0; i < nargs; ++i) block.args[i] = args[i];
  SIZE_T moved = 0;
  if (!WriteProcessMemory(rc->process, rc->page + kBlockOffset, &block, sizeof block, &moved) ||
      moved != sizeof block)
    return false;
  HANDLE thread = CreateRemoteThread(rc->process, nullptr, 0,
                                     reinterpret_cast<LPTHREAD_START_ROUTINE>(rc->page),
                                     rc->page + kBlockOffset, 0, nullptr);
  if (!thread) return false;
  DWORD waited = WaitForSingleObject(thread, kCallWaitMs);
  DWORD code = 0;
  bool finished = waited == WAIT_OBJECT_0 && GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  if (!finished) {
    rc->broken = true;
    return false;
  }
  *result = code;
  return true;
}

struct BoundedCall {
  RemoteCaller* rc;
  const char* fn;
  int nargs;
  DWORD args[kMaxArgs];
  DWORD result;
  bool ok;
};

DWORD WINAPI RunBoundedCall(LPVOID p) {
  BoundedCall* call = static_cast<BoundedCall*>(p);
  call->ok = CallNow(call->rc, call->fn, call->nargs, call->args, &call->result);
  return 0;
}

}  // namespace

// Under Wine, setting up a thread or memory in another process waits for that process to take the
// request; a stuck installer must not stick the driver too, so the whole call runs on a thread of
// its own with a bound. A call that overruns is abandoned with its block (never freed) and the
// caller is marked broken, so no later call is tried.
bool RemoteUser32Call(RemoteCaller* rc, const char* fn, int nargs, const DWORD* args, DWORD* result) {
  if (rc->broken || nargs < 0 || nargs > kMaxArgs) return false;
  BoundedCall* call = new BoundedCall();
  call->rc = rc;
  call->fn = fn;
  call->nargs = nargs;
  for (int i = 0; i < nargs; ++i) call->args[i] = args[i];
  HANDLE thread = CreateThread(nullptr, 0, RunBoundedCall, call, 0, nullptr);
  if (!thread) {
    delete call;
    return false;
  }
  DWORD waited = WaitForSingleObject(thread, kCallWaitMs + 2000);
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) {
    rc->broken = true;
    return false;
  }
  bool ok = call->ok;
  *result = call->result;
  delete call;
  return ok;
}

DWORD RemoteTextBuffer(RemoteCaller* rc) {
  if (!SetUp(rc)) return 0;
  return reinterpret_cast<DWORD>(rc->page + kTextOffset);
}

bool RemoteReadText(RemoteCaller* rc, std::string* text) {
  if (!SetUp(rc)) return false;
  char buf[RemoteTextSize + 1];
  SIZE_T got = 0;
  if (!ReadProcessMemory(rc->process, rc->page + kTextOffset, buf, RemoteTextSize, &got) ||
      got != RemoteTextSize)
    return false;
  buf[RemoteTextSize] = '\0';
  text->assign(buf);
  return true;
}
