// Where the running program lies, learned from the system rather than from argv.
#pragma once

#include "form/form.h"

// The running executable as /proc/self/exe names it: its folder, and its file name
// without the folder and without its last extension.
ExecutableInfo currentExecutable();
