// The full-screen display: window, mode, primary surface, frame memory and
// the precomputed conversion state. Main thread only.
#pragma once

void OpenDisplay();     // returns only on success; failures end the process
void SetupConversion(); // the second half of OpenDisplay
void RestoreDisplay();  // restores the mode, releases the surface and the driver
