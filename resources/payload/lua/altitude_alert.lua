-- Example plug-in: shows a message once the aircraft climbs through 10000 feet.
local alerted = false
while true do
  local feet = ipc.readSD(0x0574) * 3.28084
  if feet > 10000 and not alerted then
    ipc.display("Passing 10000 feet", 5)
    alerted = true
  end
  ipc.sleep(1000)
end
