// The handle of the running program, as the windowing service knows it.
#pragma once

struct ProgramInstance;
using InstanceHandle = ProgramInstance*;
