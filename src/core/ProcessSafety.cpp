#include "ProcessSafety.h"

#include <sys/prctl.h>
#include <sys/resource.h>

bool DisableCoreDumps() {
    const rlimit none{0, 0};
    const bool noCore = setrlimit(RLIMIT_CORE, &none) == 0;
    // Not dumpable: no core file even where a crash handler would ask for one, and no ptrace attach by
    // the user's other programs.
    const bool notDumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCore && notDumpable;
}
