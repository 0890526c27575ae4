#pragma once

// The program holds passwords and patient data in memory: a crash must not leave them in a core file,
// and other processes of the same user must not read its memory. True when both were turned off.
bool DisableCoreDumps();
