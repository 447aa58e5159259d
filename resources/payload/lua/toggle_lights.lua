-- Example plug-in: toggles the landing lights each time it runs.
local lights = ipc.readUW(0x0D0C)
ipc.writeUW(0x0D0C, logic.Xor(lights, 4))
