#pragma once
// What the viewer's keys do: display toggles and live tuning of stride and head threshold.

// Runs the command of `key` (compared as it arrives, so 'S' is no command) and prints its reply
// on standard output.
void runKeyCommand(unsigned char key);
