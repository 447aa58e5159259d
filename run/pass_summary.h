// The box that ends an installation pass.
#pragma once

// The pass's summary box, when the pass wrote the module: where it went, whether it is activated,
// and the User Guide's folder when the guide was placed.
void ShowSlotSummary();
