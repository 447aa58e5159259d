-- Example plug-in: writes one line to the QORVEL log when it starts.
ipc.log("Hello from a QORVEL4 Lua plug-in")
