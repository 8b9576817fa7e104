// The show's main sequence.
#pragma once

// Builds the tables, loads the pictures, opens the display, starts the music
// and runs parts one to five; returns when the music reaches position 22.
void DemoMain();
