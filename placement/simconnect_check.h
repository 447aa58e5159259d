// The SimConnect compatibility check: a loadable SimConnect build in the side-by-side store.
#pragma once

// Lists every known SimConnect build found for the slot, given the simulator's build number;
// true when one of them loads (or the slot needs none).
bool CheckSimConnect(int slot, unsigned short build);
