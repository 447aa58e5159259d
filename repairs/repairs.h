// The two per-user settings that stop new DLLs from loading, undone once per run.
#pragma once

// Deletes the current user's compatibility-layer entries that mention the module.
void CompatLayerCleanup();

// Clears the software-publishing trust flag that restricts trust to the personal list.
void TrustStateFix();
